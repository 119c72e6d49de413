# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# A CPU that the cross tests run on proves something only if it refuses what is newer than it:
# qemu-user left without -cpu runs every instruction, and a program built for a later version would
# pass there. cpu.refuses-MARCH.CPU runs a probe built with -march=MARCH, a version that CPU lacks,
# under the very command of that CPU's runs, and passes only when the probe starts and then dies of
# SIGILL at its instruction (test_refuses_newer.py).

# qemu-user's CPUs, the first architecture version that each lacks, as GCC's -march names it, and
# an instruction of that version on one register (%0), which the probe runs.
# The ARM926 is ARMv5TE: ARMv6's byte reversal of a word.
set(KORVALEN_NEWER_MARCH_arm926 armv6)
set(KORVALEN_NEWER_INSTRUCTION_arm926 "rev %0, %0")
# The ARM1176 is ARMv6: ARMv7's move of a 16-bit immediate (ARMv6T2's too, not ARMv6's), which
# ARMv7 compilers emit for most constants.
set(KORVALEN_NEWER_MARCH_arm1176 armv7-a)
set(KORVALEN_NEWER_INSTRUCTION_arm1176 "movw %0, #0x1234")

# The test that CPU, emulated by the words after it, refuses an instruction newer than it.
function(korvalen_add_cpu_refusal_test cpu)
  set(march ${KORVALEN_NEWER_MARCH_${cpu}})
  set(instruction "${KORVALEN_NEWER_INSTRUCTION_${cpu}}")
  if(NOT march OR NOT instruction)
    message(FATAL_ERROR "No architecture version newer than the CPU ${cpu} is known, to prove "
                        "that its runs refuse it: add the CPU's lines to "
                        "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  endif()
  set(probe cpu_probe.${cpu})
  add_executable(${probe} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/newer_instruction.cpp)
  target_compile_options(${probe} PRIVATE -march=${march})
  # In a header of its own, since a compile definition cannot carry the immediate's #.
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${probe}.include/newer_instruction.h)
  file(CONFIGURE OUTPUT ${header} CONTENT "#define KORVALEN_NEWER_INSTRUCTION \"${instruction}\"\n")
  target_include_directories(${probe} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${probe}.include)
  target_link_libraries(${probe} PRIVATE korvalen_warnings)
  add_test(NAME cpu.refuses-${march}.${cpu}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_refuses_newer.py
                   --cpu ${cpu} --march ${march} -- ${ARGN} $<TARGET_FILE:${probe}>)
endfunction()
