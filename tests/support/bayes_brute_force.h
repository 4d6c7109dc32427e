// A brute-force posterior of the Bayesian model, for checking the engine at
// a tight tolerance: the probit with a fixed guess rate (or one equal to
// the lapse rate), the lapse rate free under a Beta prior or fixed, and the
// binomial law (eta = 0), on plain regular grids in (m, w, lapse) summed in
// double precision.  The density is written here
// from the model's definition (Schuett, Harmeling, Macke and Wichmann, 2016,
// Vision Research 122: the priors as densities, the raised cosines as
// cosines, the likelihood's binomial terms), with nothing from the library.
//
// The grid: a few coarse passes find the box of the nodes within 30 of the
// largest log density (each pass on the box of the one before), cut to
// where each marginal keeps all but 1e-10 of its mass; then a fine regular
// grid over that box integrates by the midpoint rule.  Marginals are the
// masses of the fine cells, each spread evenly over its cell; the
// threshold's are those of the images of the cells in m; the band's the
// quantiles of P over the nodes.  The maximum is polished by Newton's
// method on central differences.
#ifndef TARNWICK_TESTS_SUPPORT_BAYES_BRUTE_FORCE_H
#define TARNWICK_TESTS_SUPPORT_BAYES_BRUTE_FORCE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace brute {

constexpr double PI = 3.14159265358979323846;
// The probit's 5 % and 95 % points: the width w is the distance between
// the levels where the sigmoid is 0.05 and 0.95.
constexpr double Z95 = 1.6448536269514722;

