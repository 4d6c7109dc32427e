# The files the program writes, through the built program: the results
# document and the plot-data files against links, devices, FIFOs, the data
# files, signals and resource limits; and two runs at once in one directory.
tarnwick_add_test(output_files_test LABELS program)
# Their failure paths, with and without unnamed temporary files, and the
# names of descriptors.
tarnwick_add_test(output_file_failures_test LABELS program)
tarnwick_add_test(concurrent_runs_test LABELS program slow)
# The document and the files written in pieces, in-process.
tarnwick_add_test(document_stream_test LABELS unit threads)
