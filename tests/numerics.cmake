# Tests of the general numerics and of the distribution functions (rank 1):
# the minimisers (Brent's, the simplex method) on functions of known minima,
# the percentile summary, the selection of order statistics by a sample,
# the sigmoids and the chi-squared tail against long double and R, and the
# random-effects estimate and the t quantiles against R's metafor and qt.
tarnwick_add_test(brent_minimum_test LABELS unit)
tarnwick_add_test(nelder_mead_test LABELS unit)
tarnwick_add_test(percentile_test LABELS unit)
# The shortest interval of a given mass (highest-density intervals) against
# closed forms.
tarnwick_add_test(shortest_interval_test LABELS unit)
tarnwick_add_test(sampled_selection_test LABELS unit)
tarnwick_add_test(sigmoid_test LABELS unit)
tarnwick_add_test(chi_squared_test LABELS unit)
tarnwick_add_test(random_effects_test LABELS unit)
