// The psychometric function in the midpoint-width parameterisation of
// Alcala-Quintana and Garcia-Perez (2004) and Schuett et al. (2016):
//
//   S(x; m, w) = F(z),  z = q(1/2) + (q(0.95) - q(0.05)) (x - m) / w,
//
// F the sigmoid and q its quantile function, so that S(m) = 1/2 and S rises
// from 0.05 to 0.95 over w.  The line z = a + b x has slope
// b = (q(0.95) - q(0.05)) / w.  P = guess + (1 - guess - lapse) S and its
// complement lapse + (1 - guess - lapse) (1 - S), each from the sigmoid's own
// accurate tail.  Exact to rounding.
#ifndef TARNWICK_BAYES_PSYCHOMETRIC_H
#define TARNWICK_BAYES_PSYCHOMETRIC_H

#include "distributions/sigmoid.h"

namespace tarnwick {

struct SigmoidScale {
  double half;  // q(1/2)
  double span;  // q(0.95) - q(0.05)
};

SigmoidScale sigmoid_scale(Sigmoid sigmoid);

struct Proportion {
  double positive;  // P
  double negative;  // 1 - P
};

// P at x (on the sigmoid's scale) for midpoint m and width w.
Proportion proportion_at(Sigmoid sigmoid, const SigmoidScale& scale, double x, double m,
                         double w, double guess, double lapse);

// The x (on the sigmoid's scale) where P reaches the criterion; NaN where
// the criterion is not strictly between guess and 1 - lapse.
double threshold_at(Sigmoid sigmoid, const SigmoidScale& scale, double criterion, double m,
                    double w, double guess, double lapse);

}  // namespace tarnwick

#endif
