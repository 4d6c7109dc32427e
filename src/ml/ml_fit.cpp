// The maximum-likelihood fit of a psychometric function with guess and lapse
// rates: its algorithms are described in ml_fit.h.
#include "ml/ml_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "distributions/chi_squared.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double EPSILON = std::numeric_limits<double>::epsilon();

// Newton iterations of one fit of (a, b) before it gives up.
constexpr int MAX_ITERATIONS = 100;
// Halvings of one step before it gives up.
constexpr int MAX_HALVINGS = 60;
// A level whose F is closer than this to 0 or 1 is treated as saturated by
// the check for a fit that has run off to a step function.
constexpr double SATURATED = 1e-13;
// Newton steps that polish a fitted lapse rate.
constexpr int MAX_LAPSE_STEPS = 4;
// Brent's tolerances for the lapse rate: relative (the square root of the
// machine epsilon, as Brent advises) and absolute.
constexpr double LAPSE_RELATIVE_TOLERANCE = 1.4901161193847656e-08;
constexpr double LAPSE_ABSOLUTE_TOLERANCE = 1e-6;

// The sigmoid with the derivative of its density, dF'/dz.
struct Probit {
  static SigmoidValues values(double z) { return probit_values(z); }
  static double density_slope(double z, const SigmoidValues& v) { return -z * v.density; }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::probit, p); }
  // The density alone, to the accuracy the starting line needs.
  static double density(double z) { return 0.3989422804014327 * std::exp(-0.5 * z * z); }
};

struct Logit {
  static SigmoidValues values(double z) { return logit_values(z); }
  static double density_slope(double, const SigmoidValues& v) {
    return v.density * (v.upper - v.cdf);
  }
  static double quantile(double p) { return sigmoid_quantile(Sigmoid::logit, p); }
  static double density(double z) { return logit_values(z).density; }
};

struct Rows {
  std::span<const float> levels;
  std::span<const int> trials;
  std::span<const int> positives;
  double center;  // the mean level: the fit works with x - center
  double total_trials;

  std::size_t size() const { return levels.size(); }
  double x(std::size_t i) const { return static_cast<double>(levels[i]) - center; }
};

// A line in the centred levels: z = a + b (level - center).
struct Line {
  double a;
  double b;
};

// The log-likelihood without the binomial coefficients at one line and
// lapse rate, its first and second derivatives with respect to (a, b, l)
// (as the score and the observed information, the negative Hessian) and the
// expected information in (a, b).
struct Evaluation {
  double log_likelihood;
  double score_a, score_b, score_l;
  double observed_aa, observed_ab, observed_bb;
  double observed_al, observed_bl, observed_ll;
  double expected_aa, expected_ab, expected_bb;
  // Whether two distinct levels have F at least SATURATED from 0 and 1: with
  // fewer the line has run off towards a step function.
  bool two_graded_levels;
};

// y log P + (n - y) log(1 - P), a term with a zero count being 0.
double row_log_likelihood(int y, int n, double p, double q) {
  double value = 0.0;
  if (y > 0) value += y * std::log(p);
  if (n - y > 0) value += (n - y) * std::log(q);
  return value;
}

