// Marginal posteriors as fine histograms (Marginal in bayes_model.h) and
// their equal-tailed credible intervals.
//
// A marginal on the grid's axis comes as the masses of its cells (the
// midpoint rule).  Between the cells' edges the density is reconstructed as
// linear in each cell, with the cell's own mass and a slope from its
// neighbours limited as in van Leer's MUSCL scheme (monotonised central
// differences, and no negative density), so that the distribution function
// is quadratic within a cell and its error there is of third order in the
// cell width rather than the second of a histogram (B. van Leer, 1977,
// "Towards the ultimate conservative difference scheme III", Journal of
// Computational Physics 23, 263-275).  That distribution function, or a
// monotone transform of it, is then read at the edges of a histogram of
// MARGINAL_BINS equal bins, whose distribution function, linear within each
// bin, the quantiles invert.  Quantiles agree with those of the
// reconstruction to within a small fraction of a bin.
#ifndef TARNWICK_BAYES_MARGINAL_H
#define TARNWICK_BAYES_MARGINAL_H

#include <functional>
#include <span>
#include <vector>

#include "bayes/bayes_model.h"

namespace tarnwick {

constexpr int MARGINAL_BINS = 512;

// The reconstructed density of masses on equal cells over [low, high].
struct CellDensity {
  double low;
  double step;
  std::vector<double> density;  // mass / step of each cell
  std::vector<double> slope;    // the limited slope of the density in each cell
  std::vector<double> below;    // the mass below each cell's lower edge
};

CellDensity cell_density(std::span<const double> masses, double low, double high);

// The reconstruction's distribution function at x, 0 below low and 1 above
// high (masses normalised to 1).
double cell_density_cdf(const CellDensity& cells, double x);

// A Marginal of bins equal bins over [low, high] whose distribution function
// at the edges is cdf(edge); the masses normalised to 1 and the tables of
// the distribution function filled in.
Marginal marginal_from_cdf(double low, double high, int bins,
                           const std::function<double(double)>& cdf);

// A Marginal from the masses of its bins (normalised here).
Marginal marginal_from_masses(double low, double high, std::vector<double> masses);

// The tables of a Marginal's distribution function (cdf and cdf_integral)
// from its masses, normalised already: the same numbers as those it was
// formed with, so that a marginal kept without them (a third of the
// memory) can have them again.
void marginal_tables(Marginal& marginal);

// The Marginal's distribution function (linear within each bin), its
// quantile (p in [0, 1]), mean and variance (each bin's mass uniform on it).
double marginal_cdf(const Marginal& marginal, double x);
double marginal_quantile(const Marginal& marginal, double p);
double marginal_mean(const Marginal& marginal);
double marginal_variance(const Marginal& marginal);

CredibleSummary credible_summary(const Marginal& marginal);

// The marginal's density at the centres of groups of consecutive bins
// (about bins / points bins each, the last group possibly shorter), each
// the group's mass over its width: the density on a grid of at most points
// values for a results document or a plot.  Empty for an empty marginal.
struct DensityPoint {
  double value;
  double density;
};
std::vector<DensityPoint> marginal_density(const Marginal& marginal, int points);

// The minmod of three values: the one of least magnitude if all have the
// same sign, else 0 (the slope limiter of the reconstructions).
double minmod(double a, double b, double c);

}  // namespace tarnwick

#endif
