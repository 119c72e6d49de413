# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The Debian package of the Debian build and its control fields. `lintian --pedantic -I -E` reports
# no tag at all on it. It has no Homepage field: the project has no home page to give.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVALEN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies on the system's libraries, found in the executable itself by dpkg-shlibdeps,
# which reads it with file: both named here when missing, not when cpack runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
korvalen_require_program(KORVALEN_DPKG_SHLIBDEPS dpkg-shlibdeps PACKAGE dpkg-dev)
korvalen_require_program(KORVALEN_FILE file PACKAGE file)
# The control files with the modes Debian gives them, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is the project's description; the extended description follows it.
set(CPACK_PACKAGE_DESCRIPTION
    "Korvalen stands in for an application that is not yet available. It checks
its command line and writes a short notice, in French and in English, saying
that the application is not yet available. It accepts only -h and --help, which
write the same notice, and answers any other option with a report naming the
first one it does not accept.")
# The .deb's own member headers, which cpack writes with the modes of the build's umask.
korvalen_require_package(Python3 PACKAGE python3 COMPONENTS Interpreter)
set(CPACK_KORVALEN_PYTHON ${Python3_EXECUTABLE})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/member_modes.cmake)
