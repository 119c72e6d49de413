# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack before it packs (CPACK_PRE_BUILD_SCRIPTS): gives every file and folder of the staged
# installation the build's one moment, SOURCE_DATE_EPOCH (which cpack_options.cmake gives every
# cpack run), so that the packages, which store each file's time (the installer's cabinet among
# them), hold the same bytes whenever they are made.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time stamp for the packages: SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}'")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND ${CPACK_KORVALEN_TOUCH} -h -d @$ENV{SOURCE_DATE_EPOCH}
                        "${CPACK_TEMPORARY_DIRECTORY}" ${staged}
                COMMAND_ERROR_IS_FATAL ANY)
