# Makes the setup medium from the installed runtime files (the stage folder):
#   <MEDIUM>/Data/SETUPDATA.pxa   the archive of the members listed in MEMBERS_FILE
#   <MEDIUM>/Data/License.txt, Help/*, DemoDB/*.db (from the demo scripts, with sqlite3)
# Variables: STAGE, MEDIUM, MEMBERS_FILE, OPTIONAL_MEMBERS, SOURCE_DIR, SQLITE3.
cmake_minimum_required(VERSION 3.25)

# The main program is installed as "zendrel" and travels as "vym".
if(EXISTS "${STAGE}/zendrel")
  file(RENAME "${STAGE}/zendrel" "${STAGE}/vym")
endif()
file(WRITE "${STAGE}/Data.vym" "VYT")

file(STRINGS "${MEMBERS_FILE}" members)
foreach(member ${members})
  if(NOT EXISTS "${STAGE}/${member}")
    message(FATAL_ERROR "setup medium: the member ${member} was not installed")
  endif()
endforeach()
foreach(member ${OPTIONAL_MEMBERS})
  if(EXISTS "${STAGE}/${member}")
    list(APPEND members ${member})
  endif()
endforeach()

file(MAKE_DIRECTORY "${MEDIUM}/Data" "${MEDIUM}/Help" "${MEDIUM}/DemoDB")
file(REMOVE "${MEDIUM}/Data/SETUPDATA.pxa.part")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${MEDIUM}/Data/SETUPDATA.pxa.part" --format=zip ${members}
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "setup medium: the archive cannot be made (${rc})")
endif()
file(RENAME "${MEDIUM}/Data/SETUPDATA.pxa.part" "${MEDIUM}/Data/SETUPDATA.pxa")

file(COPY "${SOURCE_DIR}/setup/medium/Data/License.txt" DESTINATION "${MEDIUM}/Data")
file(COPY "${SOURCE_DIR}/setup/medium/Help/VYMHelp.html" "${SOURCE_DIR}/setup/medium/Help/vt_wizard.htm"
  DESTINATION "${MEDIUM}/Help")

foreach(n 1 2)
  set(db "${MEDIUM}/DemoDB/VYM_Demo_SQLite_${n}.db")
  file(REMOVE "${db}.part" "${db}")
  execute_process(COMMAND "${SQLITE3}" "${db}.part"
    INPUT_FILE "${SOURCE_DIR}/demo/demo_${n}.sql" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "setup medium: demo database ${n} cannot be made: ${err}")
  endif()
  file(RENAME "${db}.part" "${db}")
endforeach()
