#include "ml/joint_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "distributions/log_gamma.h"
#include "distributions/sigmoid.h"
#include "ml/fit_rows.h"
#include "ml/line_evaluation.h"
#include "ml/sigmoid_kinds.h"

namespace tarnwick {

namespace {

constexpr int JOINT_MAX_ITERATIONS = 200;
constexpr int JOINT_MAX_HALVINGS = 60;

// Where each parameter of each condition lies in the vector of the joint
// parameters: thresholds, then slopes, then lapse rates (where fitted),
// one of each shared parameter and one per condition of the others.
struct Layout {
  int conditions;
  bool fit_lapse;
  unsigned shared;
  int slopes, lapses, count;

  int threshold(int c) const { return shared & ML_SHARED_THRESHOLD ? 0 : c; }
  int slope(int c) const { return slopes + (shared & ML_SHARED_SLOPE ? 0 : c); }
  int lapse(int c) const { return lapses + (shared & ML_SHARED_LAPSE ? 0 : c); }
  bool is_lapse(int i) const { return fit_lapse && i >= lapses; }
};

Layout layout_of(int conditions, const MlModel& model, unsigned shared) {
  if (!model.fit_lapse) shared &= ~static_cast<unsigned>(ML_SHARED_LAPSE);
  Layout layout{conditions, model.fit_lapse, shared, 0, 0, 0};
  layout.slopes = shared & ML_SHARED_THRESHOLD ? 1 : conditions;
  layout.lapses = layout.slopes + (shared & ML_SHARED_SLOPE ? 1 : conditions);
  layout.count = layout.lapses + (model.fit_lapse ? (shared & ML_SHARED_LAPSE ? 1 : conditions) : 0);
  return layout;
}

// z*(l), the z at which P reaches the criterion, and its first two
// derivatives in l: with u = (criterion - g) / (1 - g - l) = F(z*),
// u' = f z*' and u'' = f' z*'^2 + f z*''.
struct Anchor {
  bool usable;
  double z, dz, d2z;
};

Anchor anchor_of(Sigmoid sigmoid, double g, double l, double criterion) {
  const double scale = 1.0 - g - l;
  const double u = (criterion - g) / scale;
  if (!(u > 0.0 && u < 1.0)) return Anchor{false, NAN, NAN, NAN};
  const double z = sigmoid_quantile(sigmoid, u);
  const double f = sigmoid_density(sigmoid, z);
  if (!(std::isfinite(z) && f > 0.0)) return Anchor{false, NAN, NAN, NAN};
  const double du = u / scale, d2u = 2.0 * u / (scale * scale);
  const double dz = du / f;
  const double d2z = (d2u - sigmoid_density_derivative(sigmoid, z) * dz * dz) / f;
  return Anchor{true, z, dz, d2z};
}

struct Rows {
  std::vector<MlRows> rows;
  double trials = 0;
  double log_coefficients = 0;  // the binomial coefficients' logarithms, summed
};

Rows rows_of(std::span<const MlJointCondition> conditions) {
  Rows r;
  for (const MlJointCondition& c : conditions) {
    double sum = 0, trials = 0;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      sum += static_cast<double>(c.levels[i]);
      trials += c.trials[i];
      r.log_coefficients += log_binomial_coefficient(c.trials[i], c.positives[i]);
    }
    const double center = c.levels.empty() ? 0.0 : sum / static_cast<double>(c.levels.size());
    r.rows.push_back(MlRows{c.levels, c.trials, c.positives, center, trials});
    r.trials += trials;
  }
  return r;
}

struct Evaluation {
  bool usable = false;
  double log_likelihood = -INFINITY;
  std::vector<double> score;        // in the joint parameters
  std::vector<double> information;  // minus the second derivatives, count x count
};

// The joint log-likelihood at theta, and with derivatives its score and
// observed information: condition c's, in its own (a, b, l) about its
// centre m with a = z*(l) + b (m - t), carried to (t, b, l) by
//   J = [[-b, m - t, z*'], [0, 1, 0], [0, 0, 1]],
// the information as J' O J minus the score of a times the second
// derivatives of a (d2a/dt db = -1, d2a/dl2 = z*'').
template <class Kind>
Evaluation evaluate(std::span<const MlJointCondition> conditions, const Rows& rows,
                    const MlModel& model, const Layout& layout, const std::vector<double>& theta,
                    bool derivatives) {
  Evaluation out;
  const int n = layout.count;
  if (derivatives) {
    out.score.assign(static_cast<std::size_t>(n), 0.0);
    out.information.assign(static_cast<std::size_t>(n * n), 0.0);
  }
  double total = 0.0;
  for (int c = 0; c < layout.conditions; ++c) {
    const double t = theta[static_cast<std::size_t>(layout.threshold(c))];
    const double b = theta[static_cast<std::size_t>(layout.slope(c))];
    const double l = layout.fit_lapse ? theta[static_cast<std::size_t>(layout.lapse(c))] : model.lapse;
    const Anchor anchor = anchor_of(Kind::id, model.guess, l,
                                    conditions[static_cast<std::size_t>(c)].criterion);
    if (!anchor.usable) return out;
    const MlRows& r = rows.rows[static_cast<std::size_t>(c)];
    const MlLine line{anchor.z + b * (r.center - t), b, r.center};
    const MlEvaluation e = ml_evaluate<Kind>(r, model.guess, l, line);
    if (!std::isfinite(e.log_likelihood)) return out;
    total += e.log_likelihood;
    if (!derivatives) continue;
    const int k = layout.fit_lapse ? 3 : 2;
    const int index[3] = {layout.threshold(c), layout.slope(c),
                          layout.fit_lapse ? layout.lapse(c) : -1};
    const double j[3][3] = {{-b, r.center - t, anchor.dz}, {0, 1, 0}, {0, 0, 1}};
    const double o[3][3] = {{e.observed_aa, e.observed_ab, e.observed_al},
                            {e.observed_ab, e.observed_bb, e.observed_bl},
                            {e.observed_al, e.observed_bl, e.observed_ll}};
    const double s[3] = {e.score_a, e.score_b, e.score_l};
    double second[3][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, anchor.d2z}};
    for (int p = 0; p < k; ++p) {
      double g = 0.0;
      for (int q = 0; q < 3; ++q) g += s[q] * j[q][p];
      out.score[static_cast<std::size_t>(index[p])] += g;
      for (int q = 0; q < k; ++q) {
        double h = 0.0;
        for (int u = 0; u < 3; ++u)
          for (int v = 0; v < 3; ++v) h += j[u][p] * o[u][v] * j[v][q];
        h -= e.score_a * second[p][q];
        out.information[static_cast<std::size_t>(index[p] * n + index[q])] += h;
      }
    }
  }
  out.usable = std::isfinite(total);
  out.log_likelihood = total;
  return out;
}

