// Brent's localmin as a step-by-step search: see brent_minimum.h.
#include "numerics/brent_minimum.h"

#include <cmath>

namespace tarnwick {

namespace {

// The search is split so that the caller evaluates the function: brent_next_point proposes a point
// from the BrentState, and brent_take folds its value back in. Proposing already overwrites the
// step lengths d and e, so each proposal must be followed by one brent_take with that same point.
// brent_take narrows the bracket and re-ranks x, w and v, which shape the next parabola.
constexpr double GOLDEN = 0.3819660112501051;  // (3 - sqrt 5) / 2

double tolerance_at(const BrentState& s, const BrentTolerance& tolerance) {
  return tolerance.relative * std::fabs(s.x) + tolerance.absolute;
}

}  // namespace

double brent_first_point(double lower, double upper) {
  return lower + GOLDEN * (upper - lower);
}

BrentState brent_start(double lower, double upper, double x, double fx) {
  return {lower, upper, x, x, x, fx, fx, fx, 0.0, 0.0};
}

bool brent_converged(const BrentState& s, const BrentTolerance& tolerance) {
  const double m = 0.5 * (s.a + s.b);
  const double tol = tolerance_at(s, tolerance);
  // Rearranged, this bounds the distance from x to the farther end by 2 tol: with a = 0, b = 4 and
  // x = 1 it is 1 + 2 = 3.
  return std::fabs(s.x - m) <= 2.0 * tol - 0.5 * (s.b - s.a);
}

double brent_next_point(BrentState* s, const BrentTolerance& tolerance) {
  const double x = s->x, fx = s->fx, w = s->w, fw = s->fw, v = s->v, fv = s->fv;
  const double a = s->a, b = s->b;
  const double m = 0.5 * (a + b);
  const double tol = tolerance_at(*s, tolerance);
  const double t2 = 2.0 * tol;
  double p = 0.0, q = 0.0, r = 0.0;
  // brent_start leaves e at 0, so the first step is a golden section; p, q and r then stay 0 and
  // fail the strict test below.
  if (std::fabs(s->e) > tol) {
    // A parabola through x, w and v.
    r = (x - w) * (fx - fv);
    q = (x - v) * (fx - fw);
    p = (x - v) * q - (x - w) * r;
    q = 2.0 * (q - r);
    if (q > 0.0)
      p = -p;
    else
      q = -q;
    r = s->e;
    s->e = s->d;
  }
  if (std::fabs(p) < std::fabs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
    s->d = p / q;
    const double u = x + s->d;
    if (u - a < t2 || b - u < t2) s->d = x < m ? tol : -tol;
  } else {
    // A golden-section step into the larger part.
    s->e = (x < m ? b : a) - x;
    s->d = GOLDEN * s->e;
  }
  return x + (std::fabs(s->d) >= tol ? s->d : (s->d > 0.0 ? tol : -tol));
}

bool brent_take(BrentState* s, double u, double fu) {
  if (fu <= s->fx) {
    if (u < s->x)
      s->b = s->x;
    else
      s->a = s->x;
    s->v = s->w;
    s->fv = s->fw;
    s->w = s->x;
    s->fw = s->fx;
    s->x = u;
    s->fx = fu;
    return true;
  }
  if (u < s->x)
    s->a = u;
  else
    s->b = u;
  // After brent_start x, w and v coincide, so the equality tests let worse points replace the
  // duplicates.
  if (fu <= s->fw || s->w == s->x) {
    s->v = s->w;
    s->fv = s->fw;
    s->w = u;
    s->fw = fu;
  } else if (fu <= s->fv || s->v == s->x || s->v == s->w) {
    s->v = u;
    s->fv = fu;
  }
  return false;
}

}  // namespace tarnwick
