# Windows distribution: the folder that Qt's deployment tool (windeployqt) would make beside the
# program, packed by `cpack -G ZIP` into trelvik-telemetrie-<version>-win64.zip. The DLLs come from
# the program's and the plugins' import tables (windows-runtime-dlls.cmake), so a library that a later
# change pulls in comes along.

# The plugins Qt loads at run time, in the folders Qt looks for them in beside the program.
set(TRELVIK_QT_PLUGINS "")
foreach(module Gui Widgets Network)
    if(NOT TARGET Qt6::${module})
        continue()
    endif()
    get_target_property(plugins Qt6::${module} QT_PLUGINS)
    foreach(plugin IN LISTS plugins)
        if(NOT TARGET Qt6::${plugin})
            continue()
        endif()
        get_target_property(type Qt6::${plugin} QT_PLUGIN_TYPE)
        # One platform plugin, the Windows one; no test platforms, no touch input.
        if((type STREQUAL "platforms" AND NOT plugin STREQUAL "QWindowsIntegrationPlugin")
           OR NOT type MATCHES "^(platforms|styles|tls|imageformats)$")
            continue()
        endif()
        get_target_property(file Qt6::${plugin} IMPORTED_LOCATION_RELEASE)
        if(NOT file)
            get_target_property(file Qt6::${plugin} IMPORTED_LOCATION)
        endif()
        install(FILES ${file} DESTINATION ${type})
        list(APPEND TRELVIK_QT_PLUGINS ${file})
    endforeach()
endforeach()
if(NOT TRELVIK_QT_PLUGINS MATCHES "qwindows\\.dll")
    message(FATAL_ERROR "The Windows Qt has no platform plugin qwindows.dll")
endif()

# Qt's German texts; windeployqt names the catalog of all Qt modules qt_de.qm, and this program
# uses no module outside qtbase.
find_file(TRELVIK_QTBASE_DE qtbase_de.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${TRELVIK_QTBASE_DE} DESTINATION translations RENAME qt_de.qm)

get_filename_component(TRELVIK_QT_BIN "${Qt6Core_DIR}/../../../bin" ABSOLUTE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE TRELVIK_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(TRELVIK_GCC_DLLS "${TRELVIK_LIBGCC}" DIRECTORY)
find_program(TRELVIK_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
find_program(TRELVIK_PE_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
install(CODE "
    set(TRELVIK_DEPLOY_BINARIES \"$<TARGET_FILE:trelvik-telemetrie>\" ${TRELVIK_QT_PLUGINS})
    set(TRELVIK_DEPLOY_FOLDERS \"${TRELVIK_QT_BIN}\" \"${TRELVIK_GCC_DLLS}\" /usr/x86_64-w64-mingw32/lib)
    set(TRELVIK_DEPLOY_OBJDUMP \"${TRELVIK_OBJDUMP}\")
    set(TRELVIK_DEPLOY_STRIP \"${TRELVIK_PE_STRIP}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows-runtime-dlls.cmake)

# The zip is the portable form; the installer (NSIS) puts the same folder under the user's
# programs, with shortcuts, a start entry and an uninstaller (packaging/windows/NSIS.template.in).
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME "trelvik-telemetrie-${PROJECT_VERSION}-win64")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/windows/cpack-per-generator.cmake)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/packaging/windows)
set(CPACK_NSIS_DISPLAY_NAME "Trelvik Telemetrie")
set(CPACK_NSIS_PACKAGE_NAME "Trelvik Telemetrie")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Trelvik Telemetrie")
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/resources/logo.ico)
set(CPACK_TRELVIK_VERSION_QUAD
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")

# Code signing: the program, the installer and its uninstaller, when a certificate is given here or
# in the environment at packing time. The password is never a CMake option: it would stay in the
# build tree in the clear.
set(TRELVIK_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and key")
set(TRELVIK_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password")
set(TRELVIK_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp service for the signatures")
set(TRELVIK_PRODUCT "Trelvik Telemetrie")
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/sign-file.sh.in ${CMAKE_BINARY_DIR}/sign-file.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
               WORLD_READ WORLD_EXECUTE)
set(CPACK_TRELVIK_SIGN_SCRIPT ${CMAKE_BINARY_DIR}/sign-file.sh)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/windows/sign-staged.cmake)
