# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
# Text with every line ended by carriage return and line feed, as Windows' own editors expect:
# korvalen_write_crlf() for a script that includes this file, or a copy of a file
# (cmake -P, with -DINPUT=file -DOUTPUT=file).
cmake_minimum_required(VERSION 3.25)

# Writes TEXT into FILE with CRLF line ends, whichever ends its lines had.
function(korvalen_write_crlf text file)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${file}" "${text}")
endfunction()

if(DEFINED INPUT)
  file(READ "${INPUT}" text)
  korvalen_write_crlf("${text}" "${OUTPUT}")
endif()
