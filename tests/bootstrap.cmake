# Tests of the random generators, the percentile summary, the bootstrap and
# its report, and the agreement of the digits between builds.
tarnwick_add_test(uniform_random_test LABELS unit)
tarnwick_add_test(binomial_test LABELS unit)
tarnwick_add_test(exact_binomial_test LABELS unit)
tarnwick_add_test(exact_binomial_distribution_test LABELS slow)
tarnwick_add_test(exact_binomial_fit_test LABELS slow)
tarnwick_add_test(percentile_test LABELS unit)
tarnwick_add_test(sampled_selection_test LABELS unit)
tarnwick_add_test(bootstrap_test LABELS unit threads)
tarnwick_add_test(parallel_bootstrap_test LABELS unit threads)
tarnwick_add_test(whole_report_test LABELS program threads)

# The same digits from the program built with other compilers and build
# types, whose paths come in the list TARNWICK_OTHER_PROGRAMS.
set(TARNWICK_OTHER_PROGRAMS "" CACHE STRING
    "Paths of tarnwick programs from other builds whose output must match this build's")
if(TARNWICK_OTHER_PROGRAMS)
  string(REPLACE ";" "|" tarnwick_other_programs_joined "${TARNWICK_OTHER_PROGRAMS}")
  tarnwick_add_test(cross_build_test LABELS program)
  target_compile_definitions(cross_build_test PRIVATE
    TARNWICK_OTHER_PROGRAMS_JOINED="${tarnwick_other_programs_joined}")
endif()
# The threads of the running program, counted from outside.
tarnwick_add_test(thread_count_test LABELS program)
# Many short parallel bootstraps, each under a time limit: a lost wake-up
# hangs.
tarnwick_add_test(wakeup_stress_test LABELS slow)
# The refit's acceptance and each set's criterion in the classic bootstrap.
tarnwick_add_test(classic_bootstrap_rules_test LABELS program)
