# The Debian package, made from the install rules by `sh tools/deb.sh` with
# Debian's build flags (or by `cpack` in a build directory whose path holds
# no glob syntax: see deb_stage.cmake).
set(LANZOR_MAINTAINER "The Lanzor developers <maintainers@users.noreply.c-seed-7e182e17.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanzor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LANZOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen DOS-style launcher for DOOM")
set(CPACK_PACKAGE_DESCRIPTION
    "Lanzor is a keyboard-driven front end for DOOM that looks and behaves like a
DOS text-mode program (80x25 cells, 16 colours, code page 437 glyphs) in
today's terminals: xterm and its kin, tmux, GNU screen, the Linux console.
Started in a DOOM directory, it offers the episode, the skill level, monster
and special options, up to ten external WAD files and serial play on one
screen, writes them into the response file lanzor.bat and runs the game
with it.")
# dpkg-shlibdeps names the libraries the program links; libtinfo, which it
# opens at run time only, is named here. The engine and the game data are
# only recommended, as any DOOM engine will do: the engines Lanzor's own
# doom speaks to, as alternatives, and the IWAD it plays.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chocolate-doom | crispy-doom | dsda-doom | woof-doom, freedoom")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What Debian wants beside the install rules: the program stripped, the
# manual page compressed, the copyright file and the Debian changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_stage.cmake)
set(CPACK_LANZOR_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
include(CPack)