template <class Kind>
Evaluation evaluate(const Rows& rows, double g, double l, Line line) {
  const double s = 1.0 - g - l;
  Evaluation e{};
  bool graded = false;
  float graded_level = 0.0f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = rows.x(i);
    const int n = rows.trials[i];
    const int y = rows.positives[i];
    const double z = line.a + line.b * x;
    const SigmoidValues v = Kind::values(z);
    if (v.cdf >= SATURATED && v.upper >= SATURATED && !e.two_graded_levels) {
      if (graded && rows.levels[i] != graded_level) e.two_graded_levels = true;
      graded = true;
      graded_level = rows.levels[i];
    }
    const double p = g + s * v.cdf;    // P
    const double q = l + s * v.upper;  // 1 - P, without cancellation
    e.log_likelihood += row_log_likelihood(y, n, p, q);
    if (!(p > 0.0 && q > 0.0)) continue;  // a row whose log-likelihood is -inf or 0
    // dl/dP and -d2l/dP2.
    const double yp = y > 0 ? y / p : 0.0;
    const double yq = n - y > 0 ? (n - y) / q : 0.0;
    const double first = yp - yq;
    const double second = yp / p + yq / q;
    const double dp = s * v.density;  // dP/dz
    const double slope = s * Kind::density_slope(z, v);
    const double u = first * dp;                    // dl/dz
    const double h = second * dp * dp - first * slope;  // -d2l/dz2
    const double w = n * dp * dp / (p * q);         // expected information in z
    const double ul = -first * v.cdf;               // dl/dl (dP/dl = -F)
    const double hzl = first * v.density - second * dp * v.cdf;  // -d2l/dz dl
    const double hll = second * v.cdf * v.cdf;      // -d2l/dl2
    e.score_a += u;
    e.score_b += u * x;
    e.score_l += ul;
    e.observed_aa += h;
    e.observed_ab += h * x;
    e.observed_bb += h * x * x;
    e.observed_al += hzl;
    e.observed_bl += hzl * x;
    e.observed_ll += hll;
    e.expected_aa += w;
    e.expected_ab += w * x;
    e.expected_bb += w * x * x;
  }
  return e;
}

// The proportions' classes at a lapse rate: at chance (y/n <= g), at the top
// (y/n >= 1 - l), or graded.
bool at_chance(int y, int n, double g) { return y <= g * n; }
bool at_top(int y, int n, double l) { return n - y <= l * n; }

// Why the data at lapse rate l have no finite maximum, from the counts:
// every level at chance or at the top, one distinct level, or levels at
// chance and at the top on either side of a point (rising or falling).
// Rising: the levels not at chance all lie at or above the greatest level
// not at the top.
MlCause cause_from_counts(const Rows& rows, double g, double l) {
  bool any_not_at_chance = false, any_not_at_top = false;
  double lowest = INFINITY, highest = -INFINITY;
  double lowest_not_chance = INFINITY, highest_not_chance = -INFINITY;
  double lowest_not_top = INFINITY, highest_not_top = -INFINITY;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = rows.levels[i];
    lowest = std::fmin(lowest, x);
    highest = std::fmax(highest, x);
    if (!at_chance(rows.positives[i], rows.trials[i], g)) {
      any_not_at_chance = true;
      lowest_not_chance = std::fmin(lowest_not_chance, x);
      highest_not_chance = std::fmax(highest_not_chance, x);
    }
    if (!at_top(rows.positives[i], rows.trials[i], l)) {
      any_not_at_top = true;
      lowest_not_top = std::fmin(lowest_not_top, x);
      highest_not_top = std::fmax(highest_not_top, x);
    }
  }
  if (!any_not_at_chance) return MlCause::all_at_chance;
  if (!any_not_at_top) return MlCause::all_at_top;
  if (lowest == highest) return MlCause::no_trend;
  if (highest_not_top <= lowest_not_chance || highest_not_chance <= lowest_not_top)
    return MlCause::separation;
  return MlCause::none;
}

// The supremum of the log-likelihood over the boundary of the (a, b) plane
// at lapse rate l, and what it is.  As (a, b) runs off to infinity, F tends
// to 0 or 1 at every level (P to g or 1 - l) except at the levels where
// a + b x stays bounded, which are those of a single level t, whose F may
// tend to any value.  The best of these limits gives the levels at t their
// pooled proportion held within [g, 1 - l] and the levels on the rising or
// falling side of t the value g or 1 - l; every limit with no level at t,
// all at g and all at 1 - l included, is one of these with the levels at t
// held to g or 1 - l, and is no better.
struct Boundary {
  double value;
  MlCause cause;  // all_at_chance, all_at_top or separation
};

// A sum of log-likelihood terms, the infinite ones (log 0) counted apart so
// that partial sums can be subtracted.
struct Sum {
  double finite = 0.0;
  int infinite = 0;

