# The reader of tables of conditions (CSV), in process.
tarnwick_add_test(table_reader_test LABELS unit)

# Tables of conditions through the program.
tarnwick_add_test(table_run_test LABELS program)

# Tables as experiments are run: observers, the order of conditions, a
# condition without an estimate, rows selected, threshold ratios.
tarnwick_add_test(table_experiment_test LABELS program)
