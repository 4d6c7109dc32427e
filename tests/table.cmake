# The reader of tables of conditions (CSV), in process.
tarnwick_add_test(table_reader_test LABELS unit)
# Its corners: the separator, keys of several condition columns, defaults
# against named columns.
tarnwick_add_test(table_corners_test LABELS unit)

# Tables of conditions through the program.
tarnwick_add_test(table_run_test LABELS program)
