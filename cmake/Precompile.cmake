# Precompiled headers for the test programs: GoogleTest and the standard headers nearly every test
# file takes in, parsed once per group of programs instead of once per file. Meant for cold builds
# (CI has no compiler cache); a compiler cache hits less with them, so they are off by default.
# The header list only adds includes: a test file still includes what it uses itself, and builds the
# same without them.
option(BVD_PRECOMPILE_HEADERS "Precompile GoogleTest and common standard headers for the tests" OFF)

set(BVD_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <chrono> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <string> <string_view> <thread> <variant> <vector>)

# bvd_precompile_for_tests(OWNER [USER...]): OWNER builds the headers, each USER (same compile flags)
# takes OWNER's copy.
function(bvd_precompile_for_tests owner)
  if(NOT BVD_PRECOMPILE_HEADERS)
    return()
  endif()
  target_precompile_headers(${owner} PRIVATE ${BVD_TEST_PCH_HEADERS})
  foreach(user ${ARGN})
    if(TARGET ${user})
      target_precompile_headers(${user} REUSE_FROM ${owner})
    endif()
  endforeach()
endfunction()
