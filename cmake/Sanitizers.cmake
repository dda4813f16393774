# TARNWELL_SANITIZER selects a sanitizer build; give each its own build folder. Undefined
# behaviour is reported recoverably so that tests/sanitizers/ubsan.supp can set aside what lies in
# the framework's code; run with UBSAN_OPTIONS=halt_on_error=1:suppressions=<that file> to stop
# at anything else (scripts/test.sh does).
#   address  AddressSanitizer with UndefinedBehaviorSanitizer
#   thread   ThreadSanitizer
#   fuzzer   clang only: ASan and UBSan plus libFuzzer's coverage, and the state fuzzer target
add_library(tarnwell_sanitizer_flags INTERFACE)
if(TARNWELL_SANITIZER STREQUAL "address")
    set(tarnwell_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(TARNWELL_SANITIZER STREQUAL "thread")
    set(tarnwell_sanitize -fsanitize=thread -fno-omit-frame-pointer)
elseif(TARNWELL_SANITIZER STREQUAL "fuzzer")
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzzer build needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
    endif()
    set(tarnwell_sanitize -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
elseif(TARNWELL_SANITIZER)
    message(FATAL_ERROR "TARNWELL_SANITIZER must be 'address', 'thread', 'fuzzer' or empty")
endif()
if(tarnwell_sanitize)
    target_compile_options(tarnwell_sanitizer_flags INTERFACE ${tarnwell_sanitize})
    target_link_options(tarnwell_sanitizer_flags INTERFACE ${tarnwell_sanitize})
endif()

# A sanitizer build's plug-in formats. The framework's LV2 manifest writer loads the built plug-in
# at build time: like every program that loads it, it needs the sanitizer's runtime from the start.
# clang links that runtime into programs only, and a plug-in takes it from the host that loads it;
# the framework links its VST3 and LV2 plug-ins with --no-undefined, which would refuse the
# plug-in's references to the runtime, so under clang they are linked with them left to the host.
function(tarnwell_sanitize_plugin_formats target)
    if(NOT tarnwell_sanitize)
        return()
    endif()
    if(TARGET juce_lv2_helper)
        target_link_libraries(juce_lv2_helper PRIVATE tarnwell_sanitizer_flags)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        foreach(format VST3 LV2)
            if(TARGET ${target}_${format})
                target_link_options(${target}_${format} PRIVATE -Wl,-z,undefs)
            endif()
        endforeach()
    endif()
endfunction()
