# Run by CPack on its staging folder before it makes the package: strips every ELF file the way
# Debian's packaging tools do, the plug-in bundles' libraries included (they are installed as
# folders, which CMake's own stripping leaves alone).
# CPACK_TARNWELL_STRIP names the build's own strip (the cross toolchain's in a cross build).
if(CPACK_TARNWELL_STRIP)
    set(STRIP "${CPACK_TARNWELL_STRIP}")
else()
    find_program(STRIP strip REQUIRED)
endif()
find_program(FILE_COMMAND file REQUIRED)

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
    if(IS_SYMLINK "${path}")
        continue()
    endif()
    execute_process(COMMAND "${FILE_COMMAND}" -b "${path}" OUTPUT_VARIABLE kind)
    if(kind MATCHES "ELF .* shared object")
        execute_process(COMMAND "${STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded "${path}"
                        RESULT_VARIABLE result)
    elseif(kind MATCHES "ELF .* executable")
        execute_process(COMMAND "${STRIP}" --remove-section=.comment --remove-section=.note "${path}"
                        RESULT_VARIABLE result)
    else()
        continue()
    endif()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "strip failed on ${path}")
    endif()
endforeach()
