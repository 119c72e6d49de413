# SPDX-License-Identifier: MIT
# Builds the executable twice from copies of the same sources, each copy and its build folder under
# a different path, and fails unless both files are byte for byte the same (cmake -P, with
# -DSOURCE=folder -DWORK=folder -DPROGRAM=file name -DARGUMENTS=the configure step's arguments).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(built)
foreach(folder IN ITEMS one another-and-longer-folder)
  set(sources "${WORK}/${folder}/sources")
  set(tree "${WORK}/${folder}/build")
  file(COPY "${SOURCE}/" DESTINATION "${sources}" PATTERN .git EXCLUDE PATTERN build EXCLUDE)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${sources}" -B "${tree}" ${ARGUMENTS}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${tree}" --target korvalen
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 "${tree}/${PROGRAM}" hash)
  message(STATUS "${tree}/${PROGRAM}: ${hash}")
  list(APPEND built "${tree}/${PROGRAM}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${built} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "two builds of the same sources differ")
endif()
file(REMOVE_RECURSE "${WORK}")
