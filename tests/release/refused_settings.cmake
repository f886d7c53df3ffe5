# A release build refuses every setting that only a test build may have: each
# configuration below must stop with its message. Run with
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P refused_settings.cmake
set(cases
  "TAVRO_TEST_UPDATE_KEY_FILE=/tmp/test-update-key.pub|TAVRO_TEST_UPDATE_KEY_FILE is allowed in a test build only"
  "TAVRO_UPDATE_PUBKEY=dGVzdCBrZXk=|TAVRO_UPDATE_PUBKEY other than the production key is allowed in a test build only"
  "TAVRO_EXTRA_CA_FILE=/tmp/test-ca.pem|TAVRO_EXTRA_CA_FILE is allowed in a test build only")
set(failures 0)
foreach(entry ${cases})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 setting)
  list(GET parts 1 message)
  file(REMOVE_RECURSE ${WORK_DIR})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DTAVRO_TEST_BUILD=OFF -DTAVRO_TESTS=OFF -D${setting}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps its messages: compare with the line breaks taken out.
  string(REGEX REPLACE "[ \n]+" " " flat "${err}")
  string(FIND "${flat}" "${message}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "a release build took ${setting} (status ${status}):\n${err}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "refused: ${setting}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} test-only setting(s) taken by a release build")
endif()
