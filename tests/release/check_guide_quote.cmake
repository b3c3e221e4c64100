# Fails unless the integration guide quotes the example host, line for line, in one C++ block:
# the host that the tests build and run is the one that readers copy.
#   cmake -DGUIDE=docs/integrating.md -DEXAMPLE=examples/host/minimal_host.cpp -P check_guide_quote.cmake
cmake_policy(VERSION 3.25)
file(READ "${GUIDE}" guide)
file(READ "${EXAMPLE}" example)
string(FIND "${guide}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${GUIDE} does not quote ${EXAMPLE} as it is; copy the file into its cpp block")
endif()
