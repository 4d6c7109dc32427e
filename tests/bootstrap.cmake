# Tests of the generators and the bootstraps (rank 3): the seeded uniform
# generator, Philox against known answers, the binomial variates, the classic
# bootstrap serial and on threads, its rules, the maximum-likelihood
# bootstrap.
tarnwick_add_test(uniform_random_test LABELS unit)
tarnwick_add_test(philox_test LABELS unit)
tarnwick_add_test(binomial_test LABELS unit)
tarnwick_add_test(exact_binomial_test LABELS unit)
tarnwick_add_test(exact_binomial_distribution_test LABELS slow)
# The same where it draws by rejection, sharp enough for a distortion of
# 1e-3: its distribution function and the masses of its regions.
tarnwick_add_test(exact_binomial_fit_test LABELS slow)
tarnwick_add_test(bootstrap_test LABELS unit threads)
tarnwick_add_test(parallel_bootstrap_test LABELS unit threads)
# Many short parallel bootstraps, each under a time limit: a lost wake-up
# hangs.
tarnwick_add_test(wakeup_stress_test LABELS slow)
# The refit's acceptance and each set's criterion in the classic bootstrap.
tarnwick_add_test(classic_bootstrap_rules_test LABELS program)
tarnwick_add_test(ml_bootstrap_test LABELS unit threads)
