# Compares the functions named corvane_* that the shared library exports
# (nm -D --defined-only) with the sorted list in EXPECTED, one name a line.
# cmake -DLIBRARY=<libcorvane.so> -DNM=<nm> -DEXPECTED=<exports.txt> -P exports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${result}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ T corvane_[A-Za-z0-9_]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)

file(STRINGS "${EXPECTED}" expected)
list(SORT expected)
if(NOT exported STREQUAL expected)
  list(JOIN exported "\n  " have)
  list(JOIN expected "\n  " want)
  message(FATAL_ERROR "exported:\n  ${have}\nexpected:\n  ${want}")
endif()
list(LENGTH exported count)
message(STATUS "${count} corvane_ functions exported, as listed")
