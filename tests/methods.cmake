# Tests of the methods (rank 4).
#
# The checks of a data set before its fit: a degenerate fit, and
# forced-choice data analysed without a guess rate, on fixture data sets of
# known design (fixtures/forced_choice/) and the examples.
tarnwick_add_test(degenerate_check_test LABELS unit)
tarnwick_add_test(forced_choice_check_test LABELS unit)
# The trend of the proportions that cautions on data against the model's
# direction, against R's prop.trend.test.
tarnwick_add_test(direction_check_test LABELS unit)
# The forced-choice check's decisions on synthetic sets at each rule's
# boundary.
tarnwick_add_test(forced_choice_decisions_test LABELS unit)
# The classic method's fit report.
tarnwick_add_test(fit_report_test LABELS program)
# The maximum-likelihood method through the program, and its decisions at
# their boundaries.
tarnwick_add_test(ml_method_test LABELS program threads)
tarnwick_add_test(ml_method_decisions_test LABELS program)
# The maximum-likelihood and Bayesian methods on levels as written (in
# double precision, against R on levels that no float holds) and on more
# levels than the classic method's storage.
tarnwick_add_test(full_precision_test LABELS program)
# A table of 20000 single trials of each of two conditions, each at a level
# of its own, by both methods (some 20 seconds).
tarnwick_add_test(many_levels_test LABELS program slow)
# Intervals at the levels of the user's choice: BCa against R's glm and
# boot (reference/bca_reference.R), and through the program.
tarnwick_add_test(chosen_intervals_test LABELS program threads)
# Thresholds at several criteria and the slopes at them: against R's glm
# (reference/ml_criteria_slopes.R) and against runs at each criterion alone.
tarnwick_add_test(criteria_slopes_test LABELS program)
# --shared and --test-equal: the joint models of whole runs against R.
tarnwick_add_test(joint_run_test LABELS program threads)
# The Bayesian method through the program.
tarnwick_add_test(bayes_method_test LABELS program)
# The cautions on what the numbers are worth.
tarnwick_add_test(caution_test LABELS program)
# Each rule of the cautions at its boundary, with its whole text.
tarnwick_add_test(caution_rules_test LABELS program)
# The tables of methods and sigmoids against the usage text and the manual.
tarnwick_add_test(method_table_test LABELS unit)
