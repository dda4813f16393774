# Use ccache when the machine has it: rebuilding the framework's modules is the slowest step.
# With the source folder as base, every build folder (plain, sanitizer, tools) shares one cache.
#
# The launcher must be a single program: the framework hands it on to the build of its own
# helper tool (juceaide) as one command-line argument, and a list such as `cmake -E env ...`
# falls apart there. On Unix a small script in the build folder sets the base folder, and leaves
# the build folder out of the hash of builds with debug information (the sanitizer builds), so
# that another clone reuses those too; their debug information then names the first clone's
# folders.
option(TARNWELL_USE_CCACHE "Compile through ccache when the machine has it" ON)
find_program(TARNWELL_CCACHE ccache)
if(TARNWELL_USE_CCACHE AND TARNWELL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # A framework checkout beside the project (../JUCE) is part of the base, so that a clone with
    # its checkout elsewhere, laid out alike, reuses the cache for the framework's modules too.
    if(NOT TARNWELL_PROJECT_ROOT)
        set(TARNWELL_PROJECT_ROOT "${CMAKE_SOURCE_DIR}")
    endif()
    set(tarnwell_ccache_base "${TARNWELL_PROJECT_ROOT}")
    if(TARNWELL_JUCE_DIR)
        get_filename_component(tarnwell_parent "${TARNWELL_PROJECT_ROOT}" DIRECTORY)
        file(REAL_PATH "${TARNWELL_JUCE_DIR}" tarnwell_juce_real)
        file(REAL_PATH "${tarnwell_parent}" tarnwell_parent_real)
        string(FIND "${tarnwell_juce_real}/" "${tarnwell_parent_real}/" tarnwell_position)
        if(tarnwell_position EQUAL 0 AND NOT tarnwell_parent_real STREQUAL "/")
            set(tarnwell_ccache_base "${tarnwell_parent}")
        endif()
    endif()

    if(CMAKE_HOST_UNIX)
        set(tarnwell_launcher "${CMAKE_BINARY_DIR}/ccache-launcher")
        file(CONFIGURE OUTPUT "${tarnwell_launcher}" @ONLY CONTENT
"#!/bin/sh
CCACHE_BASEDIR='@tarnwell_ccache_base@' CCACHE_NOHASHDIR=1 exec '@TARNWELL_CCACHE@' \"$@\"
")
        file(CHMOD "${tarnwell_launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        set(tarnwell_launcher "${TARNWELL_CCACHE}")
    endif()
    set(CMAKE_C_COMPILER_LAUNCHER "${tarnwell_launcher}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${tarnwell_launcher}")
endif()
