# Tests of whole runs of the built program, as a user runs it: the command
# line and the data-set files; the threads of the running program, counted
# from outside; reliability against hostile input (pathological data sets
# and the inputs that fuzzing once found harmful, each run under a time
# limit); two runs at once in one directory; and the same digits from the
# program built with other compilers and build types.
tarnwick_add_test(cli_test LABELS program threads)
tarnwick_add_test(thread_count_test LABELS program)
tarnwick_add_test(reliability_test LABELS program)
target_include_directories(reliability_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
tarnwick_add_test(concurrent_runs_test LABELS program slow)

# The paths of the other builds' programs come in the list
# TARNWICK_OTHER_PROGRAMS.
set(TARNWICK_OTHER_PROGRAMS "" CACHE STRING
    "Paths of tarnwick programs from other builds whose output must match this build's")
if(TARNWICK_OTHER_PROGRAMS)
  string(REPLACE ";" "|" tarnwick_other_programs_joined "${TARNWICK_OTHER_PROGRAMS}")
  tarnwick_add_test(cross_build_test LABELS program)
  target_compile_definitions(cross_build_test PRIVATE
    TARNWICK_OTHER_PROGRAMS_JOINED="${tarnwick_other_programs_joined}")
endif()
