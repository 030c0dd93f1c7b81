# Makes one table in the current folder, for bmptable_add_table():
#   cmake -DBMPTABLE_SETTINGS=FILE -DBMPTABLE_PICTURE=PICTURE -DBMPTABLE_PREPARE=PROGRAM
#         -DBMPTABLE=PROGRAM -DBMPTABLE_FINISH=PROGRAM -P bmptable-table.cmake
# PICTURE -> BASE.BMP -> BASE.C -> BASE_table.c and BASE_table.h; FILE sets
# BMPTABLE_BASE, BMPTABLE_NAME and BMPTABLE_OPTIONS. Fails, saying which step
# failed, at the first that does.
include("${BMPTABLE_SETTINGS}")
execute_process(COMMAND "${BMPTABLE_PREPARE}" --quiet --force ${BMPTABLE_OPTIONS} -- "${BMPTABLE_PICTURE}" "${BMPTABLE_BASE}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bmptable-prepare could not make ${BMPTABLE_BASE}.BMP from ${BMPTABLE_PICTURE} (status ${status})")
endif()
execute_process(COMMAND "${BMPTABLE}" "${BMPTABLE_BASE}" OUTPUT_VARIABLE report RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bmptable ${BMPTABLE_BASE} ended with status ${status}:\n${report}")
endif()
set(name "")
if(BMPTABLE_NAME)
  set(name "--name=${BMPTABLE_NAME}")
endif()
execute_process(COMMAND "${BMPTABLE_FINISH}" ${name} "--header=${BMPTABLE_BASE}_table.h" -- "${BMPTABLE_BASE}.C"
  "${BMPTABLE_BASE}_table.c" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bmptable-finish could not finish ${BMPTABLE_BASE}.C (status ${status})")
endif()
