# The command line and the data-set files, through the built program; the
# progress line of the bootstrap, on a pseudo-terminal; the results document
# of --json.
tarnwick_add_test(cli_test LABELS program threads)
tarnwick_add_test(progress_test LABELS unit LIBRARIES util)
tarnwick_add_test(results_document_test LABELS program)
tarnwick_add_test(input_checks_test LABELS program)

# The cautions on what the numbers are worth.
tarnwick_add_test(caution_test LABELS program)
# The options' values at and across their bounds, repeated and combined.
tarnwick_add_test(option_values_test LABELS program)
# The results document read back: its numbers, each set's own fields, a
# document that cannot be written in full.
tarnwick_add_test(document_values_test LABELS program)
# The strict reader at the boundaries of its words and of the header line.
tarnwick_add_test(reader_tokens_test LABELS program)

# The outputs quoted in README.md and readme.txt, each as the program prints
# it now; and the tool that checks and remakes them, on copies of the guides
# made stale.
add_test(NAME docs.quoted_outputs
         COMMAND ${PROJECT_SOURCE_DIR}/tools/quoted-outputs --check $<TARGET_FILE:tarnwick>)
add_test(NAME docs.quoted_outputs_tool
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/quoted_outputs_test.py $<TARGET_FILE:tarnwick>
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(docs.quoted_outputs docs.quoted_outputs_tool PROPERTIES LABELS program
                     TIMEOUT 120)
