# Registers one CTest test per GoogleTest suite of a test program, when CTest starts: each suite
# runs in a process of its own (`--gtest_filter=Suite.*`), its cases one after the other. Starting
# a sanitized test program costs about half a second of processor time, so a process per case
# would spend more on starting than on testing; suites still run side by side with `ctest -j`.
#
# Included by the CTest file of each test program's folder (see kvl_add_test); `properties` are
# the CTest properties each suite's test gets. The list of suites is read again only when the
# program is newer than the file that keeps it.
function(kvl_add_suite_tests executable program tests_file properties)
  if(NOT EXISTS "${executable}")
    file(WRITE "${tests_file}" "add_test([==[${program}.NOT_BUILT]==] [==[${executable}]==])\n")
    return()
  endif()
  if(EXISTS "${tests_file}" AND NOT "${executable}" IS_NEWER_THAN "${tests_file}")
    return()
  endif()
  execute_process(COMMAND "${executable}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                  TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      set(name "${program}.${suite}")
      string(APPEND content
             "add_test([==[${name}]==] [==[${executable}]==] [==[--gtest_filter=${suite}.*]==])\n")
      if(NOT properties STREQUAL "")
        string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${tests_file}" "${content}")
endfunction()