  void add(double term) {
    if (std::isinf(term))
      ++infinite;
    else
      finite += term;
  }
  Sum minus(const Sum& other) const { return {finite - other.finite, infinite - other.infinite}; }
  Sum plus(const Sum& other) const { return {finite + other.finite, infinite + other.infinite}; }
  double value() const { return infinite > 0 ? -INFINITY : finite; }
};

class BoundarySearch {
 public:
  BoundarySearch(const Rows& rows, double g, double l)
      : rows_(rows), g_(g), l_(l), log_chance_(std::log(g)), log_not_chance_(std::log1p(-g)),
        log_top_(std::log1p(-l)), log_not_top_(std::log(l)) {}

  Boundary supremum() const {
    const int order = level_order();
    return order != 0 ? scan(order) : search();
  }

 private:
  // The log-likelihood of a level at P = g (chance) or P = 1 - l.
  double side(std::size_t i, bool chance) const {
    const int y = rows_.positives[i], n = rows_.trials[i];
    double value = 0.0;
    if (y > 0) value += y * (chance ? log_chance_ : log_top_);
    if (n - y > 0) value += (n - y) * (chance ? log_not_chance_ : log_not_top_);
    return value;
  }

  // Levels at the step with y positives of n: their pooled proportion held
  // within [g, 1 - l].
  struct Step {
    double value;
    double p;
  };
  Step pooled(double y, double n) const {
    const double p = std::fmin(std::fmax(y / n, g_), 1.0 - l_);
    double value = 0.0;
    if (y > 0) value += y * std::log(p);
    if (n - y > 0) value += (n - y) * std::log1p(-p);
    return {value, p};
  }

  void consider(Boundary* best, double value, bool any_chance, bool any_top, double p) const {
    if (!(value > best->value)) return;
    best->value = value;
    if (!any_top && p == g_)
      best->cause = MlCause::all_at_chance;
    else if (!any_chance && p == 1.0 - l_)
      best->cause = MlCause::all_at_top;
    else
      best->cause = MlCause::separation;
  }

  // +1 for levels in ascending order, -1 for descending, 0 for neither.
  int level_order() const {
    bool ascending = true, descending = true;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
      ascending = ascending && rows_.levels[i - 1] <= rows_.levels[i];
      descending = descending && rows_.levels[i - 1] >= rows_.levels[i];
    }
    return ascending ? 1 : descending ? -1 : 0;
  }

  // Sorted levels: one pass over the steps at each distinct level, with the
  // sums of the levels before and after the step.
  Boundary scan(int order) const {
    const std::size_t k = rows_.size();
    auto index = [&](std::size_t m) { return order > 0 ? m : k - 1 - m; };
    Sum total_chance, total_top;
    for (std::size_t m = 0; m < k; ++m) {
      total_chance.add(side(index(m), true));
      total_top.add(side(index(m), false));
    }
    Boundary best{-INFINITY, MlCause::separation};
    Sum before_chance, before_top;
    for (std::size_t m = 0; m < k;) {
      const float t = rows_.levels[index(m)];
      Sum block_chance, block_top;
      double y = 0.0, n = 0.0;
      std::size_t end = m;
      for (; end < k && rows_.levels[index(end)] == t; ++end) {
        block_chance.add(side(index(end), true));
        block_top.add(side(index(end), false));
        y += rows_.positives[index(end)];
        n += rows_.trials[index(end)];
      }
      const Step step = pooled(y, n);
      const bool any_before = m > 0, any_after = end < k;
      // Rising: chance below the step, the top above it.
      const Sum after_top = total_top.minus(before_top).minus(block_top);
      consider(&best, before_chance.plus(after_top).value() + step.value, any_before,
               any_after, step.p);
      // Falling: the top below, chance above.
      const Sum after_chance = total_chance.minus(before_chance).minus(block_chance);
      consider(&best, before_top.plus(after_chance).value() + step.value, any_after,
               any_before, step.p);
      before_chance = before_chance.plus(block_chance);
      before_top = before_top.plus(block_top);
      m = end;
    }
    return best;
  }

  // Levels in no order: every step against every level.
  Boundary search() const {
    Boundary best{-INFINITY, MlCause::separation};
    for (int rising = 1; rising >= 0; --rising) {
      for (std::size_t j = 0; j < rows_.size(); ++j) {
        const float t = rows_.levels[j];
        bool repeated = false;
        for (std::size_t k = 0; k < j && !repeated; ++k) repeated = rows_.levels[k] == t;
        if (repeated) continue;
        Sum sides;
        double y = 0.0, n = 0.0;
        bool any_chance = false, any_top = false;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
          const float x = rows_.levels[i];
          if (x == t) {
            y += rows_.positives[i];
            n += rows_.trials[i];
            continue;
          }
          const bool chance = rising ? x < t : x > t;
          (chance ? any_chance : any_top) = true;
          sides.add(side(i, chance));
        }
        const Step step = pooled(y, n);
        consider(&best, sides.value() + step.value, any_chance, any_top, step.p);
      }
    }
    return best;
  }

  const Rows& rows_;
  double g_, l_;
  double log_chance_, log_not_chance_, log_top_, log_not_top_;
};

