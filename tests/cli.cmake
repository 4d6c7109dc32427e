# The command line and the data-set files, through the built program; the
# progress line of the bootstrap, on a pseudo-terminal; the results document
# of --json.
tarnwick_add_test(cli_test LABELS program threads)
tarnwick_add_test(progress_test LABELS unit LIBRARIES util)
tarnwick_add_test(results_document_test LABELS program)
tarnwick_add_test(input_checks_test LABELS program)

# The cautions on what the numbers are worth.
tarnwick_add_test(caution_test LABELS program)
# Each rule of the cautions at its boundary, with its whole text.
tarnwick_add_test(caution_rules_test LABELS program)
# The options' values at and across their bounds, repeated and combined.
tarnwick_add_test(option_values_test LABELS program)
# The results document read back: its numbers, each set's own fields, a
# document that cannot be written in full.
tarnwick_add_test(document_values_test LABELS program)
# Its missing values as null and invalid UTF-8 replaced, in process and
# through the program.
tarnwick_add_test(document_nulls_test LABELS program)
# The strict reader at the boundaries of its words and of the header line.
tarnwick_add_test(reader_tokens_test LABELS program)
