// Upper tail of the chi-squared distribution, for the p-value of a deviance.
#ifndef TARNWICK_DISTRIBUTIONS_CHI_SQUARED_H
#define TARNWICK_DISTRIBUTIONS_CHI_SQUARED_H

namespace tarnwick {

// P(X >= x) for X chi-squared with df degrees of freedom: the regularised
// upper incomplete gamma function Q(df / 2, x / 2).  Evaluated by the power
// series of P(a, x) below x = a + 1 and by the continued fraction of Q(a, x)
// above, the latter by the modified Lentz method (Press, Teukolsky,
// Vetterling and Flannery, 2007, Numerical Recipes, 3rd ed., section 6.2;
// Lentz, 1976, Applied Optics 15, 668-671).  Relative error below 1e-12 up
// to 1000 degrees of freedom, set by the rounding of the exponent
// -x + a log x - log Gamma(a), whose terms grow as a log a.  1 for x <= 0;
// NaN for df < 1 and for a NaN x.
double chi_squared_upper(double x, int df);

}  // namespace tarnwick

#endif
