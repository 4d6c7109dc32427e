# Tests of the output (rank 7).
#
# The progress line of the bootstrap, on a pseudo-terminal.
tarnwick_add_test(progress_test LABELS unit LIBRARIES util)
# The classic report against its golden files, for any count of replicates.
tarnwick_add_test(whole_report_test LABELS program threads)
# The plot range of falling functions over levels in falling order.
tarnwick_add_test(curve_range_test LABELS program)
# The results document of --json, and read back: its numbers, each set's own
# fields, a document that cannot be written in full.
tarnwick_add_test(results_document_test LABELS program)
tarnwick_add_test(document_values_test LABELS program)
# Its missing values as null and invalid UTF-8 replaced, in process and
# through the program.
tarnwick_add_test(document_nulls_test LABELS program)
# The document and the files written in pieces, in-process.
tarnwick_add_test(document_stream_test LABELS unit threads)
# The files the program writes, through the built program: the results
# document and the plot-data files against links, devices, FIFOs, the data
# files, signals and resource limits.
tarnwick_add_test(output_files_test LABELS program)
# Their failure paths, with and without unnamed temporary files, and the
# names of descriptors.
tarnwick_add_test(output_file_failures_test LABELS program)
