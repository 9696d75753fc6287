# The Debian package, made by `cpack -G DEB` (the `package` presets): the three programs and the
# files installed beside them. Its version is the project version, the one --version prints.
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VENDOR "The Tessel developers")
set(CPACK_PACKAGE_CONTACT "The Tessel developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TESSEL_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personalise MIFARE Ultralight C access-control cards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessel makes the initialization, programming, system and working cards of a physical
access-control system on a serial desktop card reader, identifies a card, loads a
site's settings from its programming card and removes a card from the system.
.
The package holds the window (tessel, in the menu as Tessel, with a demo mode on a
simulated reader), the command-line tool tessel-cli for scripts and batches, and
tessel-sim, a simulated reader on a pseudo-terminal.
.
Serial-port access: the reader's device (/dev/ttyUSB0, /dev/ttyACM0, ...) belongs to
the dialout group. Add each operator to it (usermod -aG dialout USER) and log in again.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the libraries' packages (Qt, the C++ runtime) from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# tessel_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
