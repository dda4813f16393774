# The hardening Debian builds its own packages with: checked string and memory functions, and
# relocations resolved at load time and then made read-only. Neither changes a computed value.
# Sanitizer builds go without: AddressSanitizer replaces the checked functions itself.
add_library(tarnwell_hardening INTERFACE)
if(UNIX AND NOT APPLE AND NOT TARNWELL_SANITIZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    target_compile_definitions(tarnwell_hardening INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_link_options(tarnwell_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
