# Checks a copy of the bundled examples with one mistake (rmw_msk for rmw_mask) in a folder whose
# name holds a CJK character and an accented letter, with the Windows harness under the emulator
# (Wine), in SARIF, JSON lines, gcc's format and the language server: the problem is found in
# pmc_register.xml, and the folder's name comes out as UTF-8 (percent-encoded in URIs), never as
# U+FFFD or as its bytes read as Latin-1.
#   cmake -DRUNNER=<wine runner> -DHARNESS=<pmc-host.exe> -DEXAMPLES=<build's config folder>
#         -DWORK_DIR=<folder for the copy> -P utf8_folder.cmake
cmake_policy(VERSION 3.25)
set(folder "${WORK_DIR}/配置 é")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${folder}")
foreach(name trace_sources.xml pmc_register.xml pmc_script.xml pmc_trace.py)
  file(COPY "${EXAMPLES}/${name}" DESTINATION "${folder}")
endforeach()
file(READ "${folder}/pmc_register.xml" register)
string(REPLACE "rmw_mask=\"0x00000002\"" "rmw_msk=\"0x00000002\"" mistaken "${register}")
if(mistaken STREQUAL register)
  message(FATAL_ERROR "the example holds no rmw_mask=\"0x00000002\" to misspell")
endif()
file(WRITE "${folder}/pmc_register.xml" "${mistaken}")

# The Windows harness sees the folder through Wine's drive Z:.
set(top "Z:${folder}/trace_sources.xml")
set(failures "")
# Functions, not macros: a macro would read the backslashes of the texts as escapes again.
function(expect output what text)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    set(failures "${failures}${what} lacks \"${text}\":\n${output}\n" PARENT_SCOPE)
  endif()
endfunction()
function(refuse output what text)
  string(FIND "${output}" "${text}" at)
  if(NOT at EQUAL -1)
    set(failures "${failures}${what} holds \"${text}\":\n${output}\n" PARENT_SCOPE)
  endif()
endfunction()

foreach(format sarif json gcc)
  if(format STREQUAL "json")
    set(arguments --json check "${top}")
  else()
    set(arguments --format=${format} check "${top}")
  endif()
  execute_process(COMMAND "${RUNNER}" "${HARNESS}" ${arguments} WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  set(output "${output}${errors}")
  set(${format}_output "${output}")
  if(NOT result EQUAL 0)
    string(APPEND failures "${format}: exit status ${result}, not 0 (a warning only):\n${output}\n")
  endif()
  expect("${output}" "${format}" "rmw_msk")
  refuse("${output}" "${format}" "Ã")
  refuse("${output}" "${format}" "�")
endforeach()

expect("${sarif_output}" "SARIF" "%E9%85%8D%E7%BD%AE%20%C3%A9/\"")
expect("${sarif_output}" "SARIF" "\"uri\":\"pmc_register.xml\"")
refuse("${sarif_output}" "SARIF" "%EF%BF%BD")
expect("${json_output}" "JSON lines" "\"file\":\"Z:${folder}\\\\pmc_register.xml\"")
expect("${gcc_output}" "gcc" "配置 é\\pmc_register.xml:10:63: warning: attribute \"rmw_msk\"")

# The language server, opened on the folder's URI: its diagnostics name the file by the same URI.
set(uri "file:///Z:${WORK_DIR}/%E9%85%8D%E7%BD%AE%20%C3%A9")
string(REPLACE "\\" "\\\\" text "${mistaken}")
string(REPLACE "\"" "\\\"" text "${text}")
string(REPLACE "\r" "\\r" text "${text}")
string(REPLACE "\n" "\\n" text "${text}")
string(REPLACE "\t" "\\t" text "${text}")
set(input "")
foreach(message
    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"rootUri\":\"${uri}\",\"capabilities\":{}}}"
    "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\",\"params\":{}}"
    "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":\"${uri}/pmc_register.xml\",\"languageId\":\"xml\",\"version\":1,\"text\":\"${text}\"}}}"
    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\"}"
    "{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}")
  string(LENGTH "${message}" length)  # in bytes
  string(APPEND input "Content-Length: ${length}\r\n\r\n${message}")
endforeach()
file(WRITE "${WORK_DIR}/lsp-input.txt" "${input}")
# The runner gives its program no standard input, so Wine's cmd redirects the server's.
execute_process(COMMAND "${RUNNER}" cmd /c "Z:${HARNESS} lsp < Z:${WORK_DIR}/lsp-input.txt"
  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE lsp_output ERROR_VARIABLE lsp_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(APPEND failures "lsp: exit status ${result}:\n${lsp_output}${lsp_errors}\n")
endif()
expect("${lsp_output}" "lsp" "\"uri\":\"${uri}/pmc_register.xml\"")
expect("${lsp_output}" "lsp" "rmw_msk")
refuse("${lsp_output}" "lsp" "%EF%BF%BD")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
