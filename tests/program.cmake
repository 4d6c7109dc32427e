# Tests of the command line and the run (rank 8): the options' values at and
# across their bounds, repeated and combined; tables of conditions through
# the program, their sets and pairs on threads (so also under
# ThreadSanitizer).
tarnwick_add_test(option_values_test LABELS program)
tarnwick_add_test(table_run_test LABELS program threads)
# Tables as experiments are run: observers, the order of conditions, a
# condition without an estimate, rows selected, threshold ratios.
tarnwick_add_test(table_experiment_test LABELS program)
# The groups of observers: each comparison across the observers, by either
# method, the observers left out, none for the classic method, on threads.
tarnwick_add_test(observer_group_run_test LABELS program threads)
# The in-process run of the Python and R packages: the program's document,
# no file written, a caller's request to stop.
tarnwick_add_test(in_process_test LABELS program threads)
# The in-process run in a host whose locale has a decimal comma.
tarnwick_add_test(in_process_locale_test LABELS program)
# In-process runs called from several threads at once.
tarnwick_add_test(in_process_threads_test LABELS program threads)
# The in-process run in a host whose floating-point environment is not the default.
tarnwick_add_test(in_process_fenv_test LABELS program)
