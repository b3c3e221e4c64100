# Runs the demo session with the Windows harness (under the emulator, Wine) and with the Linux
# reference harness, and compares their answers with scripts/compare_sessions.py.
#   cmake -DRUNNER=<wine runner> -DHARNESS=<pmc-host.exe> -DREFERENCE=<Linux pmc-host>
#         -DSESSION=<demo_session.txt of the Windows build> -DPYTHON=<python3> -DCOMPARE=<script>
#         -DWORK_DIR=<folder for the two outputs> -P compare_session.cmake
cmake_policy(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(reference_dir "${REFERENCE}" DIRECTORY)
execute_process(COMMAND "${REFERENCE}" --script "${reference_dir}/../config/demo_session.txt" --json
  OUTPUT_FILE "${WORK_DIR}/demo-linux.jsonl" RESULT_VARIABLE linux_result)
# The Windows harness sees the build through Wine's drive Z:.
string(REPLACE "/" "\\" windows_session "Z:${SESSION}")
execute_process(COMMAND "${RUNNER}" "${HARNESS}" --script "${windows_session}" --json
  OUTPUT_FILE "${WORK_DIR}/demo-windows.jsonl" RESULT_VARIABLE windows_result)
if(NOT linux_result EQUAL 0 OR NOT windows_result EQUAL 0)
  message(FATAL_ERROR "a harness failed: Linux ${linux_result}, Windows ${windows_result}")
endif()
execute_process(COMMAND "${PYTHON}" "${COMPARE}" "${WORK_DIR}/demo-linux.jsonl"
  "${WORK_DIR}/demo-windows.jsonl" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the demo session's answers differ between Linux and Windows")
endif()
