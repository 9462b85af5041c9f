# Runs ar's MRI script SCRIPT with the archiver AR: several archives merged into one.
execute_process(COMMAND ${AR} -M INPUT_FILE ${SCRIPT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${AR} -M could not merge the archives (${status})")
endif()
