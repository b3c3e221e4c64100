# The Windows install, used under Wine with the build tree removed: builds the project apart for
# Windows (plug-in, stand-in and harness), installs it into a fresh prefix and removes the build.
# The prefix's bin/ then holds the DLLs that the programs load (the compiler's runtime and
# pugixml's) beside them; the installed harness prints its versions, checks the installed
# examples and runs its demo; and the guide's host, built through CMake with the toolchain file,
# finds the package through CMAKE_FIND_ROOT_PATH and runs a session on the installed plug-in.
# Arguments: SOURCE_DIR, WORK_DIR, TOOLCHAIN (the toolchain file), DEPENDENCIES (the prefix of
# the Windows builds of pugixml and RapidJSON) and RUNNER (the command that runs a Windows
# program, a list).
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(example "${SOURCE_DIR}/examples/host/minimal_host.cpp")

# run(NAME <expected status> COMMAND ...): runs a step, fails unless it ends with that status, and
# leaves its output in <NAME>_output.
function(run name expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result STREQUAL "${expected}")
    message(FATAL_ERROR "${name}: ${ARGN}\nanswered ${result}, not ${expected}:\n${output}")
  endif()
  set(${name}_output "${output}" PARENT_SCOPE)
endfunction()

run(configure 0 ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_PREFIX_PATH=${DEPENDENCIES} -DCMAKE_FIND_ROOT_PATH=${DEPENDENCIES}
  -DPMC_CFG_API_BUILD_TESTS=OFF -DPMC_CFG_API_BUILD_TOOLS=ON)
run(build 0 ${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run(install 0 ${CMAKE_COMMAND} --install "${WORK_DIR}/build" --prefix "${prefix}")
file(REMOVE_RECURSE "${WORK_DIR}/build")

foreach(file pmc-host.exe pmc_cfg_api.dll libqel_standin.dll libstdc++-6.dll libgcc_s_seh-1.dll
    libwinpthread-1.dll libpugixml.dll)
  if(NOT EXISTS "${prefix}/bin/${file}")
    message(FATAL_ERROR "the install holds no bin/${file}")
  endif()
endforeach()

# Run from the prefix, with paths below it: Wine finds the programs' DLLs in their own folder and
# in its system folders, never in the removed build.
run(version 0 ${RUNNER} "${prefix}/bin/pmc-host.exe" --version)
if(NOT version_output MATCHES "^pmc-host [0-9]+\\.[0-9]+\\.[0-9]+\r?\nplug-in [^\n]*\\\\prefix\\\\bin\\\\pmc_cfg_api\\.dll: pmc_cfg_api [0-9.]+\r?\n$")
  message(FATAL_ERROR "pmc-host.exe --version printed:\n${version_output}")
endif()
execute_process(COMMAND ${RUNNER} "${prefix}/bin/pmc-host.exe" check
  share/pmc_cfg_api/examples/trace_sources.xml
  WORKING_DIRECTORY "${prefix}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "ok: 2 sources, 0 errors, 0 warnings")
  message(FATAL_ERROR "pmc-host.exe check of the installed examples answered ${result}:\n${output}")
endif()
execute_process(COMMAND ${RUNNER} "${prefix}/bin/pmc-host.exe" --json --script
  share/pmc_cfg_api/examples/demo_session.txt
  WORKING_DIRECTORY "${prefix}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" [[{"cmd":"save","state":]] at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the installed demo answered ${result}:\n${output}")
endif()

# The guide's host, found through CMake: with the toolchain file, find_package looks below
# CMAKE_FIND_ROOT_PATH only, so the install and the dependencies are named there. It starts
# from bin/ of the install, where the DLLs it links lie, as a host installed there would.
file(WRITE "${WORK_DIR}/roots.cmake"
  "set(CMAKE_FIND_ROOT_PATH \"${prefix};${DEPENDENCIES}\" CACHE STRING \"\")\n")
run(headers_configure 0 ${CMAKE_COMMAND} -C "${WORK_DIR}/roots.cmake"
  -S "${SOURCE_DIR}/tests/install/headers_consumer" -B "${WORK_DIR}/headers-consumer" -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DEXAMPLE=${example})
run(headers_build 0 ${CMAKE_COMMAND} --build "${WORK_DIR}/headers-consumer")
file(COPY "${WORK_DIR}/headers-consumer/minimal_host.exe" DESTINATION "${prefix}/bin")
execute_process(COMMAND ${RUNNER} "${prefix}/bin/minimal_host.exe" bin/pmc_cfg_api.dll
  share/pmc_cfg_api/examples
  WORKING_DIRECTORY "${prefix}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "update OK, 2 tasks, state ")
  message(FATAL_ERROR "the guide's host on the install answered ${result}:\n${output}")
endif()
message(STATUS "installed for Windows and used under Wine with the build tree removed")
