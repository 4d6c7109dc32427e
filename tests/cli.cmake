# The command line and the data-set files, through the built program.
add_executable(cli_test ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp)
target_link_libraries(cli_test PRIVATE program_runner GTest::gtest_main)
gtest_discover_tests(cli_test)

# The progress line of the bootstrap, on a pseudo-terminal.
add_executable(progress_test ${CMAKE_CURRENT_LIST_DIR}/progress_test.cpp)
target_link_libraries(progress_test PRIVATE tarnwick_lib util GTest::gtest_main)
gtest_discover_tests(progress_test)

# The results document of --json.
add_executable(results_document_test ${CMAKE_CURRENT_LIST_DIR}/results_document_test.cpp)
target_link_libraries(results_document_test PRIVATE tarnwick_lib program_runner GTest::gtest_main)
target_compile_definitions(results_document_test PRIVATE
  TARNWICK_SOURCE="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(results_document_test)
