# Compresses a file the way Debian wants documentation compressed: gzip -9, no name or time
# stored, so the same input always gives the same bytes. With PROGRAM, compresses what that
# program prints (run with ARGUMENT) instead of INPUT.
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P gzip.cmake
#   cmake -DPROGRAM=<program> -DARGUMENT=<argument> -DOUTPUT=<file.gz> [-DRUN_BUILT=<emulator>] -P gzip.cmake
# RUN_BUILT, the words of an emulator, runs a cross-built program on the build machine.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")

if(PROGRAM)
    set(INPUT "${OUTPUT}.plain")
    separate_arguments(run_built UNIX_COMMAND "${RUN_BUILT}")
    execute_process(COMMAND ${run_built} "${PROGRAM}" "${ARGUMENT}" OUTPUT_FILE "${INPUT}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} failed: ${result}")
    endif()
endif()

find_program(GZIP gzip REQUIRED)
execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${INPUT} failed: ${result}")
endif()
