// The standard normal density and distribution function in single
// precision, bounded: arguments beyond +-5 standard deviations are treated
// as +-5.
//
// Accuracy (established by the tests against std::erfc and std::exp):
// normal_cdf within 1e-6 absolute of the exact distribution function over
// [-5, 5] (measured 9.8e-8), across the switch of erfc table included;
// normal_density within 2e-7 relative of the exact density (its constant
// 0.3989423241103187 = 1/2.506628 lies 1.1e-7 above 1/sqrt(2 pi)).
//
// Each function comes in two forms giving the same floats: the reference,
// evaluated as its rounding rules state in long double, and the fast one
// that the program uses.
#ifndef TARNWICK_PROBIT_NORMAL_H
#define TARNWICK_PROBIT_NORMAL_H

namespace tarnwick {

// Density of the standard normal distribution at x, |x| clamped to 5:
// exp(-x*x/2) times 0.3989423241103187, the product rounded once.
float normal_density(float x);
float normal_density_reference(float x);

// Standard normal distribution function at x, x clamped to [-5, 5]:
// 0.5 erfc(-x/sqrt 2) below 0, 1 - 0.5 erfc(x/sqrt 2) from 0 on, with the
// argument of erfc_approx rounded to float.
float normal_cdf(float x);
float normal_cdf_reference(float x);

// normal_cdf of each of count values and, when density is given,
// normal_density of each: the same floats, faster.
void normal_cdf_many(int count, const float* x, float* result, float* density = nullptr);

}  // namespace tarnwick

#endif
