// The probit: the inverse of the standard normal distribution function, in
// single precision, by algorithm AS 70: R. E. Odeh and J. O. Evans (1974),
// "The percentage points of the normal distribution", Applied Statistics 23,
// 96-97.
//
// Accuracy: AS 70 is accurate to 1.5e-8; with y and the result rounded to
// float, the probit lies within 6.5e-7 of the exact one for proportions in
// [1e-5, 1 - 1e-5] (the tests compare it with a Newton solution on
// std::erfc).
#ifndef TARNWICK_PROBIT_INVERSE_NORMAL_H
#define TARNWICK_PROBIT_INVERSE_NORMAL_H

namespace tarnwick {

// Proportions are held at least this far from 0 and 1 (a double-precision
// value), so that observed proportions of 0 and 1 have finite probits.
constexpr double PROPORTION_BOUND = 1.19e-7;

// The probit of p, the x with normal_cdf(x) = p, for p clamped to
// [PROPORTION_BOUND, 1 - PROPORTION_BOUND]: inverse_normal(0) is about
// -5.17, and inverse_normal(0.5) is 0 exactly.
float inverse_normal(float p);

}  // namespace tarnwick

#endif
