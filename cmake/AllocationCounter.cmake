# The allocation counter (tests/support/AllocationCounter.cpp), which the real-time checks of the
# unit tests and of the CLAP host read. On glibc systems it replaces the allocator by defining its
# functions; MinGW's C library is a DLL, so there the linker routes every call to it from the
# program's own code (the engine, the framework, the C++ library) through the counter.
function(tarnwell_count_allocations target)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
    if(MINGW)
        target_link_options(${target} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc)
    endif()
endfunction()
