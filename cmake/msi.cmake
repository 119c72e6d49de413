# SPDX-License-Identifier: MIT
# Run by CPack after it has made the .zip (CPACK_POST_BUILD_SCRIPTS): builds the Windows installer
# with wixl from the same staged installation, into the packages' folder, under the .zip's name.
foreach(variable IN ITEMS WIXL WXS PYTHON MSI_SUMMARY VERSION PRODUCT_CODE PACKAGE_CODE UPGRADE_CODE
                 MANUFACTURER)
  if("${CPACK_KORVALEN_${variable}}" STREQUAL "")
    message(FATAL_ERROR "the installer needs CPACK_KORVALEN_${variable}")
  endif()
endforeach()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the installer needs SOURCE_DATE_EPOCH, not '$ENV{SOURCE_DATE_EPOCH}'")
endif()

list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
list(LENGTH CPACK_PACKAGE_FILES count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the installer is made beside one .zip, not: '${CPACK_PACKAGE_FILES}'")
endif()
set(installer "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")

execute_process(
  COMMAND ${CPACK_KORVALEN_WIXL} --arch x64 --output "${installer}"
          -D "Version=${CPACK_KORVALEN_VERSION}"
          -D "ProductCode=${CPACK_KORVALEN_PRODUCT_CODE}"
          -D "UpgradeCode=${CPACK_KORVALEN_UPGRADE_CODE}"
          -D "Manufacturer=${CPACK_KORVALEN_MANUFACTURER}"
          -D "Description=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}"
          "${CPACK_KORVALEN_WXS}"
  # wixl looks for the files in the folder it runs in.
  WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
  COMMAND_ERROR_IS_FATAL ANY)
# wixl writes a random package code and the time it runs: the build's own code and moment replace them.
execute_process(COMMAND ${CPACK_KORVALEN_PYTHON} ${CPACK_KORVALEN_MSI_SUMMARY} --msi "${installer}"
                        --package-code "${CPACK_KORVALEN_PACKAGE_CODE}"
                        --epoch "$ENV{SOURCE_DATE_EPOCH}"
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Installer: ${installer} generated.")
