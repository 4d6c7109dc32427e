# Tests of the maximum-likelihood fitting core: the sigmoids, the chi-squared
# tail, the counter-based generator and the fit itself against reference
# values from R kept in reference/; and the method through the program.
foreach(name ml_sigmoid_test ml_chi_squared_test ml_philox_test ml_brent_test ml_fit_test)
  tarnwick_add_test(${name} LABELS unit)
endforeach()
tarnwick_add_test(ml_refit_test LABELS unit)
tarnwick_add_test(ml_bootstrap_test LABELS unit threads)
tarnwick_add_test(ml_program_test LABELS program threads)
# The method's decisions at their boundaries, through the program.
tarnwick_add_test(ml_decisions_test LABELS program)
# The fits at the edges of the start line: equal proportions at a fixed
# lapse rate, a saturated level far from the graded ones.
tarnwick_add_test(ml_edge_fits_test LABELS unit)
