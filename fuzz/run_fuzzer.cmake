# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Runs one fuzz target for a bounded time: cmake -D FUZZER=... -D SEEDS=... -D CORPUS=...
# -D DICTIONARY=... (used when it exists) -D ARTIFACTS=prefix -D SECONDS=n -P run_fuzzer.cmake.
# libFuzzer's output goes to a log beside the working corpus; the test shows its closing figures,
# or, when the target crashed or found a broken property, what it reported and the input it left
# for that, and fails.
foreach(variable IN ITEMS FUZZER SEEDS CORPUS DICTIONARY ARTIFACTS SECONDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_fuzzer.cmake needs -D ${variable}=...")
  endif()
endforeach()

get_filename_component(artifact_folder "${ARTIFACTS}" DIRECTORY)
file(MAKE_DIRECTORY "${CORPUS}" "${artifact_folder}")
set(log "${CORPUS}.log")

set(dictionary)
if(EXISTS "${DICTIONARY}")
  set(dictionary -dict=${DICTIONARY})
endif()

# New inputs go to the first corpus folder only, so the seeds are read and never written.
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -max_len=4096 -print_final_stats=1
          ${dictionary} -artifact_prefix=${ARTIFACTS} "${CORPUS}" "${SEEDS}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${log}"
  ERROR_FILE "${log}")
file(READ "${log}" output)

# libFuzzer names every input it keeps for a crash, a leak or a time-out.
string(REGEX MATCHALL "Test unit written to [^\n]*" reproducers "${output}")
list(TRANSFORM reproducers REPLACE "^Test unit written to " "")
if(status EQUAL 0 AND NOT reproducers)
  string(REGEX MATCHALL "[^\n]*DONE[^\n]*|stat::[^\n]*|Done [^\n]*" closing "${output}")
  list(JOIN closing "\n" closing)
  message("${closing}\n(log: ${log})")
  return()
endif()

# Show the report from its first line on: a broken property, a sanitizer's finding, or libFuzzer's.
set(start -1)
foreach(marker IN ITEMS "BROKEN:" "==ERROR:" "ERROR: libFuzzer" "runtime error:" "deadly signal")
  string(FIND "${output}" "${marker}" at)
  if(at GREATER_EQUAL 0 AND (start EQUAL -1 OR at LESS start))
    set(start ${at})
  endif()
endforeach()
if(start EQUAL -1)
  set(start 0)
endif()
string(SUBSTRING "${output}" ${start} 20000 report)
list(JOIN reproducers "\n  " shown)
message("${report}\n${FUZZER} failed (status ${status}); the input that did it:\n  ${shown}\n"
        "Run it again with: ${FUZZER} <that input>\n(log: ${log})")
message(FATAL_ERROR "fuzzing failed")
