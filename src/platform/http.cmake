# Sign-in, the order queries and the HTTPS client they share (Beast only in https_client.cpp).
add_library(vantrel_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/account_records.h
  ${CMAKE_CURRENT_LIST_DIR}/api_response_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/body_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_agent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_request_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/order_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/order_queries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/percent_encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_hosts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls_connect.cpp)
target_link_libraries(vantrel_platform PUBLIC vantrel_common vantrel_json vantrel_runtime
  vantrel_app vantrel_model OpenSSL::SSL OpenSSL::Crypto ICU::uc)
