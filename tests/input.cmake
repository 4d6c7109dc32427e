# Tests of the reading of the input (rank 6): the reader of tables of
# conditions (CSV), in process; the strict reader at the boundaries of its
# words and of the header line, and the checks of the data sets, through the
# program.
tarnwick_add_test(table_reader_test LABELS unit)
# The table reader's corners: the separator, keys of several condition
# columns, defaults against named columns.
tarnwick_add_test(table_corners_test LABELS unit)
tarnwick_add_test(reader_tokens_test LABELS program)
tarnwick_add_test(input_checks_test LABELS program)
