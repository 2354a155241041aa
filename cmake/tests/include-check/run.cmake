# cmake -DCHECK=<CheckIncludes.cmake> -P run.cmake
# Runs the include check on the three small modules beside this file and expects it
# to fail on exactly their two faulty includes.
cmake_minimum_required(VERSION 3.25)
set(here ${CMAKE_CURRENT_LIST_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${here} -DGRAPH=${here}/graph.cmake -P ${CHECK}
  RESULT_VARIABLE result ERROR_VARIABLE out OUTPUT_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with breaches:\n${out}")
endif()
foreach(expected
    "low/Low.h \\(low\\) includes high/High.h of high, which low does not depend on"
    "high/High.cpp \\(high\\) includes mid/Unlisted.h, which no module lists")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "missing \"${expected}\" in:\n${out}")
  endif()
endforeach()
foreach(allowed "mid/Mid.h \\(" "includes low/Low.h" "Gone.h")
  if(out MATCHES "${allowed}")
    message(FATAL_ERROR "\"${allowed}\" reported as a breach:\n${out}")
  endif()
endforeach()
