# Tests of the fits (rank 2).
#
# The maximum-likelihood fit against reference values from R kept in
# reference/, its causes of failure, and the bootstrap's refit against the
# full fit.
tarnwick_add_test(ml_fit_test LABELS unit)
tarnwick_add_test(ml_refit_test LABELS unit)
# The fits at the edges of the start line: equal proportions at a fixed
# lapse rate, a saturated level far from the graded ones.
tarnwick_add_test(ml_edge_fits_test LABELS unit)
# The bias-reduced fit against reference/ml_bias_reduction.R's values from
# brglm2.
tarnwick_add_test(ml_bias_reduction_test LABELS unit)
# The joint fit of conditions and the tests that they differ, against
# reference/ml_joint_tests.R's nested glm fits.
tarnwick_add_test(ml_joint_test LABELS unit threads)
# The model choices (lapse bounds, a fitted guess rate, equal asymptotes,
# falling functions) against reference/ml_model_choices.R's values from R.
tarnwick_add_test(ml_model_choices_test LABELS unit)

# The Bayesian fit: the pieces of its engine (the log rising factorial and
# its table, the priors, the grid against the direct log posterior, the
# marginals, the convolution), the fit against the brute-force reference
# values of reference/bayes_reference.py and the published values, its
# statuses and cautions, its threads, and its convergence when the grid is
# doubled.
tarnwick_add_test(bayes_engine_test LABELS unit)
tarnwick_add_test(bayes_fit_test LABELS unit threads)
tarnwick_add_test(bayes_convergence_test LABELS slow)
# The posterior predictive distributions of the levels and the joint
# posterior of midpoint and width, against plain sums over the grid and a
# direct quadrature.
tarnwick_add_test(bayes_predictive_test LABELS unit threads)
# The fit against a brute force over the same model computed in the test
# (support/bayes_brute_force.h), at tolerances set by the engine's own grid;
# the fitted curve's range and its pointwise band against the brute force.
tarnwick_add_test(bayes_brute_force_test LABELS unit)
# The Bayes factors of equal thresholds and widths against a brute-force
# quadrature of both models' evidences (reference/bayes_equality_reference.py).
tarnwick_add_test(bayes_equality_test LABELS unit)
# The joint posterior with shared parameters on its grid and a finer one.
tarnwick_add_test(bayes_shared_test LABELS unit)
# The model choices: a falling function against the mirrored rising one, a
# fixed width and dispersion against a quadrature of the midpoint, the
# rates' Beta priors.
tarnwick_add_test(bayes_model_choices_test LABELS unit)
tarnwick_add_test(curve_band_test LABELS unit)
# The Bayesian group of observers: the hierarchical model's grid against
# the same model integrated in closed form over mu.
tarnwick_add_test(observer_group_test LABELS unit)
