# The parallel loop and its team of threads, on which every threaded step
# of the program runs.
tarnwick_add_test(parallel_for_test LABELS unit threads)
