# Validates one file against one schema with xmllint and checks the verdict. Arguments: XMLLINT,
# SCHEMA, FILE, EXPECT ("valid" or "refused") and, for a refusal, MESSAGE: a text that every
# error xmllint reports must contain, so that the file is refused for that fault and no other.
execute_process(COMMAND ${XMLLINT} --nonet --noout --schema ${SCHEMA} ${FILE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "valid")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FILE} does not validate against ${SCHEMA} (${result}):\n${output}")
  endif()
  return()
endif()

# 3 is xmllint's answer for a document that does not validate; any other (a file that does not
# parse, a schema that does not compile) is a fault of the test, not a refusal.
if(NOT result EQUAL 3)
  message(FATAL_ERROR "${FILE} against ${SCHEMA}: expected a refusal, xmllint answered "
                      "${result}:\n${output}")
endif()
# One list element per line: the characters that a CMake list treats specially are put aside, in
# the output and in the message alike.
set(output_lines "${output}")
set(expected "${MESSAGE}")
foreach(text output_lines expected)
  string(REPLACE ";" "<semicolon>" ${text} "${${text}}")
  string(REPLACE "[" "<open>" ${text} "${${text}}")
  string(REPLACE "]" "<close>" ${text} "${${text}}")
endforeach()
string(REPLACE "\n" ";" lines "${output_lines}")
set(errors 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "validity error")
    continue()
  endif()
  math(EXPR errors "${errors} + 1")
  string(FIND "${line}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${FILE} is refused for another fault than \"${MESSAGE}\":\n${output}")
  endif()
endforeach()
if(errors EQUAL 0)
  message(FATAL_ERROR "${FILE} is refused without a validity error:\n${output}")
endif()
