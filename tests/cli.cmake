# The command line and the data-set files, through the built program.
add_executable(cli_test ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp)
target_link_libraries(cli_test PRIVATE program_runner GTest::gtest_main)
gtest_discover_tests(cli_test)

# The progress line of the bootstrap, on a pseudo-terminal.
add_executable(progress_test ${CMAKE_CURRENT_LIST_DIR}/progress_test.cpp)
target_link_libraries(progress_test PRIVATE tarnwick_lib util GTest::gtest_main)
gtest_discover_tests(progress_test)
