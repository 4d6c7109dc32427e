// Binomial variates after V. Kachitvichyanukul and B. W. Schmeiser (1988),
// "Binomial random variate generation", Communications of the ACM 31,
// 216-222: algorithm BTPE (triangle, parallelogram and exponential-tail
// regions, a squeeze and a final test with Stirling's series) for n*p >= 30,
// and inversion from 0 upward below.
//
// Rounding: every stored real is a float; each expression is evaluated in
// long double and rounded once when stored.  Conversions to an integer
// truncate the unrounded value.  The order of uniform draws is part of the
// result: BTPE draws u then v in every pass, inversion one u per restart.
#include "bootstrap/binomial.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "bootstrap/philox.h"
#include "bootstrap/uniform_random.h"

namespace tarnwick {

namespace {
using ld = long double;

// Below this distance from the mode, or beyond xnpq/2 - 1, the explicit
// product test is used instead of the squeeze.
constexpr int EXPLICIT_BELOW = 20;

// Truncation toward zero of an unrounded value, saturated to the range of
// int (values out of that range are rejected by the callers' tests anyway;
// NaN, which arises only from log(0), maps to INT_MIN).
int truncate(ld value) {
  if (!(value > static_cast<ld>(INT_MIN))) return INT_MIN;
  if (!(value < static_cast<ld>(INT_MAX))) return INT_MAX;
  return static_cast<int>(value);
}

// The Stirling-series correction term of the final test.
ld stirling(float a, float a2) {
  const ld s = a2;
  return (13860.0L - (462.0L - (132.0L - (99.0L - 140.0L / s) / s) / s) / s) / a / 166320.0L;
}

int reflect(const BinomialSetup& s, int ix) { return s.proportion >= 0.5f ? s.n - ix : ix; }

template <class Uniform>
int draw_inversion(const BinomialSetup& s, Uniform* uniform) {
  for (;;) {
    int ix = 0;
    float u = static_cast<float>(next_uniform(uniform));
    for (;;) {
      if (u < s.terms[ix]) return reflect(s, ix);
      if (ix > INVERSION_LIMIT) break;
      u = u - s.terms[ix];
      ix = ix + 1;
    }
  }
}

template <class Uniform>
int draw_btpe(const BinomialSetup& s, Uniform* uniform) {
  const int n = s.n;
  const int m = s.m;
  for (;;) {
    const float u = static_cast<float>(static_cast<ld>(next_uniform(uniform)) * s.p4);
    float v = static_cast<float>(next_uniform(uniform));
    int ix;
    if (u <= s.p1) {
      // Triangular region: accepted at once.
      ix = truncate(static_cast<ld>(s.xm) - static_cast<ld>(s.p1) * v + u);
      return reflect(s, ix);
    }
    if (u <= s.p2) {
      // Parallelogram region.
      const float x = static_cast<float>(s.xl + (static_cast<ld>(u) - s.p1) / s.c);
      v = static_cast<float>(static_cast<ld>(v) * s.c + 1.0L -
                             std::fabs(static_cast<ld>(s.xm) - x) / s.p1);
      if (v > 1.0f || v <= 0.0f) continue;
      ix = truncate(x);
    } else if (u <= s.p3) {
      // Left exponential tail.
      ix = truncate(s.xl + static_cast<ld>(std::log(static_cast<double>(v))) / s.xll);
      if (ix < 0) continue;
      v = static_cast<float>(static_cast<ld>(v) * (static_cast<ld>(u) - s.p2) * s.xll);
    } else {
      // Right exponential tail.
      ix = truncate(s.xr - static_cast<ld>(std::log(static_cast<double>(v))) / s.xlr);
      if (ix > n) continue;
      v = static_cast<float>(static_cast<ld>(v) * (static_cast<ld>(u) - s.p3) * s.xlr);
    }

    // Here 0 <= ix <= n and 0 <= m <= n, so the difference cannot overflow.
    const int k = std::abs(ix - m);
    if (k <= EXPLICIT_BELOW || k >= static_cast<ld>(s.xnpq) / 2 - 1) {
      // Explicit evaluation of f(ix)/f(m) by the recurrence of the
      // probabilities.
      float f = 1.0f;
      const float r = s.p / s.q;
      const float g = static_cast<float>((static_cast<ld>(n) + 1) * r);
      // The counter is wider than int: ix may be INT_MAX (n = INT_MAX, the
      // right tail at v = 0), and an int counter would overflow past it.
      if (m < ix) {
        for (long long i = m + 1LL; i <= ix; ++i)
          f = static_cast<float>(static_cast<ld>(f) * (static_cast<ld>(g) / i - r));
      } else if (m > ix) {
        for (long long i = ix + 1LL; i <= m; ++i)
          f = static_cast<float>(static_cast<ld>(f) / (static_cast<ld>(g) / i - r));
      }
      if (v <= f) return reflect(s, ix);
      continue;
    }

    // Squeeze on log(v) around the normal approximation.
    const ld kl = k;
    const float amaxp = static_cast<float>(
        (kl / s.xnpq) * ((kl * (kl / 3.0L + 0.625L) + static_cast<ld>(0.1666666666666)) / s.xnpq + 0.5L));
    const long long k_squared = static_cast<long long>(k) * k;
    const float ynorm = static_cast<float>(-static_cast<ld>(k_squared) / (2.0L * s.xnpq));
    const float alv = static_cast<float>(std::log(static_cast<double>(v)));
    if (alv < static_cast<ld>(ynorm) - amaxp) return reflect(s, ix);
    if (alv > static_cast<ld>(ynorm) + amaxp) continue;

    // Final test against the logarithm of f(ix)/f(m) with Stirling's series.
    // The four correction terms are all added, and the squeeze's 1/6 is
    // truncated to 0.1666666666666: deliberately, since this generator
    // reproduces the classic random stream to the bit.  (The published
    // algorithm subtracts the terms of x1 and w; the newer methods draw with
    // their own law and do not inherit this form.)
    const float x1 = static_cast<float>(static_cast<ld>(ix) + 1);
    const float f1 = static_cast<float>(static_cast<ld>(s.fm) + 1);
    const float z = static_cast<float>(static_cast<ld>(n) + 1 - s.fm);
    const float w = static_cast<float>(static_cast<ld>(n) - ix + 1);
    const float x2 = x1 * x1, f2 = f1 * f1, z2 = z * z, w2 = w * w;
    const ld bound =
        static_cast<ld>(s.xm) * std::log(static_cast<double>(static_cast<ld>(f1) / x1)) +
        (static_cast<ld>(n - m) + 0.5L) * std::log(static_cast<double>(static_cast<ld>(z) / w)) +
        static_cast<ld>(ix - m) *
            std::log(static_cast<double>(static_cast<ld>(w) * s.p / (static_cast<ld>(x1) * s.q))) +
        stirling(f1, f2) + stirling(z, z2) + stirling(x1, x2) + stirling(w, w2);
    if (alv <= bound) return reflect(s, ix);
  }
}

// Steps from n on: everything that depends on n as well as on p.  The
// constants of the BTPE set-up (2.195, 4.6, 0.134, 20.5, 15.3) are those of
// step 0 of the published algorithm.
void setup_for_n(int n, BinomialSetup* s) {
  s->n = n;
  s->xnp = static_cast<float>(static_cast<ld>(n) * s->p);
  if (s->xnp < BTPE_FROM) {
    s->qn = static_cast<float>(std::pow(static_cast<double>(s->q), static_cast<double>(n)));
    s->r = s->p / s->q;
    s->g = static_cast<float>(static_cast<ld>(s->r) * (static_cast<ld>(n) + 1));
    float f = s->qn;
    s->terms[0] = f;
    for (int ix = 1; ix < INVERSION_TERMS; ++ix) {
      f = static_cast<float>(static_cast<ld>(f) * (static_cast<ld>(s->g) / ix - s->r));
      s->terms[ix] = f;
    }
    return;
  }
  s->ffm = s->xnp + s->p;
  s->m = truncate(s->ffm);
  s->fm = static_cast<float>(s->m);
  s->xnpq = s->xnp * s->q;
  s->p1 = static_cast<float>(
      truncate(static_cast<ld>(2.195) * static_cast<ld>(std::sqrt(static_cast<double>(s->xnpq))) -
               static_cast<ld>(4.6) * s->q) + 0.5L);
  s->xm = s->fm + 0.5f;
  s->xl = s->xm - s->p1;
  s->xr = s->xm + s->p1;
  s->c = static_cast<float>(static_cast<ld>(0.134) + 20.5L / (static_cast<ld>(15.3) + s->fm));
  float al = static_cast<float>((static_cast<ld>(s->ffm) - s->xl) /
                                (static_cast<ld>(s->ffm) - static_cast<ld>(s->xl) * s->p));
  s->xll = static_cast<float>(static_cast<ld>(al) * (1.0L + 0.5L * al));
  al = static_cast<float>((static_cast<ld>(s->xr) - s->ffm) / (static_cast<ld>(s->xr) * s->q));
  s->xlr = static_cast<float>(static_cast<ld>(al) * (1.0L + 0.5L * al));
  s->p2 = static_cast<float>(static_cast<ld>(s->p1) * (1.0L + s->c + s->c));
  s->p3 = static_cast<float>(s->p2 + static_cast<ld>(s->c) / s->xll);
  s->p4 = static_cast<float>(s->p3 + static_cast<ld>(s->c) / s->xlr);
}

void setup_for_proportion(float pp, BinomialSetup* s) {
  s->proportion = pp;
  const float complement = 1.0f - pp;
  s->p = pp < complement ? pp : complement;
  s->q = 1.0f - s->p;
}
}  // namespace

void binomial_setup(float pp, int n, BinomialSetup* setup) {
  setup_for_proportion(pp, setup);
  setup_for_n(n, setup);
}

int binomial_draw(const BinomialSetup& setup, Drand48* uniform) {
  return setup.xnp < BTPE_FROM ? draw_inversion(setup, uniform) : draw_btpe(setup, uniform);
}

int binomial_draw(const BinomialSetup& setup, PhiloxStream* uniform) {
  return setup.xnp < BTPE_FROM ? draw_inversion(setup, uniform) : draw_btpe(setup, uniform);
}

}  // namespace tarnwick
