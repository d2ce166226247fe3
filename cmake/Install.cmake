# Installation and the Debian package.
include(GNUInstallDirs)

# Debian puts games' programs in <prefix>/games, outside the search path of
# system accounts, so the menu entry names the program by its full path.
set(KESTRUNE_INSTALL_GAMESDIR "games" CACHE STRING "Folder for the program, relative to the install prefix")
if(IS_ABSOLUTE "${KESTRUNE_INSTALL_GAMESDIR}" OR KESTRUNE_INSTALL_GAMESDIR MATCHES "(^|/)\\.\\.(/|$)")
  message(FATAL_ERROR "KESTRUNE_INSTALL_GAMESDIR must be a folder below the install prefix")
endif()

set(KESTRUNE_APP_ID "net.kestrune.Kestrune")
set(KESTRUNE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kestrune)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The changelog's newest entry is the version being packaged.
file(STRINGS ${packaging}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^kestrune \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry must be for version ${PROJECT_VERSION}, "
                      "found: ${newest}")
endif()

# Debian wants the manual page and the changelog compressed, reproducibly
# (gzip -n leaves out the name and time stamp).
# The manual page's header carries the version.
configure_file(${packaging}/kestrune.6 ${packaging_out}/source/kestrune.6 @ONLY)
configure_file(${packaging}/changelog ${packaging_out}/source/changelog COPYONLY)
find_program(KESTRUNE_GZIP gzip REQUIRED)
set(compressed)
foreach(name kestrune.6 changelog)
  add_custom_command(OUTPUT ${packaging_out}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${packaging_out}/source/${name} ${packaging_out}/${name}
                     COMMAND ${KESTRUNE_GZIP} -9nf ${packaging_out}/${name}
                     DEPENDS ${packaging_out}/source/${name}
                     COMMENT "Compressing ${name}"
                     VERBATIM)
  list(APPEND compressed ${packaging_out}/${name}.gz)
endforeach()
add_custom_target(kestrune-package-docs ALL DEPENDS ${compressed})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
install(TARGETS kestrune RUNTIME DESTINATION ${KESTRUNE_INSTALL_GAMESDIR})
# A stripped install (--strip, and the package) also drops the compilers'
# version strings (.comment), which only say how the program was built.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KESTRUNE_INSTALL_GAMESDIR}/kestrune\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(CODE "set(KESTRUNE_MENU_ENTRY \"${PROJECT_SOURCE_DIR}/resources/desktop/${KESTRUNE_APP_ID}.desktop\")
set(KESTRUNE_MENU_ENTRY_NAME \"${KESTRUNE_APP_ID}.desktop\")
set(KESTRUNE_MENU_ENTRY_OUT \"${packaging_out}/menu-entry\")
set(KESTRUNE_MENU_DIR \"${CMAKE_INSTALL_DATADIR}/applications\")
set(KESTRUNE_PROGRAM_DIR \"${KESTRUNE_INSTALL_GAMESDIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallMenuEntry.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${KESTRUNE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kestrune-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KESTRUNE_APP_ID}.png)
endforeach()
install(FILES ${packaging_out}/kestrune.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${packaging}/copyright ${packaging_out}/changelog.gz DESTINATION ${KESTRUNE_DOCDIR})

set(CPACK_PACKAGE_NAME "kestrune")
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_CONTACT "Kestrune developers <dev@kestrune.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for the Kestrune browser game")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrune plays the Kestrune browser game in windows of its own instead of a
web browser. A skinned launcher shows the game operator's login page and links
to the operator's site, payment page, customer service and forum; after the
login a borderless game window hosts the game, with its own title bar, two
size modes, a menu, a tray icon and the F5 (refresh) and F9 (hide or show)
hot keys. A cache cleaner empties the browser cache and keeps the login.

Each build serves one game operator, fixed when the program is built.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kestrune.example/")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a font with CJK glyphs the Chinese captions show as boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
# On GNOME and XFCE desktops Qt draws menus and dialogs with the GTK theme
# of the player's other programs when its GTK platform theme is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, xdg-utils, qt6-gtk-platformtheme")
# Debug symbols stay in the build tree.
set(CPACK_STRIP_FILES ON)
# The install rules see the package's own prefix, so the menu entry names the
# program where the package puts it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
