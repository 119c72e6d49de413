# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Run by CPack after it has made the .zip (CPACK_POST_BUILD_SCRIPTS): builds the Windows installer
# with wixl from the same staged installation, in CPack's folder, under the .zip's name, and adds to
# it with msibuild the PATH entry that wixl cannot write.
foreach(variable IN ITEMS WIXL MSIBUILD WXS PYTHON MSI_SUMMARY VERSION PRODUCT_CODE PACKAGE_CODE UPGRADE_CODE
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
# The program's folder goes first on the system's PATH, and comes off it again when the program is
# removed: wixl knows no Environment table, so msibuild adds one, with the two actions that apply it
# at the places Windows Installer's own sequence gives them. Its name means: set the variable on
# installation (=), take the value off on removal (-), in the system's environment (*); [~] is the
# value that PATH had. First, not last: Wine's installer, given "[~];folder", leaves a ";" at the
# end of PATH on removal, and an empty entry there makes cmd find a program that does not exist;
# and the folder holds no program but korvalen.exe, so it shadows no command of the system.
get_filename_component(tables "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
set(tables "${tables}/msi-tables")
file(MAKE_DIRECTORY "${tables}")
file(WRITE "${tables}/Environment.idt"
     "Environment\tName\tValue\tComponent_\r\n"
     "s72\tl255\tL255\ts72\r\n"
     "Environment\tEnvironment\r\n"
     "PATH\t=-*PATH\t[INSTALLFOLDER];[~]\tKorvalen\r\n")
execute_process(
  COMMAND ${CPACK_KORVALEN_MSIBUILD} "${installer}" -i "${tables}/Environment.idt"
          -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
          -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
  COMMAND_ERROR_IS_FATAL ANY)
# wixl writes a random package code and the time it runs: the build's own code and moment replace them.
execute_process(COMMAND ${CPACK_KORVALEN_PYTHON} ${CPACK_KORVALEN_MSI_SUMMARY} --msi "${installer}"
                        --package-code "${CPACK_KORVALEN_PACKAGE_CODE}"
                        --epoch "$ENV{SOURCE_DATE_EPOCH}"
                COMMAND_ERROR_IS_FATAL ANY)
# A package beside CPack's own, which the last script publishes with them.
list(APPEND CPACK_KORVALEN_MADE "${installer}")
message(STATUS "Installer: ${installer} generated.")
