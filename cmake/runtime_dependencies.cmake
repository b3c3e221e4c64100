# The DLLs that the installed targets load on Windows, installed beside them in bin/: Windows
# finds a program's DLLs in the program's folder, so an install without them does not start.
# install(TARGETS) of the plug-in and the host library adds them to the runtime dependency set
# that PMC_RUNTIME_DEPENDENCY_SET names (the harness needs no DLL that those two do not); at
# install time CMake reads their import tables and installs, of the DLLs they name, the C++
# compiler's runtime (with mingw-w64: libstdc++-6, libgcc_s_seh-1, libwinpthread-1) and pugixml's,
# found in the folders the compiler and pugixml's package have them in. The system's DLLs and the
# project's own stay out. Nothing of this applies elsewhere.
#
#   install(TARGETS ... ${PMC_RUNTIME_DEPENDENCY_SET} ...)   on every target that loads DLLs
#   pmc_install_runtime_dependencies(COMPONENT)              once, after those
set(PMC_RUNTIME_DEPENDENCY_SET "")
if(WIN32)
  set(PMC_RUNTIME_DEPENDENCY_SET RUNTIME_DEPENDENCY_SET pmc_runtime)
endif()

function(pmc_install_runtime_dependencies component)
  if(NOT WIN32)
    return()
  endif()
  set(names "")
  set(directories "")
  # The compiler's runtime DLLs: gcc names the file it would link, or answers the bare name when
  # it has none (MSVC's runtime is the system's redistributable, not installed here).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        get_filename_component(directory "${path}" DIRECTORY)
        list(APPEND directories "${directory}")
        list(APPEND names "${dll}")
      endif()
    endforeach()
  endif()
  # pugixml's DLL, where its package has it: pugixml::pugixml is the shared library itself, or an
  # interface over pugixml::shared.
  foreach(target pugixml::shared pugixml::pugixml)
    if(TARGET ${target})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        get_target_property(dll ${target} LOCATION)
        get_filename_component(directory "${dll}" DIRECTORY)
        get_filename_component(name "${dll}" NAME)
        list(APPEND directories "${directory}")
        list(APPEND names "${name}")
        break()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES directories)
  # Only the names above, as whole names; every other DLL (the system's, the project's own
  # targets, installed as such) is left out before CMake looks for it.
  set(include_regexes "")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "([.+])" "\\\\\\1" name "${name}")
    list(APPEND include_regexes "^${name}$")
  endforeach()
  # Built elsewhere (mingw-w64 on Linux), the import tables are read with the toolchain's
  # objdump: CMake would take the build machine's own format.
  if(CMAKE_CROSSCOMPILING AND CMAKE_OBJDUMP)
    install(CODE "set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")" COMPONENT ${component})
  endif()
  install(RUNTIME_DEPENDENCY_SET pmc_runtime COMPONENT ${component}
    DESTINATION ${CMAKE_INSTALL_BINDIR}
    DIRECTORIES ${directories}
    PRE_INCLUDE_REGEXES ${include_regexes}
    PRE_EXCLUDE_REGEXES ".*")
endfunction()
