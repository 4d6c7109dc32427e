// Standard normal density, distribution function and its inverse (the probit),
// in single precision and bounded: arguments beyond +-5 standard deviations are
// treated as +-5, and proportions are held at least 1.19e-7 from 0 and 1, so
// that observed proportions of 0 and 1 have finite probits.
#ifndef TARNWICK_PROBIT_NORMAL_H
#define TARNWICK_PROBIT_NORMAL_H

// Density of the standard normal distribution at x, |x| clamped to 5.
float normal_density(float x);

// Standard normal distribution function at x, x clamped to [-5, 5].
float normal_cdf(float x);

// normal_cdf of each of count values, the same floats faster.
void normal_cdf_many(int count, const float* x, float* result, float* density = nullptr);

// Complementary error function for 0 <= z <= 5/sqrt(2).
float erfc_approx(float z);

// erfc_approx evaluated throughout in long double, as its rounding rules
// state; erfc_approx gives the same float faster.
float erfc_extended(float z);

// Probit of p: the x with normal_cdf(x) = p, p clamped to
// [1.19e-7, 1 - 1.19e-7].
float inverse_normal(float p);

#endif