// Solves (M + damping diag(M)) x = s for the free parameters by
// Cholesky's factorisation; false where that is not positive definite.
bool solve(const std::vector<double>& m, const std::vector<double>& s,
           const std::vector<int>& free, double damping, std::vector<double>* x) {
  const std::size_t k = free.size();
  const std::size_t n = s.size();
  std::vector<double> l(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      double v = m[static_cast<std::size_t>(free[i]) * n + static_cast<std::size_t>(free[j])];
      if (i == j) v += damping * std::fabs(v) + (damping > 0 ? damping * 1e-12 : 0.0);
      for (std::size_t p = 0; p < j; ++p) v -= l[i * k + p] * l[j * k + p];
      if (i == j) {
        if (!(v > 1e-14 * std::fabs(m[static_cast<std::size_t>(free[i]) * (n + 1)])) ||
            !std::isfinite(v))
          return false;
        l[i * k + i] = std::sqrt(v);
      } else {
        l[i * k + j] = v / l[j * k + j];
      }
    }
  std::vector<double> y(k);
  for (std::size_t i = 0; i < k; ++i) {
    double v = s[static_cast<std::size_t>(free[i])];
    for (std::size_t p = 0; p < i; ++p) v -= l[i * k + p] * y[p];
    y[i] = v / l[i * k + i];
  }
  x->assign(n, 0.0);
  for (std::size_t i = k; i-- > 0;) {
    double v = y[i];
    for (std::size_t p = i + 1; p < k; ++p) v -= l[p * k + i] * (*x)[static_cast<std::size_t>(free[p])];
    (*x)[static_cast<std::size_t>(free[i])] = v / l[i * k + i];
  }
  return true;
}

