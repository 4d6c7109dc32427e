// The posterior of a difference between two independent conditions (set 2
// minus set 1) of the threshold, the gradient and 1/gradient: the
// convolution of the two marginal posteriors, not a difference of point
// estimates.
//
// Each marginal is a histogram whose distribution function is linear within
// a bin (bayes_model.h); the distribution function of D = X2 - X1 is then
//
//   P(D <= d) = sum_j p1_j (G2(d + e_{j+1}) - G2(d + e_j)) / h1,
//
// p1_j the mass of bin j of X1 on [e_j, e_{j+1}] (width h1) and G2 the
// integral of X2's distribution function, quadratic within each bin and
// kept with the marginal: exact for the two histograms, with no grid of its
// own.  The quantiles of D are found by the Illinois form of regula falsi
// (Dowell and Jarratt, 1971, BIT 11, 168-174) to 1e-10 in probability.
// Since the histograms' bins are a small fraction of the intervals, the
// intervals of D agree with those of the exact convolution of the
// posteriors to well within 0.5 % of their width (the tests check it
// against a direct convolution in numpy).
//
// A set's marginals are computed once by its fit and read here, so that
// every pair of a table of conditions costs only its convolutions.
#ifndef TARNWICK_BAYES_BAYES_DIFFERENCE_H
#define TARNWICK_BAYES_BAYES_DIFFERENCE_H

#include <vector>

#include "bayes/bayes_model.h"

namespace tarnwick {

struct BayesDifference {
  CredibleSummary interval;     // median and the 95 % and 90 % intervals of D
  double sd;                    // half the distance between its 15.87 % and 84.13 % points
  double probability_positive;  // P(D > 0)
};

struct BayesComparison {
  BayesDifference threshold;
  BayesDifference gradient;
  BayesDifference inverse_gradient;
};

// second - first; NaN throughout if either marginal is empty.
BayesDifference marginal_difference(const Marginal& first, const Marginal& second);

// The posterior of second - first (whose summary, marginal_difference's,
// is difference) as a histogram of bins equal bins over its 95 % interval
// widened by a third of the interval's width on either side
// (the masses from the convolution's distribution function at the edges,
// scaled to sum to 1 over the range, which holds all but a small part of
// the mass): for the results document and the plot.  Empty if either
// marginal is.
Marginal difference_density(const Marginal& first, const Marginal& second,
                            const BayesDifference& difference, int bins);

// The masses of the posterior of second - first on bins equal bins over
// [low, high], from the convolution's distribution function at their edges
// (not scaled: the mass outside the range is left out).  Empty if either
// marginal is.
std::vector<double> difference_masses(const Marginal& first, const Marginal& second, double low,
                                      double high, int bins);

// The quantile at p in [0, 1] of second - first, found as the summary's
// are (at 0 and 1 the ends of its range); NaN if either marginal is empty.
double difference_quantile(const Marginal& first, const Marginal& second, double p);
// The posterior probability that second - first lies within [-w, w]
// (w > 0), from the same convolution; NaN if either marginal is empty.
double probability_within(const Marginal& first, const Marginal& second, double w);

// The three differences of two fits with status ok (set 2 - set 1).
BayesComparison bayes_compare(const BayesFit& set1, const BayesFit& set2);

}  // namespace tarnwick

#endif
