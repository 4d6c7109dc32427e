// Whether the data run against the direction of the model: proportions
// that fall with the level under a rising model, or rise under a falling
// one (--falling).  A method whose model has one direction (the Bayesian
// method's sigmoid of positive width) fits such data with a function that
// cannot follow them, so it cautions rather than turning the function round
// unasked.
//
// The trend of the proportions is the Cochran-Armitage test's statistic
// (P. Armitage, 1955, "Tests for linear trends in proportions and
// frequencies", Biometrics 11, 375-386), with the levels (on the sigmoid's
// scale) as the scores:
//
//   Z = sum y_i (x_i - xbar) / sqrt(pbar (1 - pbar) sum n_i (x_i - xbar)^2),
//
// xbar = sum n_i x_i / N and pbar = sum y_i / N; Z^2 is the statistic of
// R's prop.trend.test.  The data run against the model where |Z| exceeds
// DIRECTION_Z with the wrong sign: at 3 a set with no trend does so with a
// probability of 0.13 %, and any set whose proportions span the function in
// the other direction does (the 2AFC example has Z = 8.4).
#ifndef TARNWICK_METHODS_DIRECTION_CHECK_H
#define TARNWICK_METHODS_DIRECTION_CHECK_H

#include <span>

namespace tarnwick {

constexpr double DIRECTION_Z = 3.0;

// Z of the levels (as given, on the scale the model is fitted on), trials
// and positives; NaN where every response is alike, or every level the
// same.
double trend_z(std::span<const double> levels, std::span<const int> trials,
               std::span<const int> positives);

}  // namespace tarnwick

#endif
