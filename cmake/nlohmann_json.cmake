include(${CMAKE_CURRENT_LIST_DIR}/header_only_library.cmake)
tessel_header_only_library(nlohmann_json::nlohmann_json nlohmann_json TESSEL_JSON_HEADERS
                           /usr/include/nlohmann nlohmann json.hpp nlohmann-json3-dev)
