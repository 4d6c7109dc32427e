// The sigmoids F that the maximum-likelihood fit is compiled for, each as a
// struct of static functions, and the dispatch from the model's Sigmoid to
// the fit compiled for its struct.
//
// A kind gives, in double precision:
//   id                   the Sigmoid it stands for
//   values(z)            F(z), 1 - F(z) and the density F'(z), each to full
//                        relative accuracy (distributions/sigmoid.h)
//   density_slope(z, v)  dF'/dz at z, given v = values(z), for the observed
//                        information of the Newton iteration
//   quantile(p)          F^-1(p), for the thresholds and the starting lines
//   density(z)           F'(z) alone, to the accuracy that the starting line's
//                        weights need (a few ulps suffice)
// Adding a sigmoid to the fit is adding its struct here and naming it in
// MlSigmoidKinds.
#ifndef TARNWICK_ML_SIGMOID_KINDS_H
#define TARNWICK_ML_SIGMOID_KINDS_H

#include <cmath>

#include "distributions/sigmoid.h"

namespace tarnwick {

// The standard normal distribution function: F'' = -z F'.
struct Probit {
  static constexpr Sigmoid id = Sigmoid::probit;
  static SigmoidValues values(double z) { return probit_values(z); }
  static void block_values(const double* z, std::size_t m, double* cdf, double* upper,
                           double* density) {
    probit_values_block(z, m, cdf, upper, density);
  }
  static double density_slope(double z, const SigmoidValues& v) { return -z * v.density; }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::probit, p); }
  static double density(double z) { return 0.3989422804014327 * std::exp(-0.5 * z * z); }
};

// The logistic function: F'' = F' (1 - 2F) = F' ((1 - F) - F).
struct Logit {
  static constexpr Sigmoid id = Sigmoid::logit;
  static SigmoidValues values(double z) { return logit_values(z); }
  static double density_slope(double, const SigmoidValues& v) {
    return v.density * (v.upper - v.cdf);
  }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::logit, p); }
  static double density(double z) { return logit_values(z).density; }
};

// The Gumbel form F = 1 - exp(-e^z): F'' = F' (1 - e^z).
struct Gumbel {
  static constexpr Sigmoid id = Sigmoid::gumbel;
  static SigmoidValues values(double z) { return gumbel_values(z); }
  static double density_slope(double z, const SigmoidValues& v) {
    return v.density * -std::expm1(z);
  }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::gumbel, p); }
  static double density(double z) { return gumbel_values(z).density; }
};

// Its mirror image F = exp(-e^-z): F'' = F' (e^-z - 1).
struct ReverseGumbel {
  static constexpr Sigmoid id = Sigmoid::reverse_gumbel;
  static SigmoidValues values(double z) { return reverse_gumbel_values(z); }
  static double density_slope(double z, const SigmoidValues& v) {
    return v.density * std::expm1(-z);
  }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::reverse_gumbel, p); }
  static double density(double z) { return reverse_gumbel_values(z).density; }
};

// The Cauchy distribution function: F'' = -2 z F' / (1 + z^2).
struct Cauchy {
  static constexpr Sigmoid id = Sigmoid::cauchy;
  static SigmoidValues values(double z) { return cauchy_values(z); }
  static double density_slope(double z, const SigmoidValues& v) {
    return -2.0 * z * v.density / (1.0 + z * z);
  }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::cauchy, p); }
  static double density(double z) { return cauchy_values(z).density; }
};

template <class... Kinds>
struct MlKindList {};

// Every sigmoid the fit is compiled for.
using MlSigmoidKinds = MlKindList<Probit, Logit, Gumbel, ReverseGumbel, Cauchy>;

// Whether a kind of the list stands for sigmoid.
template <class... Kinds>
constexpr bool ml_has_kind(Sigmoid sigmoid, MlKindList<Kinds...>) {
  return ((sigmoid == Kinds::id) || ...);
}

// Calls call.template operator()<Kind>() for the kind whose id is sigmoid
// (the last kind of the list when none of the others stands for it: the
// caller checks ml_has_kind first).
template <class Call, class First, class... Rest>
decltype(auto) ml_dispatch_kind(Sigmoid sigmoid, Call&& call, MlKindList<First, Rest...>) {
  if constexpr (sizeof...(Rest) > 0) {
    if (sigmoid != First::id) return ml_dispatch_kind(sigmoid, call, MlKindList<Rest...>{});
  }
  return call.template operator()<First>();
}

}  // namespace tarnwick

#endif
