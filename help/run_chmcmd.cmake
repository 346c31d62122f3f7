# Runs chmcmd on a help project and keeps the build log quiet: nothing is
# printed on success, chmcmd's warnings are passed on, and everything it
# said is shown if it fails.
#
#   cmake -DCHMCMD=<chmcmd> -DPROJECT=<file.hhp> -DOUTPUT=<file.chm>
#         -DWORKDIR=<folder> -P run_chmcmd.cmake
#
# chmcmd writes OUTPUT into the current folder, so WORKDIR must hold the
# project and every file it names.

foreach(var CHMCMD PROJECT OUTPUT WORKDIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "run_chmcmd.cmake: ${var} is not set")
  endif()
endforeach()

# chmcmd exits with 0 even when it cannot read the project, so a missing
# output file is the only sure sign of that failure: remove any old one.
file(REMOVE "${WORKDIR}/${OUTPUT}")

execute_process(
  COMMAND "${CHMCMD}" "${PROJECT}"
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(size 0)
if(EXISTS "${WORKDIR}/${OUTPUT}")
  file(SIZE "${WORKDIR}/${OUTPUT}" size)
endif()

if(NOT result EQUAL 0 OR size EQUAL 0)
  message(FATAL_ERROR
    "chmcmd failed to build ${OUTPUT} (exit status ${result}):\n${out}${err}")
endif()

# Lines such as "Warning: Found file x.htm while scanning y.htm, but
# couldn't find it on disk" point at real faults in the help pages.
string(REGEX MATCHALL "[^\n]*(Warning|Error)[^\n]*" problems "${out}${err}")
if(problems)
  list(JOIN problems "\n" problems)
  message(WARNING "chmcmd reported problems in ${PROJECT}:\n${problems}")
endif()
