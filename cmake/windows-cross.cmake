# What a cross build for Windows takes from the build machine: header-only libraries and test
# frameworks that Debian ships as source. Included only when cross-compiling for Windows.

# nlohmann-json's CMake package names /usr/include, which would put the Linux C library's headers
# before mingw's. A folder holding only nlohmann/ keeps the rest of /usr/include out.
find_path(TRELVIK_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TRELVIK_NLOHMANN_ONLY ${CMAKE_BINARY_DIR}/host-headers)
file(COPY ${TRELVIK_HOST_NLOHMANN_DIR}/nlohmann DESTINATION ${TRELVIK_NLOHMANN_ONLY})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TRELVIK_NLOHMANN_ONLY})

if(TRELVIK_BUILD_TESTS)
    # GoogleTest built for Windows from Debian's sources; it names its targets GTest::gtest etc.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
