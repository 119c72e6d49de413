# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack after it has made the .zip (CPACK_POST_BUILD_SCRIPTS): packs the staged installation
# again, in place of CPack's own .zip, which holds each file's change time as well and so differs on
# every build. The new one holds the same files under the same folder, with the build's one moment.
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
list(LENGTH CPACK_PACKAGE_FILES count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .zip, not: '${CPACK_PACKAGE_FILES}'")
endif()
execute_process(COMMAND ${CPACK_KORVALEN_PYTHON} ${CPACK_KORVALEN_ZIP}
                        --folder "${CPACK_TEMPORARY_DIRECTORY}" --top "${CPACK_PACKAGE_FILE_NAME}"
                        --epoch "$ENV{SOURCE_DATE_EPOCH}" --output "${CPACK_PACKAGE_FILES}"
                COMMAND_ERROR_IS_FATAL ANY)
