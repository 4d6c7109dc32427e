# Tests of the random generators, the percentile summary, the bootstrap and
# its report, and the agreement of the digits between builds.

add_executable(uniform_random_test uniform_random_test.cpp)
target_link_libraries(uniform_random_test PRIVATE tarnwick_lib GTest::gtest_main)
gtest_discover_tests(uniform_random_test)

add_executable(binomial_test binomial_test.cpp)
target_link_libraries(binomial_test PRIVATE tarnwick_lib GTest::gtest_main)
gtest_discover_tests(binomial_test)

add_executable(percentile_test percentile_test.cpp)
target_link_libraries(percentile_test PRIVATE tarnwick_lib GTest::gtest_main)
gtest_discover_tests(percentile_test)

add_executable(bootstrap_test bootstrap_test.cpp)
target_link_libraries(bootstrap_test PRIVATE tarnwick_lib GTest::gtest_main program_runner)
gtest_discover_tests(bootstrap_test)

add_executable(parallel_bootstrap_test parallel_bootstrap_test.cpp)
target_link_libraries(parallel_bootstrap_test PRIVATE tarnwick_lib GTest::gtest_main program_runner)
gtest_discover_tests(parallel_bootstrap_test)

add_executable(whole_report_test whole_report_test.cpp)
target_link_libraries(whole_report_test PRIVATE tarnwick_lib GTest::gtest_main program_runner)
gtest_discover_tests(whole_report_test)

# The same digits from the program built with other compilers and build
# types, whose paths come in the list TARNWICK_OTHER_PROGRAMS.
set(TARNWICK_OTHER_PROGRAMS "" CACHE STRING
    "Paths of tarnwick programs from other builds whose output must match this build's")
if(TARNWICK_OTHER_PROGRAMS)
  string(REPLACE ";" "|" tarnwick_other_programs_joined "${TARNWICK_OTHER_PROGRAMS}")
  add_executable(cross_build_test cross_build_test.cpp)
  target_link_libraries(cross_build_test PRIVATE GTest::gtest_main program_runner)
  target_compile_definitions(cross_build_test PRIVATE
    TARNWICK_OTHER_PROGRAMS_JOINED="${tarnwick_other_programs_joined}")
  gtest_discover_tests(cross_build_test)
endif()
