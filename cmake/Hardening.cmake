# The hardening Debian builds its packages with, for every program of the tree:
# all symbols bound and the relocation tables read-only before main runs
# (-z relro -z now), checked variants of the C library's string and memory
# functions where the compiler knows the buffer sizes (_FORTIFY_SOURCE, which
# needs optimisation, so not in Debug or unconfigured builds, nor beside
# AddressSanitizer, whose interceptors it would bypass), and stack protection.
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
if(NOT KESTRUNE_SANITIZE)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
