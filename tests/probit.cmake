# Tests of the probit estimation core and of the fit report.
foreach(name normal_test probit_regression_test probit_fit_test degenerate_check_test
             fit_report_test)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE tarnwick_lib program_runner GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endforeach()
