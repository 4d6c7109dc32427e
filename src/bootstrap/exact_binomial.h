// Binomial variates in double precision for the maximum-likelihood
// bootstrap: any n from 0 to 2^31 - 1 and any p in [0, 1], drawn from the
// uniforms of a Philox stream.
//
// With p' = min(p, 1 - p) (a draw for p > 1/2 is n minus a draw for 1 - p):
// - n p' >= 30: algorithm BTPE of V. Kachitvichyanukul and B. W. Schmeiser
//   (1988), "Binomial random variate generation", Communications of the ACM
//   31, 216-222, with the final acceptance test corrected (see
//   exact_binomial_log_ratio);
// - below: inversion from 0 upward, q^n computed as exp(n log1p(-p')) so
//   that it keeps its mass for huge n and tiny p'.
//
// The law is exact up to the rounding of double precision: the inversion
// probabilities carry relative errors of some 1e-15, and BTPE's final test
// has log f(k)/f(m) to within 1e-11 at n = 2^31 - 1 (some 1e-12 of its
// size), which moves the chance of acceptance by as little.  The classic method keeps its
// own single-precision generator (bootstrap/binomial.h) to reproduce its
// stream; this law does not inherit that generator's form.
#ifndef TARNWICK_BOOTSTRAP_EXACT_BINOMIAL_H
#define TARNWICK_BOOTSTRAP_EXACT_BINOMIAL_H

#include "bootstrap/philox.h"

namespace tarnwick {

// Expected count n p' from which BTPE is used; below it, inversion.
constexpr double EXACT_BINOMIAL_BTPE_FROM = 30.0;

// The inversion searches 0 .. EXACT_BINOMIAL_SEARCH_LIMIT and starts again
// with a fresh uniform beyond it.  With n p' < 30 the mass beyond 110 is
// below exp(-30) (30 e / 111)^111 < 1e-27 (Chernoff's bound), far below the
// 2^-53 steps of the uniforms, so the restart leaves the law as it is; it
// only catches the rounding of the sum of the probabilities.
constexpr int EXACT_BINOMIAL_SEARCH_LIMIT = 110;

// Everything a draw needs that depends only on n and p.
struct ExactBinomial {
  int n = 0;
  bool reflected = false;  // p > 1/2: the draw is n minus a draw for 1 - p
  double p = 0, q = 1;     // p = min(p, 1 - p) as given, q = 1 - p
  double np = 0;           // n p: inversion below 30, BTPE from 30 on
  double r = 0;            // p / q
  // Inversion: the probability q^n of 0 and the last count searched.
  double q_n = 1;
  int search_last = 0;
  // BTPE (step 0 of the published algorithm).
  int m = 0;
  double npq = 0, p1 = 0, xm = 0, xl = 0, xr = 0, c = 0, xll = 0, xlr = 0, p2 = 0, p3 = 0,
         p4 = 0;
};

// The set-up for n >= 0 trials and proportion p in [0, 1] (a p below 0 or
// NaN is taken as 0, one above 1 as 1; n below 0 as 0).
ExactBinomial exact_binomial(double p, int n);

// One variate in [0, n].  Its uniforms are the next ones of the stream:
// one per pass of the inversion, two (u then v) per pass of BTPE.  The law
// is only read, so many draws may share it.
int exact_binomial_draw(const ExactBinomial& law, PhiloxStream* uniform);

// log f(k) / f(m) for the binomial probabilities f of n trials at p < 1/2
// (q = 1 - p), by Stirling's series to the term 1/(1188 x^9), as BTPE's
// final test computes it:
//   (m + 1/2) log((m + 1) / (k + 1)) + (n - m + 1/2) log((n - m + 1) / (n - k + 1))
//   + (k - m) log((n - k + 1) p / ((k + 1) q))
//   + s(m + 1) + s(n - m + 1) - s(k + 1) - s(n - k + 1),
// s(x) = 1/(12 x) - 1/(360 x^3) + ..., the error of Stirling's formula for
// log Gamma(x).  The published algorithm adds all four s terms; those of
// k + 1 and n - k + 1 belong to the denominator f(k) and are subtracted.
double exact_binomial_log_ratio(int n, double p, double q, int m, int k);

}  // namespace tarnwick

#endif
