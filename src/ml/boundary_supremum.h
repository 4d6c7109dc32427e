// The supremum of the binomial log-likelihood of
//
//   P(x) = g + (1 - g - l) F(a + b x)
//
// over the boundary of the (a, b) plane at a lapse rate l: the best of the
// step functions that the line tends to as (a, b) runs off to infinity, and
// which kind of step it is.  As (a, b) runs off, F tends to 0 or 1 at every
// level (P to g or 1 - l) except at the levels where a + b x stays bounded,
// which are those of a single level t, whose F may tend to any value.  The
// best of these limits gives the levels at t their pooled proportion held
// within [g, 1 - l] and the levels on the rising or falling side of t the
// value g or 1 - l; every limit with no level at t, all at g and all at
// 1 - l included, is one of these with the levels at t held to g or 1 - l,
// and is no better.  The fit compares its maximum with this supremum: with
// g > 0 or l > 0 the log-likelihood is not concave, and a local maximum no
// higher than the boundary is no maximum.  (Where a step fits every level's
// proportion, this is the separation of A. Albert and J. A. Anderson, 1984,
// Biometrika 71, 1-10; the supremum covers the cases the counts alone do
// not show.)
//
// Exact as far as the logarithms are: for levels in rising or falling order
// one pass over the steps with running sums of the sides (O(k)); levels in
// no order are sorted first (O(k log k)).  Infinite terms (log 0) are
// counted apart, so that the running sums can be subtracted.
#ifndef TARNWICK_ML_BOUNDARY_SUPREMUM_H
#define TARNWICK_ML_BOUNDARY_SUPREMUM_H

#include "ml/fit_rows.h"
#include "ml/ml_fit.h"

namespace tarnwick {

struct MlBoundary {
  double value;
  MlCause cause;  // all_at_chance, all_at_top or separation
};

MlBoundary ml_boundary_supremum(const MlRows& rows, double g, double l);

}  // namespace tarnwick

#endif
