# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# The unit and end-to-end tests of the Windows build under Wine: one prefix in the build folder,
# set up once, and one wineserver for the whole run, stopped at its end.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine)
get_filename_component(wine_folder "${wine}" DIRECTORY)
korvalen_require_program(KORVALEN_WINESERVER wineserver PACKAGE wine64 HINTS "${wine_folder}")

# The prefix, and the mark that it is in a state the tests know: wine.start makes anew a prefix
# without it, and the installer test takes it away while it changes the prefix (server.cmake).
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine)
set(wine_clean_mark ${wine_prefix}/korvalen-clean)

# WINEDEBUG=-all keeps Wine's own diagnostics out of the launcher's stderr, which the tests print
# (the program has a stderr of its own there). The overrides disable the
# debugger, so that a crash ends with a status instead of a dump on stdout, and the parts of a new
# prefix that the tests never use (.NET, the HTML engine, desktop menu entries).
set(wine_environment
    "WINEPREFIX=${wine_prefix}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=winedbg.exe,mscoree,mshtml,winemenubuilder.exe=d")

foreach(action IN ITEMS start stop)
  add_test(NAME wine.${action}
           COMMAND ${CMAKE_COMMAND} -DACTION=${action} -DWINE=${wine}
                   -DWINESERVER=${KORVALEN_WINESERVER} -DCLEAN_MARK=${wine_clean_mark}
                   -P ${CMAKE_CURRENT_LIST_DIR}/server.cmake)
endforeach()
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

get_property(tests DIRECTORY PROPERTY TESTS)
list(FILTER tests INCLUDE REGEX "^(wine|e2e|unit)\\.")
set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${wine_environment}")
list(FILTER tests EXCLUDE REGEX "^wine\\.")
set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)

# The helpers' own rules, on stand-ins and without Wine (a few seconds): what the tally of failed
# starts counts and writes, and what wine.start makes of a prefix with and without its mark.
add_test(NAME wine.helpers
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_helpers.py --cmake ${CMAKE_COMMAND})
