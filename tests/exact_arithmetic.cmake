# The fast forms of the classic arithmetic against their reference forms.
tarnwick_add_test(exact_arithmetic_test LABELS unit)
