// The random-effects and plain means of the observers' differences
// (group_means.h).
#include "ml/group_means.h"

#include <cmath>
#include <vector>

#include "distributions/student_t.h"
#include "numerics/random_effects.h"

namespace tarnwick {

namespace {

// Works in double throughout and converts to Real only when storing results, building two
// independent t intervals on k - 1 degrees of freedom: one from the REML estimate, which uses the
// SDs, and one from the differences alone.
Real wide(double x) { return Real::of_double(x); }

// estimate +- t quantiles times se, with df degrees of freedom.
GroupMean t_interval(double estimate, double se, int df) {
  // A two-sided 95% interval leaves 2.5% in each tail, hence 0.975; likewise 0.95 for 90%.
  const double t95 = student_t_quantile(0.975, df), t90 = student_t_quantile(0.95, df);
  GroupMean m;
  m.estimate = wide(estimate);
  m.sd = wide(se);
  m.lower95 = wide(estimate - t95 * se);
  m.upper95 = wide(estimate + t95 * se);
  m.lower90 = wide(estimate - t90 * se);
  m.upper90 = wide(estimate + t90 * se);
  m.df = df;
  return m;
}

}  // namespace

ObserverGroup ml_group_means(std::span<const double> differences, std::span<const double> sds) {
  ObserverGroup g{};
  g.kind = ObserverGroup::Kind::random_effects;
  const std::size_t k = differences.size();
  std::vector<double> variances(k);
  for (std::size_t i = 0; i < k; ++i) {
    variances[i] = sds[i] * sds[i];
    g.members.push_back(GroupMember{wide(differences[i]), wide(sds[i]), {}, {}, {}});
  }
  const int df = static_cast<int>(k) - 1;
  const RandomEffects r = random_effects_reml(differences, variances);
  g.mean = r.converged ? t_interval(r.estimate, r.se_hk, df) : GroupMean{};
  // Set again because the fallback GroupMean{} has not received df.
  g.mean.df = df;
  g.tau2 = wide(r.tau2);
  g.tau = wide(std::sqrt(r.tau2));
  // Keeps df at least 1 for the division below; otherwise g.plain stays as initialised.
  if (k >= 2) {
    double sum = 0;
    for (const double d : differences) sum += d;
    const double mean = sum / static_cast<double>(k);
    double squares = 0;
    for (const double d : differences) squares += (d - mean) * (d - mean);
    // Differences 1, 2, 6 have mean 3 and squares 14, so sd is sqrt(14 / 2) = 2.646 and the
    // standard error 1.528.
    const double sd = std::sqrt(squares / static_cast<double>(df));
    g.plain = t_interval(mean, sd / std::sqrt(static_cast<double>(k)), df);
  }
  return g;
}

}  // namespace tarnwick
