# Installing the game (cmake --install) and its Debian package (cpack): the executable, the content,
# a menu entry and an icon. GNUInstallDirs is included by the top-level file.

# Game data goes to share/games/busway (Debian's place for games), not share/busway: a player's
# own install under --prefix ~/.local would otherwise put the content inside the data folder
# ~/.local/share/busway, where the save file lives.
set(BUSWAY_INSTALL_CONTENT "${CMAKE_INSTALL_DATADIR}/games/busway")

install(TARGETS busway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${BUSWAY_INSTALL_CONTENT})
install(FILES ${PROJECT_SOURCE_DIR}/content/sprites/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME busway.png)
# The menu entry names the executable by its full path, worked out when installing: the package
# installs under /usr, a player's own install wherever --prefix says, which may be off PATH.
install(CODE "
  set(BUSWAY_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/busway\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/busway.desktop.in\" \"${PROJECT_BINARY_DIR}/busway.desktop\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/busway.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME busway)
set(CPACK_PACKAGE_VENDOR "Busway")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D bus-driving game")
set(CPACK_PACKAGE_DESCRIPTION "Pick a bus in the garage and a level in one of three modes (city, \
highway, off-road), then drive from stop to stop while passengers board, stay or get off, \
against the clock and the fuel gauge.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Busway developers <busway@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Library packages come from dpkg-shlibdeps (dpkg-dev); what is opened at run time by path or by
# dlopen is named here: the interface font, and OpenGL (libepoxy and SDL load it themselves).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
