# Turns one scdoc source into a compressed manual page, as distributions ship them (gzip -n keeps
# no name or time stamp, so that the same source always gives the same bytes).
#
#   cmake -DSCDOC=<scdoc> -DGZIP=<gzip> -DSOURCE=<page.scd> -DOUTPUT=<page.1.gz>
#         -P build_man_page.cmake

foreach(var SCDOC GZIP SOURCE OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_man_page.cmake: ${var} is not set")
  endif()
endforeach()

string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
execute_process(
  COMMAND "${SCDOC}"
  INPUT_FILE "${SOURCE}"
  OUTPUT_FILE "${page}"
  RESULT_VARIABLE result
  ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  file(REMOVE "${page}")
  message(FATAL_ERROR "scdoc failed on ${SOURCE}:\n${err}")
endif()

execute_process(
  COMMAND "${GZIP}" -9 -n -c "${page}"
  OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE result
  ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${page}:\n${err}")
endif()