Boundary boundary_supremum(const Rows& rows, double g, double l) {
  return BoundarySearch(rows, g, l).supremum();
}

// Whether every level has the same proportion (exactly, in integers).
bool equal_proportions(const Rows& rows) {
  const std::int64_t y0 = rows.positives[0], n0 = rows.trials[0];
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows.positives[i] * n0 != y0 * rows.trials[i]) return false;
  return true;
}

// The proportion p held inside (0, 1) by half a trial.
double held_inside(double p, int n) {
  const double margin = 0.5 / (n + 1.0);
  return std::fmin(std::fmax(p, margin), 1.0 - margin);
}

// The line of the common proportion of all data (slope 0).
template <class Kind>
Line level_line(const Rows& rows, double g, double l) {
  std::int64_t y = 0, n = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    y += rows.positives[i];
    n += rows.trials[i];
  }
  const double q = (static_cast<double>(y) / static_cast<double>(n) - g) / (1.0 - g - l);
  return {Kind::quantile(std::fmin(std::fmax(q, 1e-6), 1.0 - 1e-6)), 0.0};
}

// The starting line: weighted least squares of F^-1 of the proportions
// (y + 1/2) / (n + 1), rescaled to (0, 1) by g and l, on the centred levels,
// each weighted by its binomial information n F'^2 / (P (1 - P)).  One pass
// of sums: the levels are centred on their mean already.
template <class Kind>
Line start_line(const Rows& rows, double g, double l) {
  const double s = 1.0 - g - l;
  double sw = 0, swx = 0, swz = 0, swxx = 0, swxz = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int n = rows.trials[i];
    const double adjusted = (rows.positives[i] + 0.5) / (n + 1.0);
    const double q = held_inside((adjusted - g) / s, n);
    const double z = Kind::quantile(q);
    const double f = Kind::density(z);
    const double p = g + s * q;
    const double w = n * s * s * f * f / (p * (1.0 - p));
    const double x = rows.x(i);
    sw += w;
    swx += w * x;
    swz += w * z;
    swxx += w * x * x;
    swxz += w * x * z;
  }
  const double mean_x = swx / sw, mean_z = swz / sw;
  const double sxx = swxx - swx * mean_x;
  const double b = (swxz - swx * mean_z) / sxx;
  if (!(sxx > 0) || !std::isfinite(b)) return level_line<Kind>(rows, g, l);
  return {mean_z - b * mean_x, b};
}

enum class Verdict { converged, step_function, not_converged };

struct LineFit {
  Line line;
  Evaluation at;
  int iterations;
  Verdict verdict;
  MlCause cause;  // for step_function
};

