# Configures the project with one bad build setting at a time and expects the configure step
# to fail with the setting's message. One build folder serves every case, so the compiler is
# detected only once; each case sets both settings, so no bad value stays in the cache.
#
# Usage: cmake -DSOURCE_DIR=<project> -DBINARY_DIR=<scratch folder> -P <this file>

set(GOOD_ORIGIN "https://erp.tarmel.de")
set(GOOD_IDENTIFIER "de.tarmel.erp")
set(ORIGIN_MESSAGE "is not a valid ERP origin")
set(IDENTIFIER_MESSAGE "is not a lower-case, dot-separated reverse-domain identifier")

# origin | identifier | expected message
set(CASES
  "http://erp.tarmel.de|${GOOD_IDENTIFIER}|${ORIGIN_MESSAGE}"
  "http://localhost.tarmel.de|${GOOD_IDENTIFIER}|${ORIGIN_MESSAGE}"
  "https://erp.tarmel.de/|${GOOD_IDENTIFIER}|${ORIGIN_MESSAGE}"
  "https://erp.tarmel.de/erp|${GOOD_IDENTIFIER}|${ORIGIN_MESSAGE}"
  "erp.tarmel.de|${GOOD_IDENTIFIER}|${ORIGIN_MESSAGE}"
  "ftp://erp.tarmel.de|${GOOD_IDENTIFIER}|${ORIGIN_MESSAGE}"
  "${GOOD_ORIGIN}|Tarmel ERP|${IDENTIFIER_MESSAGE}"
  "${GOOD_ORIGIN}|de/tarmel/erp|${IDENTIFIER_MESSAGE}")

set(failures "")
foreach(case IN LISTS CASES)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 origin)
  list(GET fields 1 identifier)
  list(GET fields 2 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
            "-DTARMEL_ERP_ORIGIN=${origin}" "-DTARMEL_IDENTIFIER=${identifier}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps long messages
  string(FIND "${output}" "${expected}" found)
  if(result EQUAL 0 OR found EQUAL -1)
    string(APPEND failures "\n  origin \"${origin}\", identifier \"${identifier}\": "
                           "exit ${result}, expected \"${expected}\"")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "configure accepted or misreported bad build settings:${failures}")
endif()
message(STATUS "every bad build setting stopped the configure step")
