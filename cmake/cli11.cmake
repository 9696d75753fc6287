include(${CMAKE_CURRENT_LIST_DIR}/header_only_library.cmake)
tessel_header_only_library(CLI11::CLI11 CLI11 TESSEL_CLI11_HEADERS /usr/include/CLI CLI CLI.hpp
                           libcli11-dev)
