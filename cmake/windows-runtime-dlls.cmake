# Install-time script: copies the DLLs that the given programs and plugins load, and the DLLs those
# load in turn, from the given folders into the installation's top folder, as windeployqt does.
# Windows names DLLs without regard to case; the folders here are on a Linux file system, so the
# names are matched without case. A DLL found in none of the folders is Windows' own, unless it is
# one of Qt's or the compiler's: that stops the install.
#   TRELVIK_DEPLOY_BINARIES   programs and plugins
#   TRELVIK_DEPLOY_FOLDERS    where the DLLs are
#   TRELVIK_DEPLOY_OBJDUMP    objdump that reads PE files
#   TRELVIK_DEPLOY_STRIP      strip for PE files, used when the install strips

cmake_policy(SET CMP0057 NEW)

foreach(folder IN LISTS TRELVIK_DEPLOY_FOLDERS)
    file(GLOB dlls "${folder}/*.dll")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED "dll_${key}")
            set("dll_${key}" "${dll}")
        endif()
    endforeach()
endforeach()

set(pending ${TRELVIK_DEPLOY_BINARIES})
set(seen "")
set(shipped "")
while(pending)
    list(POP_FRONT pending binary)
    execute_process(COMMAND "${TRELVIK_DEPLOY_OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE table
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${TRELVIK_DEPLOY_OBJDUMP} cannot read ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${table}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${key}")
        if(DEFINED "dll_${key}")
            list(APPEND shipped "${dll_${key}}")
            list(APPEND pending "${dll_${key}}")
        elseif(key MATCHES "^(qt6|libstdc|libgcc|libwinpthread)")
            message(FATAL_ERROR "${name}, which ${binary} loads, is in none of: ${TRELVIK_DEPLOY_FOLDERS}")
        endif()
    endforeach()
endwhile()

file(INSTALL ${shipped} DESTINATION "${CMAKE_INSTALL_PREFIX}")
if(CMAKE_INSTALL_DO_STRIP)
    foreach(dll IN LISTS shipped)
        get_filename_component(name "${dll}" NAME)
        execute_process(COMMAND "${TRELVIK_DEPLOY_STRIP}" --strip-unneeded "${CMAKE_INSTALL_PREFIX}/${name}")
    endforeach()
endif()
