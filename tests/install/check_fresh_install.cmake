# Builds the project apart (plug-in, stand-in and harness), installs it into a fresh prefix and
# removes the build tree, then uses the install only: the installed harness prints its versions
# and runs its demo on the examples under share/; the guide's host builds against
# pmc_cfg_api::headers and, without CMake, through pkg-config, and runs a session on the
# installed plug-in; and a prefix holding the component "plugin" alone makes find_package say
# what is missing. Arguments: SOURCE_DIR, WORK_DIR, CXX_COMPILER.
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
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DPMC_CFG_API_BUILD_TESTS=OFF -DPMC_CFG_API_BUILD_TOOLS=ON)
run(build 0 ${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run(install 0 ${CMAKE_COMMAND} --install "${WORK_DIR}/build" --prefix "${prefix}")
run(install_plugin 0 ${CMAKE_COMMAND} --install "${WORK_DIR}/build" --component plugin
  --prefix "${WORK_DIR}/plugin-only")
file(REMOVE_RECURSE "${WORK_DIR}/build")

# The library with its SONAME and links, the headers with version.h, the pkg-config files.
foreach(file lib/libpmc_cfg_api.so.1 lib/libpmc_cfg_api.so include/pmc_cfg_api/version.h
    lib/pkgconfig/pmc_cfg_api.pc lib/pkgconfig/qel_standin.pc
    share/pmc_cfg_api/examples/demo_session.txt)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install holds no ${file}")
  endif()
endforeach()

run(version 0 "${prefix}/bin/pmc-host" --version)
if(NOT version_output MATCHES "^pmc-host [0-9]+\\.[0-9]+\\.[0-9]+\nplug-in [^\n]*/prefix/bin/\\.\\./lib/libpmc_cfg_api\\.so\\.[0-9]+: pmc_cfg_api [0-9.]+\n$")
  message(FATAL_ERROR "pmc-host --version printed:\n${version_output}")
endif()
run(demo 0 "${prefix}/bin/pmc-host" --json --script
  "${prefix}/share/pmc_cfg_api/examples/demo_session.txt")
foreach(line [[{"cmd":"init","result":true}]] [[{"cmd":"save","state":]])
  string(FIND "${demo_output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed demo printed no ${line}:\n${demo_output}")
  endif()
endforeach()

# The guide's host, found through CMake, run from WORK_DIR/headers-consumer. Its collateral lies
# where the plug-in's fallback looks, beside the parent of its folder (WORK_DIR/targets/test,
# where the script source finds its script), which is also its configuration directory.
file(COPY "${prefix}/share/pmc_cfg_api/examples/" DESTINATION "${WORK_DIR}/targets/test")
set(examples_from_work "targets/test")
run(headers_configure 0 ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/headers_consumer"
  -B "${WORK_DIR}/headers-consumer" -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DEXAMPLE=${example})
run(headers_build 0 ${CMAKE_COMMAND} --build "${WORK_DIR}/headers-consumer")
run(headers_run 0 "${WORK_DIR}/headers-consumer/minimal_host" "${prefix}/lib/libpmc_cfg_api.so.1"
  "${examples_from_work}")

# The same host built without CMake, from the pkg-config files alone.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
  run(pkg_config 0 ${PKG_CONFIG} --cflags --libs pmc_cfg_api qel_standin)
  string(STRIP "${pkg_config_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(REMOVE_ITEM flags -lpmc_cfg_api)  # it loads the plug-in, so it does not link it
  file(MAKE_DIRECTORY "${WORK_DIR}/pkg-config-consumer")
  run(pkg_config_build 0 ${CXX_COMPILER} -std=c++17 ${example} ${flags} -ldl
    "-Wl,-rpath,${prefix}/lib" -o "${WORK_DIR}/pkg-config-consumer/minimal_host")
  run(pkg_config_run 0 "${WORK_DIR}/pkg-config-consumer/minimal_host"
    "${prefix}/lib/libpmc_cfg_api.so.1" "${examples_from_work}")
endif()

# The plug-in alone: find_package stops with the reason, naming the missing target.
run(plugin_only 1 ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/headers_consumer"
  -B "${WORK_DIR}/plugin-only-consumer" -DCMAKE_PREFIX_PATH=${WORK_DIR}/plugin-only
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DEXAMPLE=${example})
if(NOT plugin_only_output MATCHES "pmc_cfg_api::qel_standin is missing" OR
   NOT plugin_only_output MATCHES "--component standin")
  message(FATAL_ERROR "find_package on the plug-in alone said:\n${plugin_only_output}")
endif()
message(STATUS "installed and used from ${prefix} with the build tree removed")
