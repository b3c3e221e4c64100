# Fails unless the plug-in DLL's export table holds, under their plain names, the seven entry
# points, the check's entry point and dbgSrcCfg, and the exported classes TraceSourceConfigApi
# and ITraceSource (their vtables, type information and constructors), as a host finds them.
#   cmake -DOBJDUMP=<objdump of the cross toolchain> -DPLUGIN=<pmc_cfg_api.dll> -P check_exports.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${PLUGIN}" RESULT_VARIABLE result OUTPUT_VARIABLE dump)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PLUGIN} failed (${result})")
endif()

# The names of the export table, one a line: the table ends at the first empty line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)" table "${dump}")
set(table "${CMAKE_MATCH_1}")
set(names "")
string(REPLACE "\n" ";" rows "${table}")
foreach(row IN LISTS rows)
  string(REGEX MATCH "[^ \t]+$" name "${row}")
  if(name)
    list(APPEND names "${name}")
  endif()
endforeach()

set(missing "")
foreach(name createSourceConfigApi setupSourceConfigApiDependency setSourceConfigApiFuncPtr
    initSourceConfigApi getSourceConfigApiName getSourceConfigApiResponse deleteSourceConfigApi
    checkSourceConfigApi dbgSrcCfg)
  if(NOT name IN_LIST names)
    list(APPEND missing "${name}")
  endif()
endforeach()
foreach(class 20TraceSourceConfigApi 12ITraceSource)
  set(constructor FALSE)
  foreach(name IN LISTS names)
    if(name MATCHES "^_ZN11pmc_cfg_api${class}C[12]E")
      set(constructor TRUE)
    endif()
  endforeach()
  if(NOT "_ZTVN11pmc_cfg_api${class}E" IN_LIST names OR
     NOT "_ZTIN11pmc_cfg_api${class}E" IN_LIST names OR NOT constructor)
    list(APPEND missing "class pmc_cfg_api::${class}")
  endif()
endforeach()
list(LENGTH names count)
if(missing)
  message(FATAL_ERROR "${PLUGIN} does not export: ${missing}")
endif()
message(STATUS "${PLUGIN}: ${count} exports, the host's names among them")
