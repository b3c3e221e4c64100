# Builds the project apart (plug-in, stand-in and harness) and installs it into fresh prefixes of
# three layouts: <prefix>/lib, a /usr-style <usr>/lib/x86_64-linux-gnu and <prefix>/lib64 (the
# build reconfigured for each, which rebuilds only what names the library folder; its harness
# still finds the plug-in in the build tree's lib/). Then it removes the build tree and uses the
# installs only: in each, the installed harness prints its
# versions, checks the installed examples and runs its demo, and the guide's host, built with
# pkg-config as the guide's commands build it, runs as the guide runs it; in the first, the
# guide's host also builds against pmc_cfg_api::headers through CMake, and a prefix holding the
# component "plugin" alone makes find_package say what is missing.
# Arguments: SOURCE_DIR, WORK_DIR, CXX_COMPILER.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
set(example "${SOURCE_DIR}/examples/host/minimal_host.cpp")
set(build "${WORK_DIR}/build")
# The layouts: the prefix's folder name and its library folder.
set(names prefix usr prefix64)
set(libdirs lib lib/x86_64-linux-gnu lib64)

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

foreach(name libdir IN ZIP_LISTS names libdirs)
  run(configure 0 ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G Ninja
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_INSTALL_LIBDIR=${libdir} -DPMC_CFG_API_BUILD_TESTS=OFF -DPMC_CFG_API_BUILD_TOOLS=ON)
  run(build 0 ${CMAKE_COMMAND} --build "${build}")
  # The build tree keeps its own layout, lib/ beside bin/, whatever the install's.
  run(build_version 0 "${build}/bin/pmc-host" --version)
  if(NOT build_version_output MATCHES "\nplug-in [^\n]*/build/bin/\\.\\./lib/libpmc_cfg_api\\.so\\.[0-9]+: ")
    message(FATAL_ERROR "pmc-host --version in the build tree printed:\n${build_version_output}")
  endif()
  run(install 0 ${CMAKE_COMMAND} --install "${build}" --prefix "${WORK_DIR}/${name}")
  if(name STREQUAL "prefix")
    run(install_plugin 0 ${CMAKE_COMMAND} --install "${build}" --component plugin
      --prefix "${WORK_DIR}/plugin-only")
  endif()
endforeach()
file(REMOVE_RECURSE "${build}")

# The guide's commands that build its host with pkg-config and run it, for the install at
# /opt/pmc: the sh block that runs ./minimal_host.
file(READ "${SOURCE_DIR}/docs/integrating.md" guide)
string(REGEX MATCH "```sh\n([^`]*\\./minimal_host [^`]*)```" block "${guide}")
if(NOT block)
  message(FATAL_ERROR "docs/integrating.md has no sh block that runs ./minimal_host")
endif()
set(guide_commands "${CMAKE_MATCH_1}")
find_program(PKG_CONFIG NAMES pkg-config pkgconf)

foreach(name libdir IN ZIP_LISTS names libdirs)
  set(prefix "${WORK_DIR}/${name}")

  # The libraries with their SONAMEs and links, the headers with version.h, the pkg-config files.
  foreach(file ${libdir}/libpmc_cfg_api.so.1 ${libdir}/libpmc_cfg_api.so
      ${libdir}/libqel_standin.so.1 ${libdir}/libqel_standin.so include/pmc_cfg_api/version.h
      ${libdir}/pkgconfig/pmc_cfg_api.pc ${libdir}/pkgconfig/qel_standin.pc
      share/pmc_cfg_api/examples/demo_session.txt)
    if(NOT EXISTS "${prefix}/${file}")
      message(FATAL_ERROR "the install in ${prefix} holds no ${file}")
    endif()
  endforeach()

  string(REPLACE "/" "\\/" libdir_pattern "${libdir}")
  run(version 0 "${prefix}/bin/pmc-host" --version)
  if(NOT version_output MATCHES "^pmc-host [0-9]+\\.[0-9]+\\.[0-9]+\nplug-in [^\n]*/${name}/bin/\\.\\./${libdir_pattern}/libpmc_cfg_api\\.so\\.[0-9]+: pmc_cfg_api [0-9.]+\n$")
    message(FATAL_ERROR "pmc-host --version of ${prefix} printed:\n${version_output}")
  endif()
  run(check 0 "${prefix}/bin/pmc-host" check
    "${prefix}/share/pmc_cfg_api/examples/trace_sources.xml")
  if(NOT check_output MATCHES "ok: 2 sources, 0 errors, 0 warnings")
    message(FATAL_ERROR "pmc-host check of ${prefix}'s examples printed:\n${check_output}")
  endif()
  run(demo 0 "${prefix}/bin/pmc-host" --json --script
    "${prefix}/share/pmc_cfg_api/examples/demo_session.txt")
  foreach(line [[{"cmd":"init","result":true}]] [[{"cmd":"save","state":]])
    string(FIND "${demo_output}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the demo of ${prefix} printed no ${line}:\n${demo_output}")
    endif()
  endforeach()

  # The guide's host built without CMake, from the pkg-config files alone, by the guide's
  # commands: no LD_LIBRARY_PATH, the rpath they give finds libqel_standin.so.1.
  if(PKG_CONFIG)
    set(commands "${guide_commands}")
    string(REPLACE "/opt/pmc/lib/" "${prefix}/${libdir}/" commands "${commands}")
    string(REPLACE "/opt/pmc" "${prefix}" commands "${commands}")
    string(REPLACE "c++ " "${CXX_COMPILER} " commands "${commands}")
    set(host_dir "${WORK_DIR}/${name}-pkg-config-host")
    file(MAKE_DIRECTORY "${host_dir}")
    file(COPY "${example}" DESTINATION "${host_dir}")
    unset(ENV{LD_LIBRARY_PATH})
    run(pkg_config_host 0 sh -e -c "cd '${host_dir}'\n${commands}")
    if(NOT pkg_config_host_output MATCHES "update OK, 2 tasks, state ")
      message(FATAL_ERROR "the guide's host on ${prefix} printed:\n${pkg_config_host_output}")
    endif()
  endif()
endforeach()

# The guide's host, found through CMake, run from a folder of its own on the installed plug-in
# and the installed examples.
set(prefix "${WORK_DIR}/prefix")
run(headers_configure 0 ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/headers_consumer"
  -B "${WORK_DIR}/headers-consumer" -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DEXAMPLE=${example})
run(headers_build 0 ${CMAKE_COMMAND} --build "${WORK_DIR}/headers-consumer")
run(headers_run 0 "${WORK_DIR}/headers-consumer/minimal_host" "${prefix}/lib/libpmc_cfg_api.so.1"
  "${prefix}/share/pmc_cfg_api/examples")

# The plug-in alone: find_package stops with the reason, naming the missing target.
run(plugin_only 1 ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/headers_consumer"
  -B "${WORK_DIR}/plugin-only-consumer" -DCMAKE_PREFIX_PATH=${WORK_DIR}/plugin-only
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DEXAMPLE=${example})
if(NOT plugin_only_output MATCHES "pmc_cfg_api::qel_standin is missing" OR
   NOT plugin_only_output MATCHES "--component standin")
  message(FATAL_ERROR "find_package on the plug-in alone said:\n${plugin_only_output}")
endif()
message(STATUS "installed and used in three layouts with the build tree removed")
