# The parallel loop and its team of threads, on which every threaded step
# of the program runs, and the loop whose results are taken in order (a
# table's fits and pairs).
tarnwick_add_test(parallel_for_test LABELS unit threads)
tarnwick_add_test(ordered_loop_test LABELS unit threads)
