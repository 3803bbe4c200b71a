# lv2_validate over the built bundle's Turtle: passes only when it reports no error and no warning.
#   cmake -DBUNDLE=<dir> -DVALIDATE=<lv2_validate> -DWORK=<scratch dir> -P ValidateLv2Bundle.cmake
# lv2_validate passes its arguments on unquoted, so the files are checked from a folder without spaces.
file(REMOVE_RECURSE "${WORK}")
file(GLOB ttl "${BUNDLE}/*.ttl")
if(NOT ttl)
    message(FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()
file(COPY ${ttl} DESTINATION "${WORK}")
file(GLOB copies "${WORK}/*.ttl")
execute_process(COMMAND "${VALIDATE}" ${copies} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX MATCHALL "(^|\n)[Ee]rror:[^\n]*(\n[ \t]+[^\n]*)*" errors "${out}\n${err}")
string(REGEX MATCHALL "(^|\n)[Ww]arning:[^\n]*" warnings "${out}\n${err}")
string(REGEX MATCH "Found [0-9]+ errors" summary "${out}\n${err}")
if(NOT rc EQUAL 0 OR errors OR warnings OR NOT summary STREQUAL "Found 0 errors")
    message(FATAL_ERROR "lv2_validate (exit ${rc}, ${summary}):\n${errors}\n${warnings}\n${err}")
endif()
message(STATUS "lv2_validate: ${summary} in ${ttl}")
