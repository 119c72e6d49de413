# Builds the executable twice from the same sources, in two folders of different names, and fails
# unless both files are byte for byte the same (cmake -P, with -DSOURCE=folder -DWORK=folder
# -DPROGRAM=file name -DARGUMENTS=the configure step's arguments, a list).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(built)
foreach(folder IN ITEMS one another-and-longer-folder)
  set(tree "${WORK}/${folder}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${tree}" ${ARGUMENTS}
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
