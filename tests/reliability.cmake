# Reliability against hostile input: pathological data sets and the inputs
# that fuzzing once found harmful, each run by the built program under a
# time limit.
add_executable(reliability_test reliability_test.cpp)
target_include_directories(reliability_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
target_link_libraries(reliability_test PRIVATE GTest::gtest_main program_runner)
gtest_discover_tests(reliability_test)
