# After tarnwell_agreed links: its tangent and power must be the agreed ones. The linker's map
# names the object that each function came from; a program that took the C library's instead
# (or imports the system library's) is removed again, so that no comparison can run with it.
# Usage: cmake -DNM=<nm> -DPROGRAM=<tarnwell_agreed.exe> -P CheckAgreedLink.cmake
file(READ "${PROGRAM}.map" map)
execute_process(COMMAND "${NM}" "${PROGRAM}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)

set(faults "")
foreach(function tanf powf)
    # In the map, a function's name follows the line of the input section that holds it.
    if(NOT map MATCHES "\n \\.text[ \t\n]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+ ([^\n]*)\n[ \t]+0x[0-9a-f]+[ \t]+${function}\n")
        list(APPEND faults "the link map does not show where ${function} came from")
    else()
        # CMake hands MinGW's linker the program's own objects in an archive: objects.a(name.obj).
        set(origin "${CMAKE_MATCH_1}")
        if(NOT origin MATCHES "[/(]Agreed(Tangent|Power)\\.c\\.obj\\)?$")
            list(APPEND faults "${function} came from ${origin}")
        endif()
    endif()
    if(symbols MATCHES "__imp_${function}\n")
        list(APPEND faults "${function} is imported from a system library too")
    endif()
endforeach()

if(faults)
    file(REMOVE "${PROGRAM}")
    list(JOIN faults "; " faults)
    message(FATAL_ERROR "${PROGRAM} does not compute with the agreed functions: ${faults}")
endif()