template <class Kind>
MlJointFit fit_of(std::span<const MlJointCondition> conditions, const MlModel& model,
                  unsigned shared, const MlJointPoint& start) {
  const int count = static_cast<int>(conditions.size());
  const Layout layout = layout_of(count, model, shared);
  const Rows rows = rows_of(conditions);
  MlJointFit fit;
  fit.parameters = layout.count;
  // The start: each parameter's mean over the conditions that share it.
  std::vector<double> theta(static_cast<std::size_t>(layout.count), 0.0);
  std::vector<double> weight(theta.size(), 0.0);
  for (int c = 0; c < count; ++c) {
    const std::size_t k = static_cast<std::size_t>(c);
    theta[static_cast<std::size_t>(layout.threshold(c))] += start.threshold[k];
    weight[static_cast<std::size_t>(layout.threshold(c))] += 1;
    theta[static_cast<std::size_t>(layout.slope(c))] += start.slope[k];
    weight[static_cast<std::size_t>(layout.slope(c))] += 1;
    if (layout.fit_lapse) {
      theta[static_cast<std::size_t>(layout.lapse(c))] += start.lapse[k];
      weight[static_cast<std::size_t>(layout.lapse(c))] += 1;
    }
  }
  for (std::size_t i = 0; i < theta.size(); ++i) {
    theta[i] /= weight[i];
    if (layout.is_lapse(static_cast<int>(i))) theta[i] = std::clamp(theta[i], 0.0, ML_LAPSE_MAX);
  }
  Evaluation at = evaluate<Kind>(conditions, rows, model, layout, theta, true);
  if (!at.usable) return fit;
  const double tolerance = 1e-18 + 1e-22 * rows.trials;
  std::vector<double> step;
  bool converged = false;
  while (!converged) {
    // A lapse rate at a bound whose score points out is held there.
    std::vector<int> free;
    for (int i = 0; i < layout.count; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const bool held = layout.is_lapse(i) && ((theta[k] == 0.0 && at.score[k] <= 0.0) ||
                                               (theta[k] == ML_LAPSE_MAX && at.score[k] >= 0.0));
      if (!held) free.push_back(i);
    }
    double damping = 0.0;
    while (true) {
      while (!solve(at.information, at.score, free, damping, &step)) {
        damping = damping == 0.0 ? 1e-8 : damping * 10.0;
        if (damping > 1e12) return fit;
      }
      // A lapse rate at a bound that the step would take out of the
      // interval is held there too, and the step solved again without it.
      const auto out = std::find_if(free.begin(), free.end(), [&](int i) {
        const std::size_t k = static_cast<std::size_t>(i);
        return layout.is_lapse(i) && ((theta[k] == 0.0 && step[k] < 0.0) ||
                                      (theta[k] == ML_LAPSE_MAX && step[k] > 0.0));
      });
      if (out == free.end()) break;
      free.erase(out);
    }
    double decrement = 0.0;
    for (const int i : free) decrement += at.score[static_cast<std::size_t>(i)] * step[static_cast<std::size_t>(i)];
    if (!std::isfinite(decrement)) return fit;
    if (damping == 0.0 && decrement <= tolerance) break;
    if (fit.iterations == JOINT_MAX_ITERATIONS) return fit;
    // The step cut short at the first bound it would cross.
    double most = 1.0;
    int bounded = -1;
    for (const int i : free) {
      if (!layout.is_lapse(i)) continue;
      const std::size_t k = static_cast<std::size_t>(i);
      const double to = theta[k] + step[k];
      double t = 1.0;
      if (to < 0.0) t = -theta[k] / step[k];
      if (to > ML_LAPSE_MAX) t = (ML_LAPSE_MAX - theta[k]) / step[k];
      if (t < most) {
        most = t;
        bounded = i;
      }
    }
    const double noise = 1e-14 * (std::fabs(at.log_likelihood) + 1.0);
    bool accepted = false;
    double t = most;
    for (int halving = 0; halving <= JOINT_MAX_HALVINGS; ++halving, t *= 0.5) {
      std::vector<double> trial(theta.size());
      for (std::size_t k = 0; k < theta.size(); ++k) {
        trial[k] = theta[k] + t * step[k];
        if (layout.is_lapse(static_cast<int>(k))) trial[k] = std::clamp(trial[k], 0.0, ML_LAPSE_MAX);
      }
      if (halving == 0 && bounded >= 0) {
        const std::size_t k = static_cast<std::size_t>(bounded);
        trial[k] = step[k] < 0 ? 0.0 : ML_LAPSE_MAX;
      }
      const Evaluation e = evaluate<Kind>(conditions, rows, model, layout, trial, false);
      if (e.usable && e.log_likelihood >= at.log_likelihood - noise) {
        theta = std::move(trial);
        accepted = true;
        break;
      }
    }
    ++fit.iterations;
    if (!accepted) {
      // No higher point along the step: a maximum to rounding where the
      // step was already within the noise of the log-likelihood.
      if (decrement <= 1e3 * noise) converged = true;
      else return fit;
    }
    at = evaluate<Kind>(conditions, rows, model, layout, theta, true);
    if (!at.usable) return fit;
  }
  fit.converged = true;
  fit.log_likelihood = at.log_likelihood + rows.log_coefficients;
  MlJointPoint& p = fit.point;
  for (int c = 0; c < count; ++c) {
    p.threshold.push_back(theta[static_cast<std::size_t>(layout.threshold(c))]);
    p.slope.push_back(theta[static_cast<std::size_t>(layout.slope(c))]);
    p.lapse.push_back(layout.fit_lapse ? theta[static_cast<std::size_t>(layout.lapse(c))]
                                       : model.lapse);
  }
  return fit;
}

}  // namespace

int ml_joint_parameters(int conditions, const MlModel& model, unsigned shared) {
  return layout_of(conditions, model, shared).count;
}

MlJointFit ml_joint_fit(std::span<const MlJointCondition> conditions, const MlModel& model,
                        unsigned shared, const MlJointPoint& start) {
  const std::size_t count = conditions.size();
  if (count == 0 || start.threshold.size() != count || start.slope.size() != count ||
      start.lapse.size() != count || !ml_has_kind(model.sigmoid, MlSigmoidKinds{}))
    return MlJointFit{};
  return ml_dispatch_kind(
      model.sigmoid,
      [&]<class Kind>() { return fit_of<Kind>(conditions, model, shared, start); },
      MlSigmoidKinds{});
}

double ml_joint_proportion(const MlModel& model, const MlJointPoint& point, std::size_t c,
                           double criterion, double x) {
  const double l = point.lapse[c];
  const Anchor anchor = anchor_of(model.sigmoid, model.guess, l, criterion);
  if (!anchor.usable) return NAN;
  const double z = anchor.z + point.slope[c] * (x - point.threshold[c]);
  return model.guess + (1.0 - model.guess - l) * sigmoid_cdf(model.sigmoid, z);
}

}  // namespace tarnwick
