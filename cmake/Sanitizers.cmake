# TARNWELL_SANITIZER=address builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# TARNWELL_SANITIZER=thread with ThreadSanitizer. Use a build folder of its own for each.
add_library(tarnwell_sanitizer_flags INTERFACE)
if(TARNWELL_SANITIZER STREQUAL "address")
    set(tarnwell_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(TARNWELL_SANITIZER STREQUAL "thread")
    set(tarnwell_sanitize -fsanitize=thread -fno-omit-frame-pointer)
elseif(TARNWELL_SANITIZER)
    message(FATAL_ERROR "TARNWELL_SANITIZER must be 'address', 'thread' or empty")
endif()
if(tarnwell_sanitize)
    target_compile_options(tarnwell_sanitizer_flags INTERFACE ${tarnwell_sanitize})
    target_link_options(tarnwell_sanitizer_flags INTERFACE ${tarnwell_sanitize})
endif()
