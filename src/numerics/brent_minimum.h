// Brent's method for a minimum of a function of one variable on a bracket
// [lower, upper]: golden-section steps, replaced by the minimum of the
// parabola through the three best points whenever that falls well inside
// the bracket and moves less than half the step before last (R. P. Brent,
// 1973, Algorithms for Minimization without Derivatives, Prentice-Hall,
// chapter 5, procedure localmin; as GSL's min/brent.c).
//
// The caller evaluates the function: the minimiser proposes a point, the
// caller passes back its value, and the minimiser says whether it is the
// new minimum, so that a caller may keep whatever it computed there beside
// the value.  brent_minimise runs the loop for a plain function object.
//
// Accuracy: it stops when the minimum x is within 2 tol of the bracket's
// middle and the bracket is at most 4 tol wide, tol = relative |x| +
// absolute; for a function with a continuous second derivative near its
// minimum Brent's analysis bounds the error of x by a small multiple of
// tol.  A relative tolerance below the square root of the machine epsilon
// gains nothing.  The first point is the golden section of the bracket; a
// function without a minimum inside leads to a point within 2 tol of a
// bound.
#ifndef TARNWICK_NUMERICS_BRENT_MINIMUM_H
#define TARNWICK_NUMERICS_BRENT_MINIMUM_H

namespace tarnwick {

struct BrentTolerance {
  double relative;
  double absolute;
};

// The state of the search: the bracket [a, b]; x the point with the least
// value so far, w the one with the next least, v the previous w; d the
// last step and e the one before.
struct BrentState {
  double a, b;
  double x, w, v;
  double fx, fw, fv;
  double d, e;
};

// The first point to evaluate in [lower, upper].
double brent_first_point(double lower, double upper);

// The search after its first point x with value fx.
BrentState brent_start(double lower, double upper, double x, double fx);

// Whether x is settled within the tolerance.
bool brent_converged(const BrentState& state, const BrentTolerance& tolerance);

// The next point to evaluate (not yet converged).
double brent_next_point(BrentState* state, const BrentTolerance& tolerance);

// Takes the value fu at the point u from brent_next_point; true when u
// becomes the minimum x (a value no greater than that at x: the later point
// on a tie).
bool brent_take(BrentState* state, double u, double fu);

struct BrentMinimum {
  double x;
  double fx;
  int evaluations;
};

// The minimum of f (double -> double) on [lower, upper].
template <class Function>
BrentMinimum brent_minimise(Function&& f, double lower, double upper,
                            const BrentTolerance& tolerance) {
  const double x = brent_first_point(lower, upper);
  BrentState state = brent_start(lower, upper, x, f(x));
  int evaluations = 1;
  while (!brent_converged(state, tolerance)) {
    const double u = brent_next_point(&state, tolerance);
    brent_take(&state, u, f(u));
    ++evaluations;
  }
  return {state.x, state.fx, evaluations};
}

}  // namespace tarnwick

#endif
