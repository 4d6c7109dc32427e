# Tests of the maximum-likelihood fitting core: the sigmoids, the chi-squared
# tail, the counter-based generator and the fit itself against reference
# values from R kept in reference/.
foreach(name ml_sigmoid_test ml_chi_squared_test ml_philox_test ml_fit_test ml_bootstrap_test)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE tarnwick_lib GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TARNWICK_ML_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/reference")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endforeach()

# The method through the program.
add_executable(ml_program_test ml_program_test.cpp)
target_link_libraries(ml_program_test PRIVATE program_runner GTest::gtest_main)
target_compile_definitions(ml_program_test PRIVATE
  TARNWICK_ML_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/reference"
  TARNWICK_SOURCE="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(ml_program_test DISCOVERY_TIMEOUT 30)
