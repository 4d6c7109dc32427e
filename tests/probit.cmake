# Tests of the probit estimation core and of the fit report.
foreach(name normal_test probit_regression_test probit_fit_test degenerate_check_test)
  tarnwick_add_test(${name} LABELS unit)
endforeach()
tarnwick_add_test(fit_report_test LABELS program)
# The plot range of falling functions over levels in falling order.
tarnwick_add_test(curve_range_test LABELS program)
# The tables of methods and sigmoids against the usage text and the manual.
tarnwick_add_test(method_table_test LABELS unit)
