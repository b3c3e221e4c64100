# Installs the build into a fresh prefix, then configures, builds and runs the consumer project
# against it. Arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX_COMPILER (the build's compiler) and
# SANITIZE (whether the build carries the sanitizers, which the consumer must then link too).
file(REMOVE_RECURSE "${WORK_DIR}")
set(consumer_flags "")
if(SANITIZE)
  set(consumer_flags "-fsanitize=address,undefined")
endif()
foreach(step
    "${CMAKE_COMMAND};--install;${BUILD_DIR};--prefix;${WORK_DIR}/prefix"
    "${CMAKE_COMMAND};-S;${SOURCE_DIR}/tests/install/consumer;-B;${WORK_DIR}/consumer;-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix;-DCMAKE_CXX_COMPILER=${CXX_COMPILER};-DCMAKE_CXX_FLAGS=${consumer_flags}"
    "${CMAKE_COMMAND};--build;${WORK_DIR}/consumer"
    "${WORK_DIR}/consumer/consumer")
  execute_process(COMMAND ${step} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}):\n${output}")
  endif()
endforeach()
message(STATUS "consumer answered: ${output}")
