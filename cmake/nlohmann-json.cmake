# Debian's header-only JSON library (nlohmann-json3-dev) for the cross-built programs.
# Its headers live in /usr/include among the Linux system headers, which must not reach
# the mingw-w64 compiler: a folder of the build holds a link to the one folder needed.
set(NLOHMANN_JSON_DIR /usr/include/nlohmann)
if(NOT EXISTS ${NLOHMANN_JSON_DIR}/json.hpp)
    message(FATAL_ERROR "nlohmann/json.hpp not found: run scripts/setup.sh (package nlohmann-json3-dev)")
endif()
set(NLOHMANN_JSON_INCLUDE ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${NLOHMANN_JSON_INCLUDE})
file(CREATE_LINK ${NLOHMANN_JSON_DIR} ${NLOHMANN_JSON_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json_header INTERFACE)
target_include_directories(nlohmann_json_header SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE})
