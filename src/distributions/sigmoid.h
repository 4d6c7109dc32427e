// The two sigmoids of the maximum-likelihood fit, in double precision: the
// standard normal distribution function (probit) and the logistic function
// (logit), with their complements, densities and inverses.
//
// Accuracy, checked by the tests against the C library in long double
// (erfcl, expl, logl):
// - cdf, upper and density: relative error below 1e-15 wherever the value is
//   a normal double (probit: |z| up to 37.5; logit: |z| up to 708).  The
//   probit takes erfc's argument z / sqrt(2) with the rounding of that
//   product corrected to first order, so the error does not grow with z^2 in
//   the tails.  Beyond those ranges the small values lose precision as they
//   become subnormal and then underflow to 0.
// - quantile: probit by Wichura's algorithm AS 241 (PPND16), M. J. Wichura
//   (1988), "The percentage points of the normal distribution", Applied
//   Statistics 37, 477-484, error below 2e-15 absolute for |z| <= 1 and
//   relative beyond; logit in closed form, relative error below 2e-15
//   (log1p near p = 1/2, where the logit crosses 0).
#ifndef TARNWICK_DISTRIBUTIONS_SIGMOID_H
#define TARNWICK_DISTRIBUTIONS_SIGMOID_H

enum class Sigmoid { probit, logit };

// F(z), 1 - F(z) and F'(z), each accurate in its own right: the complement
// is not formed as 1 - F.
struct SigmoidValues {
  double cdf;
  double upper;
  double density;
};

SigmoidValues sigmoid_values(Sigmoid sigmoid, double z);

// The same for each sigmoid without the dispatch.
SigmoidValues probit_values(double z);
SigmoidValues logit_values(double z);

double sigmoid_cdf(Sigmoid sigmoid, double z);
double sigmoid_upper(Sigmoid sigmoid, double z);  // 1 - F(z) = F(-z)
double sigmoid_density(Sigmoid sigmoid, double z);

// The z with F(z) = p: -infinity at p = 0, +infinity at p = 1, NaN outside
// [0, 1] and for NaN.
double sigmoid_quantile(Sigmoid sigmoid, double p);

#endif
