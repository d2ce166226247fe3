# Installs the menu entry with Exec naming the installed program by its full
# path. Run by the install rules (see Install.cmake), which set the
# KESTRUNE_MENU_* and KESTRUNE_PROGRAM_DIR variables.
set(program "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_PROGRAM_DIR}/kestrune")
string(REGEX REPLACE "/+" "/" program "${program}")
# A desktop entry's Exec would need quoting for these; no sane prefix has them.
if(NOT program MATCHES "^/[A-Za-z0-9._+/-]+$")
  message(FATAL_ERROR "cannot name ${program} in the menu entry: the install prefix may hold only "
                      "letters, digits and . _ + - /")
endif()
file(READ "${KESTRUNE_MENU_ENTRY}" entry)
string(REGEX MATCHALL "\nExec=[^\n]*" execs "${entry}")
if(NOT execs STREQUAL "\nExec=kestrune")
  message(FATAL_ERROR "${KESTRUNE_MENU_ENTRY}: expected the single line Exec=kestrune")
endif()
string(REGEX REPLACE "\nExec=kestrune(\n|$)" "\nExec=${program}\\1" entry "${entry}")
# One copy per prefix: a package build and a plain install may run at once.
string(MD5 key "${program}")
set(out "${KESTRUNE_MENU_ENTRY_OUT}/${key}/${KESTRUNE_MENU_ENTRY_NAME}")
file(WRITE "${out}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_MENU_DIR}" TYPE FILE FILES "${out}")
