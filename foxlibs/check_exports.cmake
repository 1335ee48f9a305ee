# cmake -DOBJDUMP=... -DFILE=... -DEXPECTED=name[;name...] -P check_exports.cmake
# Fails unless the DLL's export name table holds exactly the expected names.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${FILE}")
endif()
# The names follow the line "[Ordinal/Name Pointer] Table", one "\t[  n] name" line each.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[[ 0-9]+\\] [^\n]*\n)*" table "${dump}")
string(REGEX MATCHALL "\t\\[[ 0-9]+\\] [^\n]*" entries "${table}")
set(names)
foreach(entry ${entries})
  string(REGEX REPLACE "^\t\\[[ 0-9]+\\] " "" name "${entry}")
  list(APPEND names "${name}")
endforeach()
if(NOT "${names}" STREQUAL "${EXPECTED}")
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE} exports '${names}', expected '${EXPECTED}'")
endif()
