# The WebSocket connection task, its heartbeat, the message handling and the order-id
# extraction (Beast only in websocket_client.cpp).
add_library(vantrel_platform_ws STATIC
  ${CMAKE_CURRENT_LIST_DIR}/order_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ws_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/websocket_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/websocket_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/websocket_supervisor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_handling.cpp)
target_link_libraries(vantrel_platform_ws PUBLIC vantrel_common vantrel_json vantrel_model
  vantrel_runtime vantrel_app vantrel_platform fmt::fmt OpenSSL::SSL OpenSSL::Crypto ICU::uc)
# The program's wiring: the print routine of the printing output.
if(TARGET vantrel_printing)
  add_library(vantrel_platform_ws_wiring STATIC ${CMAKE_CURRENT_LIST_DIR}/websocket_wiring.cpp)
  target_link_libraries(vantrel_platform_ws_wiring PUBLIC vantrel_platform_ws vantrel_printing)
endif()
