// Minimisation of a function of up to five variables within a box by the
// simplex method of Nelder and Mead (1965, "A simplex method for function
// minimization", The Computer Journal 7, 308-313), with the standard
// coefficients (reflection 1, expansion 2, contraction 1/2, shrink 1/2;
// Lagarias, Reeds, Wright and Wright, 1998, SIAM Journal on Optimization 9,
// 112-147) and every trial point projected onto the box.  Deterministic: the
// same steps for the same function.  It stops when the simplex is within
// x_tolerance of its best vertex in every coordinate and the values within
// f_tolerance of the best, or after max_evaluations; it then restarts once
// from the best vertex with the first steps a tenth as large, which guards
// against a simplex that has collapsed onto a line.  Returns the number of
// evaluations.
#ifndef TARNWICK_NUMERICS_NELDER_MEAD_H
#define TARNWICK_NUMERICS_NELDER_MEAD_H

#include <functional>
#include <span>

namespace tarnwick {

int nelder_mead(const std::function<double(std::span<const double>)>& f, std::span<double> x,
                std::span<const double> step, std::span<const double> low,
                std::span<const double> high, std::span<const double> x_tolerance,
                double f_tolerance, int max_evaluations);

}  // namespace tarnwick

#endif
