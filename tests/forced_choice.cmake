# The check for forced-choice data analysed without a guess rate, on fixture
# data sets of known design (fixtures/forced_choice/) and the examples.
tarnwick_add_test(forced_choice_check_test LABELS unit)
# Its decisions on synthetic sets at each rule's boundary.
tarnwick_add_test(forced_choice_decisions_test LABELS unit)