// The information matrix used for the step: observed where positive
// definite (and not near singular), else expected.  Returns false when
// neither is usable.
bool step_direction(const Evaluation& e, double* da, double* db, double* decrement) {
  double maa = e.observed_aa, mab = e.observed_ab, mbb = e.observed_bb;
  double det = maa * mbb - mab * mab;
  if (!(maa > 0 && mbb > 0 && det > 1e-8 * maa * mbb)) {
    maa = e.expected_aa;
    mab = e.expected_ab;
    mbb = e.expected_bb;
    det = maa * mbb - mab * mab;
    if (!(maa > 0 && mbb > 0 && det > 1e-15 * maa * mbb)) return false;
  }
  *da = (mbb * e.score_a - mab * e.score_b) / det;
  *db = (maa * e.score_b - mab * e.score_a) / det;
  *decrement = e.score_a * *da + e.score_b * *db;
  return std::isfinite(*decrement);
}

// Maximises the log-likelihood over (a, b) at lapse rate l from start.
template <class Kind>
LineFit fit_line(const Rows& rows, double g, double l, Line start, double tolerance) {
  LineFit fit{start, evaluate<Kind>(rows, g, l, start), 0, Verdict::not_converged,
              MlCause::none};
  if (!std::isfinite(fit.at.log_likelihood)) {
    fit.line = level_line<Kind>(rows, g, l);
    fit.at = evaluate<Kind>(rows, g, l, fit.line);
  }
  while (true) {
    double da, db, decrement;
    const bool usable = step_direction(fit.at, &da, &db, &decrement);
    if (usable && decrement <= tolerance) {
      fit.verdict = Verdict::converged;
      break;
    }
    if (!usable || fit.iterations == MAX_ITERATIONS) break;
    // Rounding of the sum allows the log-likelihood to fall by this much.
    const double noise = 1e-14 * (std::fabs(fit.at.log_likelihood) + 1.0);
    double t = 1.0;
    bool accepted = false;
    for (int halving = 0; halving <= MAX_HALVINGS; ++halving, t *= 0.5) {
      const Line trial{fit.line.a + t * da, fit.line.b + t * db};
      const Evaluation e = evaluate<Kind>(rows, g, l, trial);
      if (e.log_likelihood >= fit.at.log_likelihood - noise) {
        fit.line = trial;
        fit.at = e;
        accepted = true;
        break;
      }
    }
    ++fit.iterations;
    if (!accepted) break;
  }
  // A maximum at two or more graded levels is a maximum, and with g = l = 0,
  // where the log-likelihood is concave, the only one.  A fit that has run
  // off towards a step function, or that stays below the supremum on the
  // boundary (where g > 0 or l > 0 allows a local maximum below it), has no
  // finite maximum.
  const bool saturated = !fit.at.two_graded_levels;
  if (fit.verdict == Verdict::converged && !saturated && g == 0.0 && l == 0.0) return fit;
  const Boundary boundary = boundary_supremum(rows, g, l);
  const double noise = 1e-12 * (std::fabs(boundary.value) + 1.0);
  if (saturated || fit.at.log_likelihood <= boundary.value + noise) {
    fit.verdict = Verdict::step_function;
    fit.cause = boundary.cause;
  }
  return fit;
}

// One point of the profile log-likelihood over the lapse rate.
struct ProfilePoint {
  double lapse;
  double value;  // the maximum, or the supremum when not finite
  bool finite;
  MlCause cause;
  LineFit fit;
};

template <class Kind>
class LapseProfile {
 public:
  LapseProfile(const Rows& rows, double g, double tolerance)
      : rows_(rows), g_(g), tolerance_(tolerance), warm_(start_line<Kind>(rows, g, 0.0)) {}

  ProfilePoint at(double l) {
    ProfilePoint point{l, NaN, false, MlCause::none, {}};
    const MlCause counts = cause_from_counts(rows_, g_, l);
    if (counts != MlCause::none) {
      point.value = boundary_supremum(rows_, g_, l).value;
      point.cause = counts;
      return point;
    }
    point.fit = fit_line<Kind>(rows_, g_, l, warm_, tolerance_);
    iterations_ += point.fit.iterations;
    point.value = point.fit.at.log_likelihood;
    if (point.fit.verdict == Verdict::converged) {
      point.finite = true;
      warm_ = point.fit.line;
    } else {
      point.cause = point.fit.verdict == Verdict::step_function ? point.fit.cause
                                                                : MlCause::none;
    }
    return point;
  }

