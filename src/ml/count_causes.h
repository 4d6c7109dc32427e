// Why data at a lapse rate l have no finite maximum of the likelihood, as
// far as the counts alone tell: every level at chance (y/n <= g), every level
// at the top (y/n >= 1 - l), a single distinct level, or the levels at
// chance and those at the top on either side of one level or of a gap
// between levels (complete or quasi-complete separation: A. Albert and
// J. A. Anderson, 1984, "On the existence of maximum likelihood estimates in
// logistic regression models", Biometrika 71, 1-10; with the asymptotes g
// and 1 - l in place of 0 and 1).
//
// Exact: the classes are decided in integers and doubles without rounding
// beyond that of g n and l n, and the levels compared as stored.
#ifndef TARNWICK_ML_COUNT_CAUSES_H
#define TARNWICK_ML_COUNT_CAUSES_H

#include "ml/fit_rows.h"
#include "ml/ml_fit.h"

namespace tarnwick {

// MlCause::none when the counts do not show that the maximum is not finite.
MlCause ml_cause_from_counts(const MlRows& rows, double g, double l);

}  // namespace tarnwick

#endif
