# Writes a C++ header with the code-point ranges of two Unicode classes, read from the Unicode
# Character Database that Debian ships in the package "unicode-data":
#   ALPHABETIC_RANGES  the derived property Alphabetic (DerivedCoreProperties.txt)
#   NUMBER_RANGES      the general categories Nd, Nl and No (UnicodeData.txt)
# Both tables are sorted and their ranges do not overlap, so a binary search answers a lookup.
# The tables are generated instead of asking a Unicode library at run time so that the shell
# needs no such library on any platform, and so that the data is the one named version that
# the build machine's package holds.
# Run as: cmake -DUNICODE_DATA_DIR=<dir> -DOUTPUT=<file.h> -P UnicodeClasses.cmake
foreach(file DerivedCoreProperties.txt UnicodeData.txt)
  if(NOT EXISTS "${UNICODE_DATA_DIR}/${file}")
    message(FATAL_ERROR "${UNICODE_DATA_DIR}/${file} is missing; install the package unicode-data")
  endif()
endforeach()

# Appends "first,last" to the list `ranges`, joining it to the last range when they touch.
macro(append_range range_first range_last)
  set(range_start ${range_first})
  if(DEFINED previous_last)
    math(EXPR next_after_previous "${previous_last} + 1")
    if(${range_first} EQUAL next_after_previous)
      list(POP_BACK ranges)
      set(range_start ${previous_first})
    endif()
  endif()
  list(APPEND ranges "${range_start},${range_last}")
  set(previous_first ${range_start})
  set(previous_last ${range_last})
endmacro()

# Alphabetic: lines "0041..005A    ; Alphabetic # ..." or "00AA          ; Alphabetic # ...".
set(ranges)
unset(previous_last)
file(STRINGS "${UNICODE_DATA_DIR}/DerivedCoreProperties.txt" lines REGEX "^[0-9A-F.]+ *; Alphabetic #")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
  math(EXPR first "0x${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_3)
    math(EXPR last "0x${CMAKE_MATCH_3}")
  else()
    set(last ${first})
  endif()
  append_range(${first} ${last})
endforeach()
set(alphabetic ${ranges})

# Numbers: one code point per line, "0030;DIGIT ZERO;Nd;...". No number lies in one of the
# file's "<..., First>"/"<..., Last>" ranges.
set(ranges)
unset(previous_last)
file(STRINGS "${UNICODE_DATA_DIR}/UnicodeData.txt" lines REGEX "^[0-9A-F]+;[^;]*;N[dlo];")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[0-9A-F]+" code "${line}")
  math(EXPR point "0x${code}")
  append_range(${point} ${point})
endforeach()
set(numbers ${ranges})

function(write_table name ranges)
  list(LENGTH ranges count)
  string(APPEND text "\ninline constexpr CodePointRange ${name}[${count}] = {\n")
  foreach(range IN LISTS ranges)
    string(REPLACE "," " " pair "${range}")
    separate_arguments(pair)
    list(GET pair 0 first)
    list(GET pair 1 last)
    math(EXPR first "${first}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR last "${last}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND text "    {${first}, ${last}},\n")
  endforeach()
  string(APPEND text "};\n")
  set(text "${text}" PARENT_SCOPE)
endfunction()

set(text "// Generated at build time from ${UNICODE_DATA_DIR}. Do not edit.\n")
string(APPEND text "#pragma once\n\nnamespace tarmel::unicode_tables {\n\n")
string(APPEND text "struct CodePointRange {\n  char32_t first;\n  char32_t last;\n};\n")
write_table(ALPHABETIC_RANGES "${alphabetic}")
write_table(NUMBER_RANGES "${numbers}")
string(APPEND text "\n}  // namespace tarmel::unicode_tables\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
