// Binomial random variates: BTPE for n*p >= 30, inversion below.
//
// This is the classic method's generator and keeps its form to reproduce
// the classic stream to the bit: single precision throughout, and the
// final test of BTPE as published, adding all four Stirling terms (the
// correct test subtracts those of k + 1 and n - k + 1).  In single
// precision it loses the law for huge n and tiny p: 1 - p rounds to 1
// below p = 2.98e-8, and just above it to 1 - 2^-24.  The
// maximum-likelihood method does not inherit it: it draws from the
// double-precision law of bootstrap/exact_binomial.h.
#ifndef TARNWICK_BOOTSTRAP_BINOMIAL_H
#define TARNWICK_BOOTSTRAP_BINOMIAL_H

#include "bootstrap/uniform_random.h"

namespace tarnwick {

// Expected count n*p from which BTPE is used; below it, inversion.
constexpr float BTPE_FROM = 30.0f;

// Inversion restarts with a fresh uniform once it has passed this many
// successes; it uses the probabilities of 0 to INVERSION_LIMIT + 1.
constexpr int INVERSION_LIMIT = 110;
constexpr int INVERSION_TERMS = INVERSION_LIMIT + 2;

// Everything a draw needs that depends only on the proportion and the number
// of trials.  All reals are single precision.
struct BinomialSetup {
  float proportion;  // the proportion as given
  int n;
  float p, q;        // p = min(proportion, 1 - proportion), q = 1 - p
  float xnp;         // n*p: inversion below 30, BTPE from 30 on
  // Inversion: the probabilities f(0) = qn, f(ix) = f(ix - 1) (g/ix - r) of
  // 0 .. INVERSION_TERMS - 1 successes, computed once by the recurrence.
  float qn, r, g;
  float terms[INVERSION_TERMS];
  // BTPE.
  int m;
  float ffm, fm, xnpq, p1, xm, xl, xr, c, xll, xlr, p2, p3, p4;
};

// Fills *setup for proportion pp in [0, 1] and n >= 0 trials.
void binomial_setup(float pp, int n, BinomialSetup* setup);

// One variate in [0, n] from a prepared set-up, drawing its uniforms from
// the generator.  The set-up is only read, so draws of many levels can
// share their set-ups.
int binomial_draw(const BinomialSetup& setup, Drand48* uniform);

// The same drawing from a stream of the counter-based generator.
class PhiloxStream;
int binomial_draw(const BinomialSetup& setup, PhiloxStream* uniform);

}  // namespace tarnwick

#endif