  int iterations() const { return iterations_; }

 private:
  const Rows& rows_;
  double g_;
  double tolerance_;
  Line warm_;
  int iterations_ = 0;
};

// The curvature of the profile log-likelihood in l at a maximum over (a, b):
// minus the Schur complement of the observed information in (a, b), whose
// negative it returns (positive at a maximum of the profile).
double profile_information(const Evaluation& e) {
  const double det = e.observed_aa * e.observed_bb - e.observed_ab * e.observed_ab;
  if (!(e.observed_aa > 0 && det > 0)) return NaN;
  const double ra = (e.observed_bb * e.observed_al - e.observed_ab * e.observed_bl) / det;
  const double rb = (e.observed_aa * e.observed_bl - e.observed_ab * e.observed_al) / det;
  return e.observed_ll - (e.observed_al * ra + e.observed_bl * rb);
}

// The search for data whose profile has points without a finite maximum
// over (a, b), where only its values are known: Brent's localmin on -profile
// over [0, ML_LAPSE_MAX], then Newton steps on the profile's derivative from
// a finite point, then the comparison with both bounds.
template <class Kind>
ProfilePoint search_profile_values(LapseProfile<Kind>& profile, const ProfilePoint& lower,
                                   const ProfilePoint& upper, double tolerance) {
  const double golden = 0.3819660112501051;  // (3 - sqrt 5) / 2
  double a = 0.0, b = ML_LAPSE_MAX;
  double v = a + golden * (b - a);
  double w = v;
  ProfilePoint best = profile.at(v);
  double fv = -best.value, fw = fv;
  double d = 0.0, e = 0.0;
  while (true) {
    const double x = best.lapse;
    const double fx = -best.value;
    const double m = 0.5 * (a + b);
    const double tol = LAPSE_RELATIVE_TOLERANCE * std::fabs(x) + LAPSE_ABSOLUTE_TOLERANCE;
    const double t2 = 2.0 * tol;
    if (std::fabs(x - m) <= t2 - 0.5 * (b - a)) break;
    double p = 0.0, q = 0.0, r = 0.0;
    if (std::fabs(e) > tol) {
      // A parabola through x, w and v.
      r = (x - w) * (fx - fv);
      q = (x - v) * (fx - fw);
      p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0)
        p = -p;
      else
        q = -q;
      r = e;
      e = d;
    }
    if (std::fabs(p) < std::fabs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
      d = p / q;
      const double u = x + d;
      if (u - a < t2 || b - u < t2) d = x < m ? tol : -tol;
    } else {
      // A golden-section step into the larger part.
      e = (x < m ? b : a) - x;
      d = golden * e;
    }
    const double u = x + (std::fabs(d) >= tol ? d : (d > 0.0 ? tol : -tol));
    ProfilePoint next = profile.at(u);
    const double fu = -next.value;
    if (fu <= fx) {
      if (u < x)
        b = x;
      else
        a = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      best = next;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }

  // Newton steps on the derivative of the profile, which at a maximum over
  // (a, b) is the score in l.
  for (int step = 0; step < MAX_LAPSE_STEPS && best.finite; ++step) {
    const double information = profile_information(best.fit.at);
    const double score = best.fit.at.score_l;
    if (!(information > 0) || score * score / information <= tolerance) break;
    const double l = std::fmin(std::fmax(best.lapse + score / information, 0.0), ML_LAPSE_MAX);
    if (l == best.lapse) break;
    const ProfilePoint next = profile.at(l);
    const double noise = 1e-14 * (std::fabs(best.value) + 1.0);
    if (!(next.value >= best.value - noise)) break;
    best = next;
  }

  if (lower.value >= best.value && lower.value >= upper.value) return lower;
  if (upper.value >= best.value) return upper;
  return best;
}

// The better of two points, the first on a tie.
const ProfilePoint& better(const ProfilePoint& a, const ProfilePoint& b) {
  return b.value > a.value ? b : a;
}

