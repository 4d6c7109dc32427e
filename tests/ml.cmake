# Tests of the maximum-likelihood fitting core: the sigmoids, the chi-squared
# tail, the counter-based generator and the fit itself against reference
# values from R kept in reference/; and the method through the program.
foreach(name sigmoid_test chi_squared_test philox_test brent_minimum_test ml_fit_test)
  tarnwick_add_test(${name} LABELS unit)
endforeach()
tarnwick_add_test(ml_refit_test LABELS unit)
tarnwick_add_test(ml_bootstrap_test LABELS unit threads)
tarnwick_add_test(ml_method_test LABELS program threads)
# The method's decisions at their boundaries, through the program.
tarnwick_add_test(ml_method_decisions_test LABELS program)
