# CLI11 is header-only. A cross build cannot take the build machine's CLI11 package as it is:
# its target puts /usr/include on the include path, and with it every header of the build
# machine. Only CLI11's own directory is copied into the build tree and used from there.
if(TARGET CLI11::CLI11)
  return()
endif()
# TESSEL_CLI11_HEADERS also serves a Windows machine with CLI11's sources but no package of it.
if(NOT CMAKE_CROSSCOMPILING AND NOT TESSEL_CLI11_HEADERS)
  find_package(CLI11 CONFIG REQUIRED)
  return()
endif()
set(TESSEL_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's header directory (holds CLI.hpp)")
if(NOT EXISTS ${TESSEL_CLI11_HEADERS}/CLI.hpp)
  message(FATAL_ERROR "No CLI.hpp in ${TESSEL_CLI11_HEADERS}: install libcli11-dev")
endif()
set(_tessel_cli11_include ${CMAKE_BINARY_DIR}/cli11-include)
file(COPY ${TESSEL_CLI11_HEADERS}/ DESTINATION ${_tessel_cli11_include}/CLI)
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 INTERFACE ${_tessel_cli11_include})
