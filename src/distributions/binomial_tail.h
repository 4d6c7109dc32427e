// Tail probabilities of the binomial distribution, for the test of whether
// a level's count is consistent with a model's proportion.
#ifndef TARNWICK_DISTRIBUTIONS_BINOMIAL_TAIL_H
#define TARNWICK_DISTRIBUTIONS_BINOMIAL_TAIL_H

namespace tarnwick {

// P(Y >= y) for Y binomial with n >= 0 trials and probability p in [0, 1]:
// 1 for y <= 0, 0 for y > n.  The probabilities are summed from the one
// nearest the mode outwards, each from log-gamma functions, so the tail is
// accurate to some 1e-13 relative however small it is (down to underflow)
// and for any n; the sum stops when a term no longer changes it.
double binomial_upper_tail(int y, int n, double p);

}  // namespace tarnwick

#endif
