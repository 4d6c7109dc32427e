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
# The posterior predictive distributions of the levels and the joint
# posterior of midpoint and width, against plain sums over the grid and a
# direct quadrature.
tarnwick_add_test(bayes_predictive_test LABELS unit threads)

# The method through the program.
tarnwick_add_test(bayes_program_test LABELS program)
