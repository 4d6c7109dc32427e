# Tests of the random generators, the percentile summary, the bootstrap and
# its report, and the agreement of the digits between builds.
tarnwick_add_test(uniform_random_test LABELS unit)
tarnwick_add_test(binomial_test LABELS unit)
tarnwick_add_test(exact_binomial_test LABELS unit)
tarnwick_add_test(exact_binomial_distribution_test LABELS slow)
tarnwick_add_test(percentile_test LABELS unit)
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
