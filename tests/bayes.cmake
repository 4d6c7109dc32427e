# Tests of the Bayesian method's engine: the added sigmoids against long
# double, the pieces of the engine (the log rising factorial and its table,
# the priors, the grid against the direct log posterior, the marginals, the
# convolution, the simplex method), the fit against the brute-force
# reference values of reference/bayes_reference.py and the published
# values, its statuses and cautions, its threads, and its convergence when
# the grid is doubled.
tarnwick_add_test(bayes_sigmoid_test LABELS unit)
tarnwick_add_test(bayes_engine_test LABELS unit)
tarnwick_add_test(bayes_fit_test LABELS unit threads)
tarnwick_add_test(bayes_convergence_test LABELS slow)
# The fit against a brute force over the same model computed in the test
# (support/bayes_brute_force.h), at tolerances set by the engine's own grid.
tarnwick_add_test(bayes_brute_force_test LABELS unit)
# The fitted curve's range and its pointwise band, against the brute force.
tarnwick_add_test(curve_band_test LABELS unit)

# The method through the program.
tarnwick_add_test(bayes_program_test LABELS program)
