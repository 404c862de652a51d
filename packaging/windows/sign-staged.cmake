# Run by CPack after the program is staged and before it is packed: the program goes into the zip
# and the installer signed when the build signs.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_TRELVIK_SIGN_SCRIPT}" "${program}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${program} could not be signed")
    endif()
endforeach()
