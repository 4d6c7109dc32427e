# Reliability against hostile input: pathological data sets and the inputs
# that fuzzing once found harmful, each run by the built program under a
# time limit.
tarnwick_add_test(reliability_test LABELS program)
target_include_directories(reliability_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