// The maximum of the profile log-likelihood over [0, ML_LAPSE_MAX].  Where
// the profile has a finite maximum over (a, b) at each point, its derivative
// is the score in l there and its curvature comes from the information in
// (a, b, l): the signs of the derivative at the bounds place the maximum at a
// bound or bracket an interior root, which Newton's method finds, with
// bisection whenever a step would leave the bracket (the safeguarded Newton
// method: Press, Teukolsky, Vetterling and Flannery, 2007, Numerical Recipes,
// 3rd ed., section 9.4).  The result is compared with both bounds.  Where a
// point has no finite maximum, the search by values takes over.
template <class Kind>
ProfilePoint maximise_profile(LapseProfile<Kind>& profile, double tolerance) {
  const ProfilePoint lower = profile.at(0.0);
  const ProfilePoint upper = profile.at(ML_LAPSE_MAX);
  if (!lower.finite || !upper.finite)
    return search_profile_values(profile, lower, upper, tolerance);
  const double rise_lower = lower.fit.at.score_l;
  const double rise_upper = upper.fit.at.score_l;
  if (rise_lower <= 0 && rise_upper >= 0) return better(lower, upper);
  if (rise_lower <= 0) return lower;
  if (rise_upper >= 0) return upper;

  // A root of the derivative in (low, high): positive at low, negative at
  // high.  First the secant point.
  double low = 0.0, high = ML_LAPSE_MAX;
  double l = rise_lower * ML_LAPSE_MAX / (rise_lower - rise_upper);
  for (int step = 0; step < MAX_ITERATIONS; ++step) {
    const ProfilePoint point = profile.at(l);
    if (!point.finite) return search_profile_values(profile, lower, upper, tolerance);
    const double rise = point.fit.at.score_l;
    const double information = profile_information(point.fit.at);
    if (rise > 0)
      low = l;
    else
      high = l;
    const bool settled = (information > 0 && rise * rise / information <= tolerance) ||
                         high - low <= 4 * EPSILON * l || rise == 0;
    if (settled) return better(better(point, lower), upper);
    const double newton = l + rise / information;
    l = information > 0 && newton > low && newton < high ? newton : 0.5 * (low + high);
  }
  return search_profile_values(profile, lower, upper, tolerance);
}

MlFit empty_fit(MlStatus status, MlCause cause, int df) {
  return {status, cause, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, df, NaN, 0};
}

// log of the binomial coefficient n over y (lgamma_r: the sign is not
// stored in a global as std::lgamma does).
double log_binomial_coefficient(int n, int y) {
  int sign;
  return lgamma_r(n + 1.0, &sign) - lgamma_r(y + 1.0, &sign) - lgamma_r(n - y + 1.0, &sign);
}

// Every field of the result from the estimates.
template <class Kind>
MlFit complete(const Rows& rows, double g, double l, Line line, double log_likelihood,
               double criterion, int df, int iterations, MlCause cause) {
  MlFit fit = empty_fit(MlStatus::converged, MlCause::none, df);
  const double s = 1.0 - g - l;
  fit.intercept = line.a - line.b * rows.center;
  fit.slope = line.b;
  fit.lapse = l;
  fit.gradient = line.b;
  fit.inverse_gradient = 1.0 / line.b;
  fit.iterations = iterations;
  double constant = 0.0, deviance = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int n = rows.trials[i];
    const int y = rows.positives[i];
    const SigmoidValues v = Kind::values(line.a + line.b * rows.x(i));
    const double p = g + s * v.cdf;
    const double q = l + s * v.upper;
    constant += log_binomial_coefficient(n, y);
    if (y > 0) deviance += y * std::log(y / (n * p));
    if (n - y > 0) deviance += (n - y) * std::log((n - y) / (n * q));
  }
  fit.log_likelihood = log_likelihood + constant;
  // Each term may be negative; their sum is not, but its rounding may leave
  // it a hair below 0 where the counts are huge.
  fit.deviance = std::max(0.0, 2.0 * deviance);
  fit.p_value = df >= 1 ? chi_squared_upper(fit.deviance, df) : NaN;
  if (cause == MlCause::no_trend || line.b == 0.0) {
    // No trend: the same proportion everywhere, or proportions that rise
    // and fall again so evenly that the best slope is 0.
    fit.status = MlStatus::no_threshold;
    fit.cause = MlCause::no_trend;
    fit.inverse_gradient = NaN;
  } else if (!(criterion > g && criterion < 1.0 - l)) {
    fit.status = MlStatus::no_threshold;
    fit.cause = MlCause::criterion_outside;
  } else {
    fit.threshold = rows.center + (Kind::quantile((criterion - g) / s) - line.a) / line.b;
  }
  return fit;
}

