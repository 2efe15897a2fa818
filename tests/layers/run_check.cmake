# cmake -DCHECK=<check_layers.cmake> -DLAYERS=<file> -DFIXTURE=<tree> -DEXPECTED=<file> -P ...
# The fixture mixes allowed and forbidden includes: exactly the forbidden ones, with their lines,
# must be reported, and the check must fail.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -DLAYERS=${LAYERS} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "src/[^\n]*" reported "${output}")
list(SORT reported)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT reported STREQUAL expected)
  string(REPLACE ";" "\n" reported "${reported}")
  string(REPLACE ";" "\n" expected "${expected}")
  message(FATAL_ERROR "reported:\n${reported}\nexpected:\n${expected}")
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes pointing up")
endif()
