# cmake -DROOT=<repository> -DGRAPH=<module graph> -P CheckIncludes.cmake
# Fails when a module's source includes a project header that belongs to a module it
# does not depend on (directly or through what its dependencies depend on), or a
# header that no module lists. The graph (written by tivra_check_modules at configure
# time) names each module's sources, by their path from the repository root, and the
# modules it reaches. Includes of files outside the repository (Qt, the system) and of
# files that do not exist there are not looked at.
cmake_minimum_required(VERSION 3.25)
include(${GRAPH})

foreach(m ${TIVRA_CHECK_MODULES})
  foreach(f ${TIVRA_CHECK_${m}_SOURCES})
    set_property(GLOBAL APPEND PROPERTY "tivra_owner:${f}" ${m})
  endforeach()
endforeach()

set(breaches "")
foreach(m ${TIVRA_CHECK_MODULES})
  foreach(f ${TIVRA_CHECK_${m}_SOURCES})
    file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT EXISTS ${ROOT}/${header})
        continue()
      endif()
      get_property(owners GLOBAL PROPERTY "tivra_owner:${header}")
      if(NOT owners)
        list(APPEND breaches "${f} (${m}) includes ${header}, which no module lists")
        continue()
      endif()
      set(allowed FALSE)
      foreach(o ${owners})
        if(o STREQUAL m OR o IN_LIST TIVRA_CHECK_${m}_REACH)
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        string(REPLACE ";" " or " owners "${owners}")
        list(APPEND breaches "${f} (${m}) includes ${header} of ${owners}, which ${m} does not depend on")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  list(REMOVE_DUPLICATES breaches)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "Includes across modules without a dependency:\n  ${text}")
endif()