template <class Kind>
MlFit fit_model(const Rows& rows, const MlModel& model, double criterion, int df) {
  const double g = model.guess;
  const double tolerance = 1e-20 + 1e-24 * rows.total_trials;
  const double l0 = model.fit_lapse ? 0.0 : model.lapse;

  const MlCause cause = cause_from_counts(rows, g, l0);
  if (cause != MlCause::none) return empty_fit(MlStatus::no_finite_maximum, cause, df);
  if (equal_proportions(rows)) {
    const Line line = level_line<Kind>(rows, g, l0);
    return complete<Kind>(rows, g, l0, line, evaluate<Kind>(rows, g, l0, line).log_likelihood,
                          criterion, df, 0, MlCause::no_trend);
  }

  if (!model.fit_lapse) {
    const LineFit fit = fit_line<Kind>(rows, g, l0, start_line<Kind>(rows, g, l0), tolerance);
    if (fit.verdict == Verdict::step_function) {
      MlFit result = empty_fit(MlStatus::no_finite_maximum, fit.cause, df);
      result.iterations = fit.iterations;
      return result;
    }
    if (fit.verdict == Verdict::not_converged) {
      MlFit result = empty_fit(MlStatus::not_converged, MlCause::none, df);
      result.iterations = fit.iterations;
      return result;
    }
    return complete<Kind>(rows, g, l0, fit.line, fit.at.log_likelihood, criterion, df,
                          fit.iterations, MlCause::none);
  }

  LapseProfile<Kind> profile(rows, g, tolerance);
  const ProfilePoint best = maximise_profile(profile, tolerance);
  if (!best.finite) {
    MlFit result = empty_fit(best.cause == MlCause::none ? MlStatus::not_converged
                                                         : MlStatus::no_finite_maximum,
                             best.cause, df);
    result.iterations = profile.iterations();
    return result;
  }
  return complete<Kind>(rows, g, best.lapse, best.fit.line, best.fit.at.log_likelihood,
                        criterion, df, profile.iterations(), MlCause::none);
}

bool valid(std::span<const float> levels, std::span<const int> trials,
           std::span<const int> positives, const MlModel& model, double criterion) {
  if (levels.empty() || levels.size() != trials.size() || levels.size() != positives.size())
    return false;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (!std::isfinite(levels[i]) || trials[i] < 1 || positives[i] < 0 ||
        positives[i] > trials[i])
      return false;
  }
  const double g = model.guess;
  if (!(g >= 0.0 && g < 1.0)) return false;
  if (model.fit_lapse) {
    if (!(g + ML_LAPSE_MAX < 1.0)) return false;
  } else if (!(model.lapse >= 0.0 && g + model.lapse < 1.0)) {
    return false;
  }
  return std::isfinite(criterion);
}

}  // namespace

MlFit ml_fit(std::span<const float> levels, std::span<const int> trials,
             std::span<const int> positives, const MlModel& model, double criterion) {
  const int df = static_cast<int>(levels.size()) - (model.fit_lapse ? 3 : 2);
  if (!valid(levels, trials, positives, model, criterion))
    return empty_fit(MlStatus::invalid_input, MlCause::none, df);
  double sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    sum += levels[i];
    total += trials[i];
  }
  const Rows rows{levels, trials, positives, sum / static_cast<double>(levels.size()), total};
  if (model.sigmoid == Sigmoid::probit) return fit_model<Probit>(rows, model, criterion, df);
  return fit_model<Logit>(rows, model, criterion, df);
}
