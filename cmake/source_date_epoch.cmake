# SPDX-License-Identifier: MIT
# The one moment that every time stamp the build delivers carries (packages, the manual page's
# date), so that two builds of one commit give the same bytes: SOURCE_DATE_EPOCH from the
# environment when it is set, as reproducible-build tools expect; else the date of the commit
# that is checked out; else, for sources with no history beside them, the start of the epoch.
# -DKORVALEN_SOURCE_DATE_EPOCH=seconds gives it outright. Worked out at every configure, so that a
# build folder follows the commits checked out in it.
if(DEFINED KORVALEN_SOURCE_DATE_EPOCH)
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch)
    endif()
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 0)
endif()
set(KORVALEN_SOURCE_DATE_EPOCH "${epoch}")
unset(epoch)
