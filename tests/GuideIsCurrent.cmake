# Redraws the picture guide into a scratch folder and compares it with the committed one.
#   cmake -DTARNWELL=<tarnwell> -DCOMMITTED=<docs/guide> -DSCRATCH=<folder> -DCOMPARE=everything|layout|page
#         -P GuideIsCurrent.cmake
# "everything" compares every file to the byte and the lists of files; "page" compares index.md;
# "layout" compares the lists of files, index.md to the byte and each picture's size, which are
# all that does not depend on the font engine that draws the pictures' text.
# In a cross build tarnwell runs through the emulator that TARNWELL_EMULATOR names.
separate_arguments(run_built UNIX_COMMAND "$ENV{TARNWELL_EMULATOR}")

file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND ${run_built} "${TARNWELL}" guide "${SCRATCH}" RESULT_VARIABLE code ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "tarnwell guide failed (${code}): ${errors}")
endif()

set(redraw "${TARNWELL} guide ${COMMITTED}")

if(COMPARE STREQUAL "page")
    set(compared index.md)
else()
    file(GLOB committed RELATIVE "${COMMITTED}" "${COMMITTED}/*")
    file(GLOB drawn RELATIVE "${SCRATCH}" "${SCRATCH}/*")
    list(SORT committed)
    list(SORT drawn)
    if(NOT committed STREQUAL drawn)
        message(FATAL_ERROR "the guide's files differ from the committed ones\n  committed: ${committed}\n  drawn:     ${drawn}\nredraw it: ${redraw}")
    endif()
    set(compared ${drawn})
endif()

if(COMPARE STREQUAL "layout")
    foreach(name IN LISTS compared)
        if(name MATCHES "\\.png$")
            # A PNG's width and height: the eight bytes after its signature and the IHDR chunk's head.
            file(READ "${COMMITTED}/${name}" committed_size OFFSET 16 LIMIT 8 HEX)
            file(READ "${SCRATCH}/${name}" drawn_size OFFSET 16 LIMIT 8 HEX)
            if(NOT committed_size STREQUAL drawn_size)
                message(FATAL_ERROR "docs/guide/${name} is drawn at another size now (${drawn_size}, committed ${committed_size}); "
                                    "redraw the guide: ${redraw}")
            endif()
        endif()
    endforeach()
    set(compared index.md)
endif()

foreach(name IN LISTS compared)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${COMMITTED}/${name}" "${SCRATCH}/${name}"
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "docs/guide/${name} is not what the processor draws now; redraw the guide: ${redraw}")
    endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
