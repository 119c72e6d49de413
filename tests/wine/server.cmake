# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Starts or stops the Wine that the tests of the Windows build run under (cmake -P, with
# -DACTION=start|stop -DWINE=loader -DWINESERVER=server -DCLEAN_MARK=file in the prefix; WINEPREFIX
# comes from the environment).
#
# Start initialises the prefix and leaves one wineserver running for the whole test run. A prefix
# without the clean mark is in a state that no test knows (an installer test failed or was
# interrupted before it had put everything back, or the prefix was never finished): it is removed
# and made anew, and marked clean once made. The server
# and the services that Wine starts keep the standard error of whoever started them, and Wine greets
# a new prefix with messages of its own: both are started here, with all their stdio on /dev/null,
# so that no test waits on them or reads their words.
cmake_minimum_required(VERSION 3.25)

set(prefix "$ENV{WINEPREFIX}")
if(NOT prefix)
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()

# Without a display Wine starts no windows and asks nothing.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})

function(quietly)
  execute_process(COMMAND ${ARGN} INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE status)
  set(status "${status}" PARENT_SCOPE)
endfunction()

# Both actions first end the prefix's server, if one runs, and wait for it to go: at the start, a
# server left behind by an interrupted run may hold anybody's standard error.
quietly(${WINESERVER} -k)
quietly(${WINESERVER} -w)

if(ACTION STREQUAL "start")
  get_filename_component(mark_folder "${CLEAN_MARK}" DIRECTORY)
  if(NOT mark_folder STREQUAL prefix)
    message(FATAL_ERROR "CLEAN_MARK '${CLEAN_MARK}' is not a file of the prefix ${prefix}")
  endif()
  if(EXISTS "${prefix}" AND NOT EXISTS "${CLEAN_MARK}")
    message(STATUS "The Wine prefix ${prefix} is in a state no test knows: making it anew")
    file(REMOVE_RECURSE "${prefix}")
  endif()
  file(MAKE_DIRECTORY "${prefix}")
  quietly(${WINESERVER} -p)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${WINESERVER} -p failed: ${status}")
  endif()
  # Creates the prefix on first use, then starts Wine's own services for this run.
  quietly(${WINE} wineboot -i)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${WINE} wineboot -i failed: ${status}")
  endif()
  file(TOUCH "${CLEAN_MARK}")
elseif(NOT ACTION STREQUAL "stop")
  message(FATAL_ERROR "ACTION must be start or stop, not '${ACTION}'")
endif()
