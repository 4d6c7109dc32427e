// The complementary error function of the normal distribution function, in
// single precision for 0 <= z <= 5/sqrt(2) (about 3.54): W. J. Cody (1969),
// "Rational Chebyshev approximations for the error function", Math. Comp.
// 23, 631-637, with the coefficients shortened to single precision.
//
// Accuracy: within 5e-7 relative of the exact erfc over the whole range
// (the tests compare it with std::erfc).  As arithmetic, erfc_approx gives
// the same float as erfc_approx_reference (the tests compare the two over
// every 997th float of the range and every float near the switch of table).
#ifndef TARNWICK_PROBIT_ERFC_H
#define TARNWICK_PROBIT_ERFC_H

namespace tarnwick {

// Below this argument erfc is formed as 1 - erf from the small-range table.
constexpr float SMALL_RANGE_LIMIT = 0.46875f;

// The reference: the rational approximations with the rounding that
// defines them, every expression evaluated in long double and rounded once
// to float.
float erfc_approx_reference(float z);

// The same floats, in double arithmetic wherever that provably rounds
// alike; the reference decides the rare arguments where it might not.
float erfc_approx(float z);

// Arguments of the upper range that are evaluated together, so that their
// chains of partial sums overlap in the processor (in vectors of four where
// the processor has them: a multiple of four).
constexpr int ERFC_LANES = 8;

// erfc_approx of ERFC_LANES arguments z[j] >= SMALL_RANGE_LIMIT, with the
// exponential exp(-z*z) in double of each, which the density reuses.
void erfc_approx_upper_lanes(const float* z, float* result, double* exponential);

// erfc_approx of ERFC_LANES arguments z[j] < SMALL_RANGE_LIMIT.
void erfc_approx_lower_lanes(const float* z, float* result);

// The same of four arguments, for a batch's last arguments that do not
// fill ERFC_LANES.
void erfc_approx_upper_four(const float* z, float* result, double* exponential);

}  // namespace tarnwick

#endif
