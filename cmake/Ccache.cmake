# Use ccache when the machine has it: rebuilding the framework's modules is the slowest step.
# With the source folder as base, every build folder (plain, sanitizer, tools) shares one cache.
find_program(TARNWELL_CCACHE ccache)
if(TARNWELL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(tarnwell_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "${TARNWELL_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${tarnwell_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${tarnwell_launcher})
endif()
