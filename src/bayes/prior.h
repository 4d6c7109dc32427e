// The default priors of the Bayesian fit (Schuett, Harmeling, Macke and
// Wichmann, 2016, Vision Research 122, section 2.4), as logarithms of
// unnormalised densities, from the stimulus range [low, high] (the levels'
// or a given one), its spread s = high - low and the smallest difference d
// between two distinct levels:
// - midpoint m: uniform on [low, high], falling to 0 by a raised cosine over
//   s / 2 on either side (support [low - s/2, high + s/2]);
// - width w: uniform on [2d, s], rising from 0 at d to 1 at 2d and falling
//   from 1 at s to 0 at 3s by raised cosines (the product of the two ramps,
//   so that with 2d > s, as for two or three levels, it stays a bump on
//   [d, 3s]);
// - lapse and a free guess rate: Beta(1, 10), log 10 + 9 log1p(-r), on
//   [0, 0.5] (or less where the other rate leaves less room), or another
//   Beta law that the model names;
// - eta: Beta(1, 10) on [0, 1), or another Beta law that the model names
//   (the slab of the mixture prior, eta_mixture.h).
// -infinity outside the supports.  Exact to rounding.
#ifndef TARNWICK_BAYES_PRIOR_H
#define TARNWICK_BAYES_PRIOR_H

namespace tarnwick {

struct BayesPriors {
  double low, high;   // stimulus range
  double spread;      // s
  double step;        // d
  double midpoint_low, midpoint_high;  // support of m
  double width_low, width_high;        // support of w
  double lapse_high, guess_high;       // supports [0, high] of the rates
  double eta_a = 1.0, eta_b = 10.0;    // eta's prior Beta(a, b)
  double lapse_a = 1.0, lapse_b = 10.0;  // the lapse rate's Beta(a, b)
  double guess_a = 1.0, guess_b = 10.0;  // the guess rate's Beta(a, b)
};

BayesPriors default_priors(double low, double high, double step, double lapse_high,
                           double guess_high);

double log_prior_midpoint(const BayesPriors& priors, double m);
double log_prior_width(const BayesPriors& priors, double w);
double log_prior_rate(double r, double high);
// Beta(a, b) on [0, high]; for Beta(1, 10) the function above.
double log_prior_rate(double r, double high, double a, double b);
double log_prior_eta(double eta);  // Beta(1, 10)
// Beta(priors.eta_a, priors.eta_b); for Beta(1, 10) the function above.
double log_prior_eta(const BayesPriors& priors, double eta);

}  // namespace tarnwick

#endif
