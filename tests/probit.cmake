# Tests of the classic probit arithmetic (rank 1): the normal functions,
# the weighted regression and the fit, and the fast forms of the arithmetic
# against their reference forms.
tarnwick_add_test(normal_test LABELS unit)
tarnwick_add_test(probit_regression_test LABELS unit)
tarnwick_add_test(probit_fit_test LABELS unit)
tarnwick_add_test(exact_arithmetic_test LABELS unit)