inline double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
inline double phi_upper(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

// The standard normal quantile by bisection on erfc: slow and plain.
inline double phi_inverse(double p) {
  double lo = -40, hi = 40;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (phi(mid) < p ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct Model {
  std::vector<double> x;  // levels
  std::vector<int> n, y;  // trials and positives
  double guess = 0.5;     // fixed
  bool fit_lapse = true;  // else fixed at lapse
  double lapse = 0.0;
  double lapse_a = 1.0, lapse_b = 10.0;  // the lapse rate's prior Beta(a, b)
  bool equal = false;     // the guess rate is the lapse rate (equal asymptotes)
  double guess_of(double l) const { return equal ? l : guess; }
};

// P(x) for midpoint m and width w.
inline double proportion(const Model& model, double x, double m, double w, double lapse) {
  return model.guess_of(lapse) + (1.0 - model.guess_of(lapse) - lapse) * phi(2.0 * Z95 * (x - m) / w);
}

// The priors' supports and densities (unnormalised).
struct Priors {
  double low, high, spread, step, lapse_high;
  explicit Priors(const Model& model) {
    std::vector<double> sorted = model.x;
    std::sort(sorted.begin(), sorted.end());
    low = sorted.front();
    high = sorted.back();
    spread = high - low;
    step = spread;
    for (std::size_t i = 1; i < sorted.size(); ++i)
      if (sorted[i] > sorted[i - 1]) step = std::min(step, sorted[i] - sorted[i - 1]);
    lapse_high = std::min(0.5, 1.0 - model.guess);
    a = model.lapse_a;
    b = model.lapse_b;
  }
  // m: 1 on [low, high], a half cosine down to 0 over spread / 2 either side.
  double midpoint(double m) const {
    const double half = spread / 2;
    if (m <= low - half || m >= high + half) return 0.0;
    if (m < low) return 0.5 * (1 + std::cos(PI * (low - m) / half));
    if (m > high) return 0.5 * (1 + std::cos(PI * (m - high) / half));
    return 1.0;
  }
  // w: rising from 0 at step to 1 at twice the step, falling from 1 at the
  // spread to 0 at three times it.
  double width(double w) const {
    if (w <= step || w >= 3 * spread) return 0.0;
    const double rise = w < 2 * step ? 0.5 * (1 - std::cos(PI * (w - step) / step)) : 1.0;
    const double fall = w > spread ? 0.5 * (1 + std::cos(PI * (w - spread) / (2 * spread))) : 1.0;
    return rise * fall;
  }
  // Beta(a, b) on [0, lapse_high], unnormalised: l^(a - 1) (1 - l)^(b - 1).
  double a = 1.0, b = 10.0;
  double lapse(double l) const {
    return l < 0 || l > lapse_high ? 0.0 : std::pow(l, a - 1) * std::pow(1 - l, b - 1);
  }
};

// A regular grid: count nodes at the middles of equal cells over [low, high].
struct Axis {
  double low, high;
  int count;
  double cell() const { return (high - low) / count; }
  double node(int k) const { return low + (k + 0.5) * cell(); }
};

struct Posterior {
  Axis m, w, l;
  std::vector<double> mass;  // normalised; index (a * w.count + b) * l.count + c
  std::vector<double> marginal[3];  // the masses of the cells of m, w and the lapse rate
  double log_max = 0;        // the largest log density of the fine grid
  std::size_t index(int a, int b, int c) const {
    return (static_cast<std::size_t>(a) * w.count + b) * l.count + c;
  }
};

// The log density at one point (-infinity outside the priors).
inline double log_density_at(const Model& model, const Priors& priors, double m, double w,
                             double l) {
  const double prior =
      priors.midpoint(m) * priors.width(w) * (model.fit_lapse ? priors.lapse(l) : 1.0);
  if (!(prior > 0)) return -INFINITY;
  double sum = std::log(prior);
  for (std::size_t i = 0; i < model.x.size(); ++i) {
    const double z = 2.0 * Z95 * (model.x[i] - m) / w;
    const double yes = model.guess_of(l) + (1.0 - model.guess_of(l) - l) * phi(z);
    const double no = l + (1.0 - model.guess_of(l) - l) * phi_upper(z);
    if (model.y[i] > 0) sum += model.y[i] * std::log(yes);
    if (model.n[i] > model.y[i]) sum += (model.n[i] - model.y[i]) * std::log(no);
  }
  return sum;
}

// Newton's method on central differences over the first dims of v = {m,
// w, lapse} (the others held), from a start near the maximum; scale gives
// each coordinate's size (the gradient's steps are 1e-6 of it, the
// Hessian's 1e-4).
inline void newton(const Model& model, const Priors& priors, const double scale[3], int dims,
                   double v[3]) {
  auto f = [&](const double* u) { return log_density_at(model, priors, u[0], u[1], u[2]); };
  for (int iteration = 0; iteration < 50; ++iteration) {
    double g[3] = {0, 0, 0}, h[3][3] = {}, e[3];
    for (int i = 0; i < dims; ++i) e[i] = 1e-4 * scale[i];
    for (int i = 0; i < dims; ++i) {
      double a[3] = {v[0], v[1], v[2]}, b[3] = {v[0], v[1], v[2]};
      const double step = 1e-6 * scale[i];
      a[i] += step;
      b[i] -= step;
      g[i] = (f(a) - f(b)) / (2 * step);
      for (int j = 0; j < dims; ++j) {
        double pp[3] = {v[0], v[1], v[2]}, pm[3] = {v[0], v[1], v[2]},
               mp[3] = {v[0], v[1], v[2]}, mm[3] = {v[0], v[1], v[2]};
        pp[i] += e[i];
        pp[j] += e[j];
        pm[i] += e[i];
        pm[j] -= e[j];
        mp[i] -= e[i];
        mp[j] += e[j];
        mm[i] -= e[i];
        mm[j] -= e[j];
        h[i][j] = (f(pp) - f(pm) - f(mp) + f(mm)) / (4 * e[i] * e[j]);
      }
    }
    // h d = -g by Gaussian elimination.
    double d[3] = {0, 0, 0}, a[3][4];
    for (int i = 0; i < dims; ++i) {
      for (int j = 0; j < dims; ++j) a[i][j] = h[i][j];
      a[i][3] = -g[i];
    }
    for (int i = 0; i < dims; ++i)
      for (int r = i + 1; r < dims; ++r) {
        const double t = a[r][i] / a[i][i];
        for (int c = i; c < 4; ++c) a[r][c] -= t * a[i][c];
      }
    for (int i = dims - 1; i >= 0; --i) {
      double s = a[i][3];
      for (int j = i + 1; j < dims; ++j) s -= a[i][j] * d[j];
      d[i] = s / a[i][i];
    }
    double largest = 0;
    for (int i = 0; i < dims; ++i) {
      v[i] += d[i];
      largest = std::max(largest, std::fabs(d[i]) / scale[i]);
    }
    if (largest < 1e-11) break;
  }
}

// The maximum of the posterior, *v = {m, w, lapse}: Newton's method from
// the best node of the fine grid in (m, w, lapse), and in (m, w) at a lapse
// rate of 0, where the density falls from that bound; the higher of the two.
inline void maximum(const Model& model, const Posterior& p, double v[3]) {
  const Priors priors(model);
  std::size_t best = 0;
  for (std::size_t k = 1; k < p.mass.size(); ++k)
    if (p.mass[k] > p.mass[best]) best = k;
  const std::size_t nl = static_cast<std::size_t>(p.l.count), nw = static_cast<std::size_t>(p.w.count);
  const double scale[3] = {p.m.high - p.m.low, p.w.high - p.w.low,
                           model.fit_lapse ? p.l.high - p.l.low : 1.0};
  v[0] = p.m.node(static_cast<int>(best / (nl * nw)));
  v[1] = p.w.node(static_cast<int>(best / nl % nw));
  v[2] = p.l.node(static_cast<int>(best % nl));
  if (!model.fit_lapse) {
    newton(model, priors, scale, 2, v);
    return;
  }
  double on_bound[3] = {v[0], v[1], 0.0};
  newton(model, priors, scale, 2, on_bound);
  newton(model, priors, scale, 3, v);
  auto f = [&](const double* u) { return log_density_at(model, priors, u[0], u[1], u[2]); };
  const double e = 1e-6 * scale[2];
  const double rise = log_density_at(model, priors, on_bound[0], on_bound[1], e) - f(on_bound);
  const bool interior = v[2] > 0 && std::isfinite(f(v));
  if (rise <= 0 && (!interior || f(on_bound) >= f(v)))
    for (int i = 0; i < 3; ++i) v[i] = on_bound[i];
}

// Log density at every node of the grid (-infinity outside the priors).
inline std::vector<double> log_density(const Model& model, const Priors& priors, const Axis& am,
                                       const Axis& aw, const Axis& al) {
  std::vector<double> out(static_cast<std::size_t>(am.count) * aw.count * al.count);
  const std::size_t levels = model.x.size();
  std::vector<double> lower(levels), upper(levels);
  std::size_t k = 0;
  for (int a = 0; a < am.count; ++a) {
    const double m = am.node(a);
    for (int b = 0; b < aw.count; ++b) {
      const double w = aw.node(b);
      const double prior_mw = priors.midpoint(m) * priors.width(w);
      for (std::size_t i = 0; i < levels; ++i) {
        const double z = 2.0 * Z95 * (model.x[i] - m) / w;
        lower[i] = phi(z);
        upper[i] = phi_upper(z);
      }
      for (int c = 0; c < al.count; ++c) {
        const double l = al.node(c);
        const double prior = prior_mw * (model.fit_lapse ? priors.lapse(l) : 1.0);
        if (!(prior > 0)) {
          out[k++] = -INFINITY;
          continue;
        }
        double sum = std::log(prior);
        const double room = 1.0 - model.guess_of(l) - l;
        for (std::size_t i = 0; i < levels; ++i) {
          const double yes = model.guess_of(l) + room * lower[i];
          const double no = l + room * upper[i];
          if (model.y[i] > 0) sum += model.y[i] * std::log(yes);
          if (model.n[i] > model.y[i]) sum += (model.n[i] - model.y[i]) * std::log(no);
        }
        out[k++] = sum;
      }
    }
  }
  return out;
}

// The posterior on a fine grid of nm x nw x nl nodes (nl ignored for a
// fixed lapse rate).
inline Posterior posterior(const Model& model, int nm, int nw, int nl) {
  const Priors priors(model);
  Axis am{priors.low - priors.spread / 2, priors.high + priors.spread / 2, 48};
  Axis aw{priors.step, 3 * priors.spread, 48};
  Axis al = model.fit_lapse ? Axis{0.0, priors.lapse_high, 24} : Axis{model.lapse, model.lapse, 1};
  for (int pass = 0; pass < 8; ++pass) {
    const std::vector<double> lp = log_density(model, priors, am, aw, al);
    const double top = *std::max_element(lp.begin(), lp.end());
    int first[3] = {am.count, aw.count, al.count}, last[3] = {-1, -1, -1};
    std::size_t k = 0;
    for (int a = 0; a < am.count; ++a)
      for (int b = 0; b < aw.count; ++b)
        for (int c = 0; c < al.count; ++c, ++k) {
          if (lp[k] < top - 30) continue;
          const int at[3] = {a, b, c};
          for (int d = 0; d < 3; ++d) {
            first[d] = std::min(first[d], at[d]);
            last[d] = std::max(last[d], at[d]);
          }
        }
    Axis* axes[3] = {&am, &aw, &al};
    const double support_low[3] = {priors.low - priors.spread / 2, priors.step, 0.0};
    const double support_high[3] = {priors.high + priors.spread / 2, 3 * priors.spread,
                                    priors.lapse_high};
    bool settled = true;
    for (int d = 0; d < (model.fit_lapse ? 3 : 2); ++d) {
      Axis& axis = *axes[d];
      const double h = axis.cell();
      const double low = std::max(support_low[d], axis.node(first[d]) - 1.5 * h);
      const double high = std::min(support_high[d], axis.node(last[d]) + 1.5 * h);
      if (high - low < 0.8 * (axis.high - axis.low)) settled = false;
      axis.low = low;
      axis.high = high;
    }
    if (settled) break;
  }
  // The box cut to where each marginal keeps all but 1e-10 of its mass on
  // either side (and a cell and a half beyond).
  {
    const std::vector<double> lp = log_density(model, priors, am, aw, al);
    const double top = *std::max_element(lp.begin(), lp.end());
    Axis* axes[3] = {&am, &aw, &al};
    std::vector<double> marginal[3];
    for (int d = 0; d < 3; ++d) marginal[d].assign(static_cast<std::size_t>(axes[d]->count), 0.0);
    double total = 0;
    std::size_t k = 0;
    for (int a = 0; a < am.count; ++a)
      for (int b = 0; b < aw.count; ++b)
        for (int c = 0; c < al.count; ++c, ++k) {
          const double v = std::exp(lp[k] - top);
          marginal[0][static_cast<std::size_t>(a)] += v;
          marginal[1][static_cast<std::size_t>(b)] += v;
          marginal[2][static_cast<std::size_t>(c)] += v;
          total += v;
        }
    for (int d = 0; d < (model.fit_lapse ? 3 : 2); ++d) {
      Axis& axis = *axes[d];
      int first = 0, last = axis.count - 1;
      for (double below = marginal[d][0]; below < 1e-10 * total && first < last;)
        below += marginal[d][static_cast<std::size_t>(++first)];
      for (double above = marginal[d][static_cast<std::size_t>(last)]; above < 1e-10 * total && last > first;)
        above += marginal[d][static_cast<std::size_t>(--last)];
      const double h = axis.cell();
      const double low = std::max(axis.low, axis.node(first) - 1.5 * h);
      const double high = std::min(axis.high, axis.node(last) + 1.5 * h);
      axis.low = low;
      axis.high = high;
    }
  }
  Posterior p;
  p.m = {am.low, am.high, nm};
  p.w = {aw.low, aw.high, nw};
  p.l = model.fit_lapse ? Axis{al.low, al.high, nl} : al;
  const std::vector<double> lp = log_density(model, priors, p.m, p.w, p.l);
  p.log_max = *std::max_element(lp.begin(), lp.end());
  p.mass.resize(lp.size());
  double total = 0;
  for (std::size_t k = 0; k < lp.size(); ++k) {
    p.mass[k] = std::exp(lp[k] - p.log_max);
    total += p.mass[k];
  }
  for (double& v : p.mass) v /= total;
  for (int d = 0; d < 3; ++d)
    p.marginal[d].assign(static_cast<std::size_t>(d == 0 ? nm : d == 1 ? nw : p.l.count), 0.0);
  for (int a = 0; a < p.m.count; ++a)
    for (int b = 0; b < p.w.count; ++b)
      for (int c = 0; c < p.l.count; ++c) {
        const double v = p.mass[p.index(a, b, c)];
        p.marginal[0][static_cast<std::size_t>(a)] += v;
        p.marginal[1][static_cast<std::size_t>(b)] += v;
        p.marginal[2][static_cast<std::size_t>(c)] += v;
      }
  return p;
}

// The quantile prob of a distribution given as masses on equal cells over
// [low, high], each spread evenly over its cell.
inline double cell_quantile(const std::vector<double>& masses, double low, double high,
                            double prob) {
  double total = 0;
  for (double v : masses) total += v;
  const double h = (high - low) / static_cast<double>(masses.size());
  double below = 0;
  for (std::size_t k = 0; k < masses.size(); ++k) {
    const double next = below + masses[k] / total;
    if (next >= prob && masses[k] > 0)
      return low + h * (static_cast<double>(k) + (prob - below) / (next - below));
    below = next;
  }
  return high;
}

// The quantile prob of the marginal of m (axis 0), w (1) or the lapse rate (2).
inline double axis_quantile(const Posterior& p, int axis, double prob) {
  const Axis& a = axis == 0 ? p.m : axis == 1 ? p.w : p.l;
  return cell_quantile(p.marginal[axis], a.low, a.high, prob);
}

// The marginal distribution function of m (axis 0), w (1) or the lapse
// rate (2) at v.
inline double axis_cdf(const Posterior& p, int axis, double v) {
  const Axis& a = axis == 0 ? p.m : axis == 1 ? p.w : p.l;
  double below = 0;
  for (std::size_t k = 0; k < p.marginal[axis].size(); ++k) {
    const double lo = a.low + static_cast<double>(k) * a.cell();
    below += p.marginal[axis][k] * std::clamp((v - lo) / a.cell(), 0.0, 1.0);
  }
  return below;
}

// The threshold's quantiles, conditional on the criterion being reached,
// and the posterior probability that it is not (criterion outside (guess,
// 1 - lapse)).  Each node's mass is spread evenly over the image of its m
// cell, on a fine histogram of the images' range; the probability counts
// the part of each lapse cell beyond 1 - criterion, the mass spread evenly
// over the cell.
struct ThresholdSummary {
  std::vector<double> quantiles;  // at the probabilities asked
  double undefined;
};

inline ThresholdSummary threshold_summary(const Model& model, double criterion,
                                          const Posterior& p, const std::vector<double>& probs) {
  struct Image {
    double lo, hi, mass;
  };
  std::vector<Image> images;
  double undefined = 0, top = 0;
  for (double v : p.mass) top = std::max(top, v);
  for (int c = 0; c < p.l.count; ++c) {
    const double l = p.l.node(c);
    const double q = (criterion - model.guess_of(l)) / (1 - model.guess_of(l) - l);
    const bool reached = q > 0 && q < 1;
    const double k = reached ? phi_inverse(q) / (2 * Z95) : 0.0;
    // The share of the cell beyond the lapse rate 1 - criterion.
    double beyond = reached ? 0.0 : 1.0;
    if (model.fit_lapse && criterion > model.guess) {
      const double lo = p.l.low + c * p.l.cell();
      beyond = std::clamp((lo + p.l.cell() - (1 - criterion)) / p.l.cell(), 0.0, 1.0);
    }
    for (int a = 0; a < p.m.count; ++a)
      for (int b = 0; b < p.w.count; ++b) {
        const double mass = p.mass[p.index(a, b, c)];
        undefined += beyond * mass;
        if (!reached) continue;
        if (mass < 1e-14 * top) continue;
        const double shift = p.w.node(b) * k;
        const double lo = p.m.node(a) - p.m.cell() / 2 + shift;
        images.push_back({lo, lo + p.m.cell(), mass});
      }
  }
  double low = INFINITY, high = -INFINITY;
  for (const Image& i : images) {
    low = std::min(low, i.lo);
    high = std::max(high, i.hi);
  }
  // Each image's parts in its end bins, and in the bins it covers whole a
  // constant, added up as a running sum of its changes.
  constexpr int BINS = 40000;
  const double h = (high - low) / BINS;
  std::vector<double> hist(BINS, 0.0), change(BINS + 1, 0.0);
  for (const Image& i : images) {
    const double density = i.mass / (i.hi - i.lo);
    const int first = std::min(BINS - 1, static_cast<int>((i.lo - low) / h));
    const int last = std::min(BINS - 1, static_cast<int>((i.hi - low) / h));
    if (first == last) {
      hist[static_cast<std::size_t>(first)] += i.mass;
      continue;
    }
    hist[static_cast<std::size_t>(first)] += density * (low + (first + 1) * h - i.lo);
    hist[static_cast<std::size_t>(last)] += density * (i.hi - (low + last * h));
    change[static_cast<std::size_t>(first + 1)] += density * h;
    change[static_cast<std::size_t>(last)] -= density * h;
  }
  double whole = 0;
  for (std::size_t j = 0; j < hist.size(); ++j) {
    whole += change[j];
    hist[j] = std::max(0.0, hist[j] + whole);
  }
  ThresholdSummary s;
  for (double prob : probs) s.quantiles.push_back(cell_quantile(hist, low, high, prob));
  s.undefined = undefined;
  return s;
}

// The quantiles of P at level x over the nodes (each node's P with its mass).
inline std::vector<double> band_quantiles(const Model& model, const Posterior& p, double x,
                                          const std::vector<double>& probs) {
  // The masses on 2^20 equal bins of P over [0, 1], each quantile the
  // middle of the bin where the distribution function reaches it.
  constexpr int BINS = 1 << 20;
  std::vector<double> hist(BINS, 0.0);
  for (int a = 0; a < p.m.count; ++a)
    for (int b = 0; b < p.w.count; ++b) {
      const double s = phi(2.0 * Z95 * (x - p.m.node(a)) / p.w.node(b));
      for (int c = 0; c < p.l.count; ++c) {
        const double value = model.guess_of(p.l.node(c)) + (1.0 - model.guess_of(p.l.node(c)) - p.l.node(c)) * s;
        const int bin = std::clamp(static_cast<int>(value * BINS), 0, BINS - 1);
        hist[static_cast<std::size_t>(bin)] += p.mass[p.index(a, b, c)];
      }
    }
  std::vector<double> out;
  for (double prob : probs) {
    double below = 0;
    int k = 0;
    while (k + 1 < BINS && below + hist[static_cast<std::size_t>(k)] < prob)
      below += hist[static_cast<std::size_t>(k++)];
    out.push_back((k + 0.5) / BINS);
  }
  return out;
}

}  // namespace brute

#endif
