// Quantiles of Student's t distribution, for the t intervals of a mean of a
// few values and for the Hartung-Knapp interval of a random-effects mean.
#ifndef TARNWICK_DISTRIBUTIONS_STUDENT_T_H
#define TARNWICK_DISTRIBUTIONS_STUDENT_T_H

namespace tarnwick {

// The p quantile of Student's t with df degrees of freedom (Boost.Math's,
// by the inverse of the incomplete beta function).  NaN for df < 1 or p
// outside (0, 1).
double student_t_quantile(double p, double df);

}  // namespace tarnwick

#endif
