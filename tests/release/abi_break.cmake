# Proves that the ABI check catches a broken interface: builds a copy of the plug-in, records its
# interface with scripts/abi_check.sh, moves one virtual function of ITraceSource (swaps the
# first two declared after the destructor, so that each takes the other's vtable slot),
# rebuilds, and fails unless the check then fails with abidiff naming the slot change.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -DCXX_COMPILER=<c++> -P abi_break.cmake
cmake_policy(VERSION 3.25)
find_program(ABIDIFF abidiff)
find_program(ABIDW abidw)
if(NOT ABIDIFF OR NOT ABIDW)
  message("SKIPPED: abidiff and abidw (Debian abigail-tools) are not installed")
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/src")
foreach(part CMakeLists.txt cmake include src host examples schemas)
  file(COPY "${SOURCE_DIR}/${part}" DESTINATION "${WORK_DIR}/src")
endforeach()
run(${CMAKE_COMMAND} -S "${WORK_DIR}/src" -B "${WORK_DIR}/build" -G Ninja
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DPMC_CFG_API_BUILD_TESTS=OFF -DPMC_CFG_API_BUILD_TOOLS=OFF)
set(build ${CMAKE_COMMAND} --build "${WORK_DIR}/build" --target pmc_cfg_api)
set(library "${WORK_DIR}/build/lib/libpmc_cfg_api.so.1")
run(${build})
run("${SOURCE_DIR}/scripts/abi_check.sh" --library "${library}" --update
  --baseline "${WORK_DIR}/before.abi")

set(header "${WORK_DIR}/src/include/pmc_cfg_api/i_trace_source.h")
file(READ "${header}" text)
# A ';' would split the CMake lists below, so the text carries a stand-in for it meanwhile.
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REGEX MATCHALL "\n  virtual [^~\n][^\n]*\\)@SEMICOLON@" declarations "${text}")
list(LENGTH declarations count)
if(count LESS 2)
  message(FATAL_ERROR "no two one-line virtual functions to swap in ${header}")
endif()
list(GET declarations 0 first)
list(GET declarations 1 second)
string(REPLACE "${first}" "@FIRST@" text "${text}")
string(REPLACE "${second}" "${first}" text "${text}")
string(REPLACE "@FIRST@" "${second}" text "${text}")
string(REPLACE "@SEMICOLON@" ";" text "${text}")
file(WRITE "${header}" "${text}")
string(REGEX REPLACE "^\n  virtual [^ ]+ ([A-Za-z_]+).*" "\\1" moved "${first}")
run(${build})

execute_process(COMMAND "${SOURCE_DIR}/scripts/abi_check.sh" --library "${library}"
  --baseline "${WORK_DIR}/before.abi" RESULT_VARIABLE result OUTPUT_VARIABLE report
  ERROR_VARIABLE report)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the check answered ${result}, not 1, for a moved virtual:\n${report}")
endif()
if(NOT report MATCHES "vtable offset" OR NOT report MATCHES "ITraceSource::${moved}")
  message(FATAL_ERROR "abidiff's report does not name the moved slot of ${moved}:\n${report}")
endif()
file(WRITE "${WORK_DIR}/report.txt" "${report}")
string(REPLACE "@SEMICOLON@" "" first "${first}")
string(REPLACE "@SEMICOLON@" "" second "${second}")
message(STATUS "swapped${first} and${second}: abidiff reports\n${report}")
