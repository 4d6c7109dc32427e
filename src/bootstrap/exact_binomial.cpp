// Binomial variates in double precision: inversion for n p' < 30, BTPE of
// V. Kachitvichyanukul and B. W. Schmeiser (1988), "Binomial random variate
// generation", Communications of the ACM 31, 216-222, from 30 on (p' =
// min(p, 1 - p)).  Accuracy: see exact_binomial.h.
//
// BTPE covers the binomial probabilities f(k), scaled by 1/f(m) at the mode
// m, with a triangle, a parallelogram and two exponential tails; a point in
// the triangle is accepted at once, elsewhere v is compared with f(k)/f(m):
// near the mode (and far out in the tails) by the product of the ratios of
// successive probabilities, in between first by a squeeze on the normal
// approximation and then against the logarithm by Stirling's series, in
// which the terms of the denominator are subtracted (the published listing
// adds them, an error of about 1/(6 (k + 1)) + 1/(6 (n - k + 1)) in the
// logarithm).
//
// Every uniform that the published algorithm names is drawn, in its order:
// u then v in every pass of BTPE, one u per pass of the inversion.  A
// uniform of exactly 0 (a draw of the stream's 2^-53 grid) is handled
// without a logarithm of 0 ever reaching an integer conversion.
#include "bootstrap/exact_binomial.h"

#include <cmath>
#include <cstdlib>

