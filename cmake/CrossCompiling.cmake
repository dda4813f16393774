# Running what this build makes on the machine that builds it. Natively the programs run as they
# are; in a cross build (cmake/toolchains/) through the emulator the toolchain names, qemu-user for
# arm64. CMake puts the emulator in front of a test's or a build step's command only where that
# command is a target name; everything else that starts a built program goes through these:
#   TARNWELL_RUN_BUILT         the emulator as a list, to put in front of a command (empty natively)
#   TARNWELL_EMULATOR          the same as one string of words, handed to the test scripts in the
#                              environment variable of that name
# A test program that runs through the emulator reads TARNWELL_EMULATOR too: under qemu-user its
# emulated programs start the build machine's programs, the emulator among them; under Wine a
# Windows program starts Windows programs itself, and the Windows emulator (toolchains/wine-run.sh)
# keeps the variable from the programs it runs.
set(TARNWELL_RUN_BUILT "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(TARNWELL_RUN_BUILT ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
list(JOIN TARNWELL_RUN_BUILT " " TARNWELL_EMULATOR)

# For scripts that take a build folder (scripts/compare-builds.sh, scripts/test-arm64.sh): the
# processor and the system its programs are for, their file names' ending, and how to run them
# here, as shell assignments.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/target-machine.sh" @ONLY CONTENT
"# Written by CMake: the processor and the system this build's programs are for, the ending of
# their file names, and the emulator that runs them here.
target_processor='@CMAKE_SYSTEM_PROCESSOR@'
target_system='@CMAKE_SYSTEM_NAME@'
executable_suffix='@CMAKE_EXECUTABLE_SUFFIX@'
emulator='@TARNWELL_EMULATOR@'
")

# Hands the emulator to every test registered so far in the calling folder: scripts and programs
# that start a built program read TARNWELL_EMULATOR.
function(tarnwell_tests_use_emulator)
    if(NOT TARNWELL_EMULATOR)
        return()
    endif()
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TARNWELL_EMULATOR=${TARNWELL_EMULATOR}")
    endforeach()
endfunction()
