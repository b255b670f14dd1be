# The system layer: Windows version and message box, the file manager, the open-files limit,
# local time, files opened by path, the application-data folder and path names as UTF-8.
if(WIN32)
  add_library(vantrel_os_system STATIC ${CMAKE_CURRENT_LIST_DIR}/system_info_windows.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/file_manager_windows.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/open_files_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/local_time_windows.cpp ${CMAKE_CURRENT_LIST_DIR}/file_open_windows.cpp ${CMAKE_CURRENT_LIST_DIR}/app_data_folder_windows.cpp ${CMAKE_CURRENT_LIST_DIR}/path_utf8_windows.cpp)
  target_link_libraries(vantrel_os_system PUBLIC vantrel_common PRIVATE user32)
else()
  add_library(vantrel_os_system STATIC ${CMAKE_CURRENT_LIST_DIR}/system_info_linux.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/file_manager_linux.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/open_files_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/local_time_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/file_open_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/app_data_folder_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/path_utf8_posix.cpp)
  target_link_libraries(vantrel_os_system PUBLIC vantrel_common Threads::Threads
                        PRIVATE PkgConfig::GTK3)
endif()