namespace tarnwick {

namespace {
// Within this distance of the mode, and from npq / 2 - 1 on, f(k)/f(m) is
// the explicit product rather than the squeeze and Stirling's series.
constexpr int EXPLICIT_WITHIN = 20;

// s(x) = log Gamma(x) - ((x - 1/2) log x - x + log(2 pi) / 2): Stirling's
// series 1/(12 x) - 1/(360 x^3) + 1/(1260 x^5) - 1/(1680 x^7) + 1/(1188 x^9),
// in the nested form of the published algorithm.
double stirling(double x) {
  const double x2 = x * x;
  return (13860.0 - (462.0 - (132.0 - (99.0 - 140.0 / x2) / x2) / x2) / x2) / x / 166320.0;
}

int reflect(const ExactBinomial& law, int k) { return law.reflected ? law.n - k : k; }

int draw_inversion(const ExactBinomial& law, PhiloxStream* uniform) {
  for (;;) {
    double u = uniform->next_uniform();
    double f = law.q_n;
    for (int k = 0;; ++k) {
      if (u < f) return reflect(law, k);
      if (k == law.search_last) break;
      u -= f;
      // f(k + 1) = f(k) (n - k) / (k + 1) p / q.
      f *= static_cast<double>(law.n - k) / static_cast<double>(k + 1) * law.r;
    }
  }
}

// f(k)/f(m) as the product of the ratios of successive probabilities.
double explicit_ratio(const ExactBinomial& law, int k) {
  double f = 1.0;
  const double n1 = static_cast<double>(law.n) + 1.0;
  // The counters are wider than int: k may be n = 2^31 - 1.
  if (law.m < k) {
    for (long long i = law.m + 1LL; i <= k; ++i)
      f *= (n1 - static_cast<double>(i)) / static_cast<double>(i) * law.r;
  } else {
    for (long long i = k + 1LL; i <= law.m; ++i)
      f /= (n1 - static_cast<double>(i)) / static_cast<double>(i) * law.r;
  }
  return f;
}

int draw_btpe(const ExactBinomial& law, PhiloxStream* uniform) {
  const int n = law.n, m = law.m;
  for (;;) {
    const double u = uniform->next_uniform() * law.p4;
    double v = uniform->next_uniform();
    int k;
    if (u <= law.p1) {
      // Triangle: accepted at once; xm - p1 v + u lies in [xl, xr].
      return reflect(law, static_cast<int>(law.xm - law.p1 * v + u));
    }
    if (u <= law.p2) {
      // Parallelogram.
      const double x = law.xl + (u - law.p1) / law.c;
      v = v * law.c + 1.0 - std::fabs(law.xm - x) / law.p1;
      if (v > 1.0 || v <= 0.0) continue;
      k = static_cast<int>(x);
    } else if (u <= law.p3) {
      // Left exponential tail (v = 0 gives -infinity: rejected).
      const double x = law.xl + std::log(v) / law.xll;
      if (!(x >= 0.0)) continue;
      k = static_cast<int>(x);
      v = v * (u - law.p2) * law.xll;
    } else {
      // Right exponential tail (v = 0 gives +infinity: rejected).
      const double x = law.xr - std::log(v) / law.xlr;
      if (!(x < static_cast<double>(n) + 1.0)) continue;
      k = static_cast<int>(x);
      v = v * (u - law.p3) * law.xlr;
    }

    const int distance = std::abs(k - m);  // 0 <= k, m <= n: no overflow
    if (distance <= EXPLICIT_WITHIN || distance >= law.npq / 2.0 - 1.0) {
      if (v <= explicit_ratio(law, k)) return reflect(law, k);
      continue;
    }

    // Squeeze on log v around the normal approximation.
    const double d = distance;
    const double amaxp =
        (d / law.npq) * ((d * (d / 3.0 + 0.625) + 0.1666666666666) / law.npq + 0.5);
    const double ynorm = -(d * d) / (2.0 * law.npq);
    const double alv = std::log(v);
    if (alv < ynorm - amaxp) return reflect(law, k);
    if (alv > ynorm + amaxp) continue;

    // Final test.
    if (alv <= exact_binomial_log_ratio(n, law.p, law.q, m, k)) return reflect(law, k);
  }
}
}  // namespace

double exact_binomial_log_ratio(int n, double p, double q, int m, int k) {
  const double x1 = static_cast<double>(k) + 1.0;
  const double f1 = static_cast<double>(m) + 1.0;
  const double z = static_cast<double>(n) + 1.0 - static_cast<double>(m);
  const double w = static_cast<double>(n) - static_cast<double>(k) + 1.0;
  const double xm = static_cast<double>(m) + 0.5;
  const double k_m = static_cast<double>(k) - static_cast<double>(m);
  // log(f1 / x1) and log(z / w) as log1p of the exact differences m - k and
  // k - m: the ratios are near 1 and their factors near n, so the rounding
  // of the ratios would cost some 1e-7 at n = 2^31.
  return xm * std::log1p(-k_m / x1) + (static_cast<double>(n - m) + 0.5) * std::log1p(k_m / w) +
         k_m * std::log(w * p / (x1 * q)) + stirling(f1) + stirling(z) - stirling(x1) -
         stirling(w);
}

ExactBinomial exact_binomial(double p, int n) {
  ExactBinomial law;
  if (!(p >= 0.0)) p = 0.0;
  if (p > 1.0) p = 1.0;
  law.n = n > 0 ? n : 0;
  law.reflected = p > 0.5;
  // 1 - p is exact for p in [1/2, 1].
  law.p = law.reflected ? 1.0 - p : p;
  law.q = 1.0 - law.p;
  law.np = static_cast<double>(law.n) * law.p;
  law.r = law.p / law.q;
  if (law.np < EXACT_BINOMIAL_BTPE_FROM) {
    // q^n = exp(n log(1 - p)): pow of the rounded 1 - p would lose every
    // bit of a p below 2^-53, and most of those of a p near it.
    law.q_n = std::exp(static_cast<double>(law.n) * std::log1p(-law.p));
    law.search_last = law.n < EXACT_BINOMIAL_SEARCH_LIMIT ? law.n : EXACT_BINOMIAL_SEARCH_LIMIT;
    return law;
  }
  // Step 0 of the published algorithm; its constants 2.195, 4.6, 0.134,
  // 20.5 and 15.3 set the sizes of the regions.
  const double ffm = law.np + law.p;
  law.m = static_cast<int>(ffm);
  const double fm = law.m;
  law.npq = law.np * law.q;
  law.p1 = std::floor(2.195 * std::sqrt(law.npq) - 4.6 * law.q) + 0.5;
  law.xm = fm + 0.5;
  law.xl = law.xm - law.p1;
  law.xr = law.xm + law.p1;
  law.c = 0.134 + 20.5 / (15.3 + fm);
  double al = (ffm - law.xl) / (ffm - law.xl * law.p);
  law.xll = al * (1.0 + 0.5 * al);
  al = (law.xr - ffm) / (law.xr * law.q);
  law.xlr = al * (1.0 + 0.5 * al);
  law.p2 = law.p1 * (1.0 + law.c + law.c);
  law.p3 = law.p2 + law.c / law.xll;
  law.p4 = law.p3 + law.c / law.xlr;
  return law;
}

int exact_binomial_draw(const ExactBinomial& law, PhiloxStream* uniform) {
  return law.np < EXACT_BINOMIAL_BTPE_FROM ? draw_inversion(law, uniform)
                                           : draw_btpe(law, uniform);
}

}  // namespace tarnwick
