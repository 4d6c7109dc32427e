// The threshold of a psychometric function at a criterion and the slope of
// the function there,
//
//   P(x) = g + (1 - g - l) F(z),  z = z0 + b (x - x0),
//
// x on the sigmoid's scale (the level, or its logarithm for the Weibull),
// the line given by any point (x0, z0) on it and its slope b.  The
// threshold is x0 + (F^-1(q) - z0) / b with q = (criterion - g) / (1 - g - l),
// as the fits form it; the slope is dP/dx = (1 - g - l) b F'(F^-1(q)) on
// the level's own scale (for the logarithmic scale divided by the level,
// dP/dv = dP/dx / v), as the peer toolboxes report it (psignifit 4's
// getSlope; Palamedes).  In double precision, every operation in a fixed
// order.
#ifndef TARNWICK_DISTRIBUTIONS_CRITERION_POINT_H
#define TARNWICK_DISTRIBUTIONS_CRITERION_POINT_H

#include "distributions/sigmoid.h"
#include "distributions/sigmoid_table.h"

namespace tarnwick {

struct CriterionPoint {
  double threshold;  // as a level (NaN where the criterion is not reached)
  double slope;      // dP/dv at it, v the level (NaN where no threshold)
};

CriterionPoint criterion_point(Sigmoid sigmoid, LevelScale scale, double criterion, double x0,
                               double z0, double b, double guess, double lapse);

// The z of the line at the criterion, F^-1((criterion - g) / (1 - g - l)),
// NaN where the criterion is not strictly between g and 1 - l.
double criterion_z(Sigmoid sigmoid, double criterion, double guess, double lapse);

}  // namespace tarnwick

#endif
