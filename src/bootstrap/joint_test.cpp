/*
 * Simulates several conditions from a fitted joint model, refits each simulated set, and turns the
 * refits into parameter spreads or a likelihood-ratio test of equality. Both entry points follow
 * one path: a fitted point becomes binomial laws, simulate draws counts from them, and
 * ml_joint_fit refits the counts. The spread simulates from the fit it is given, the test from the
 * constrained fit it makes itself. Workers share the laws read-only and write one slot per
 * replicate; tallies and summaries come after the parallel loop, in replicate order.
 */
#include "bootstrap/joint_test.h"

#include <algorithm>
#include <cmath>

#include "bootstrap/exact_binomial.h"
#include "bootstrap/philox.h"
#include "distributions/chi_squared.h"
#include "parallel/parallel_for.h"

namespace tarnwick {

namespace {

// Every level's binomial law under a fitted point, condition by condition.
std::vector<std::vector<ExactBinomial>> laws_of(std::span<const MlJointCondition> conditions,
                                                const MlModel& model, const MlJointPoint& point) {
  // Indexed [condition][level], the order in which simulate consumes them. Each condition needs a
  // trial count for every level.
  std::vector<std::vector<ExactBinomial>> laws(conditions.size());
  for (std::size_t c = 0; c < conditions.size(); ++c)
    for (std::size_t i = 0; i < conditions[c].levels.size(); ++i)
      laws[c].push_back(exact_binomial(
          ml_joint_proportion(model, point, c, conditions[c].criterion,
                              static_cast<double>(conditions[c].levels[i])),
          conditions[c].trials[i]));
  return laws;
}

// One replicate's counts, drawn in the conditions' and levels' order, and
// the conditions that read them.
struct Simulated {
  std::vector<std::vector<int>> positives;
  std::vector<MlJointCondition> conditions;
};

// The laws must come from these same conditions, since counts are matched to levels by position
// alone.
Simulated simulate(std::span<const MlJointCondition> conditions,
                   const std::vector<std::vector<ExactBinomial>>& laws, std::uint64_t seed,
                   std::uint64_t replicate, std::uint64_t substream) {
  // One stream serves the whole replicate, so reordering conditions or levels changes which random
  // numbers each receives.
  PhiloxStream stream(seed, replicate, substream);
  Simulated s;
  s.positives.resize(conditions.size());
  for (std::size_t c = 0; c < conditions.size(); ++c)
    for (const ExactBinomial& law : laws[c]) s.positives[c].push_back(exact_binomial_draw(law, &stream));
  // Built only once every count is drawn, so no later push_back can move the storage a condition
  // reads.
  for (std::size_t c = 0; c < conditions.size(); ++c)
    s.conditions.push_back(MlJointCondition{conditions[c].levels, conditions[c].trials,
                                            s.positives[c], conditions[c].criterion});
  return s;
}

// Takes its own copy because ml_summary reorders the values in place.
MlSummary summary_of(std::vector<double> values) {
  if (values.empty()) return MlSummary{NAN, NAN, NAN, NAN, NAN};
  return ml_summary(&values);
}

double total_trials(std::span<const MlJointCondition> conditions) {
  double n = 0;
  for (const MlJointCondition& c : conditions)
    for (const int t : c.trials) n += t;
  return n;
}

}  // namespace

MlJointSpread ml_joint_spread(std::span<const MlJointCondition> conditions, const MlModel& model,
                              unsigned shared, const MlJointFit& fit, int replications,
                              std::uint64_t seed, std::uint64_t substream, int threads,
                              const std::function<double(double)>& threshold_as_level) {
  MlJointSpread spread;
  spread.replications = replications;
  // The three vectors stay empty here, so check fit.converged before indexing them by condition.
  if (!fit.converged) return spread;
  const auto laws = laws_of(conditions, model, fit.point);
  std::vector<MlJointFit> refits(static_cast<std::size_t>(replications));
  parallel_for(replications, threads, [&](int r) {
    const Simulated s = simulate(conditions, laws, seed, static_cast<std::uint64_t>(r), substream);
    refits[static_cast<std::size_t>(r)] = ml_joint_fit(s.conditions, model, shared, fit.point);
  });
  const std::size_t count = conditions.size();
  for (std::size_t c = 0; c < count; ++c) {
    std::vector<double> t, b, l;
    // A replicate that failed is left out of every condition alike. If none converged, each
    // condition still gets an entry, of NaNs.
    for (const MlJointFit& f : refits) {
      if (!f.converged) continue;
      // Converted before summarising, so the SD and the interval ends are both in level units.
      t.push_back(threshold_as_level ? threshold_as_level(f.point.threshold[c])
                                     : f.point.threshold[c]);
      b.push_back(f.point.slope[c]);
      l.push_back(f.point.lapse[c]);
    }
    spread.threshold.push_back(summary_of(std::move(t)));
    spread.slope.push_back(summary_of(std::move(b)));
    spread.lapse.push_back(summary_of(std::move(l)));
  }
  // Counted outside the condition loop, so a failed replicate counts once.
  for (const MlJointFit& f : refits)
    if (!f.converged) ++spread.dropped;
  return spread;
}

MlEqualityTest ml_equality_test(std::span<const MlJointCondition> conditions,
                                const MlModel& model, unsigned shared, unsigned tested,
                                const MlJointFit& separate, int replications, std::uint64_t seed,
                                std::uint64_t substream, int threads) {
  MlEqualityTest test;
  test.tested = tested;
  test.separate = separate;
  test.replications = replications;
  // On either early return the statistic and p-values keep their initial 0, so read usable first.
  if (!separate.converged) return test;
  test.equal = ml_joint_fit(conditions, model, shared | tested, separate.point);
  if (!test.equal.converged) return test;
  test.usable = true;
  // A statistic below 0 is the rounding of a maximum that sharing leaves
  // where it was.
  test.statistic = std::max(0.0, 2.0 * (separate.log_likelihood - test.equal.log_likelihood));
  // For example, three separate thresholds against one common value give 3 - 1 = 2.
  test.df = separate.parameters - test.equal.parameters;
  test.asymptotic_p = chi_squared_upper(test.statistic, test.df);
  const double n = total_trials(conditions);
  const MlJointFit* both[2] = {&test.separate, &test.equal};
  for (int m = 0; m < 2; ++m) {
    test.aic[m] = -2.0 * both[m]->log_likelihood + 2.0 * both[m]->parameters;
    test.bic[m] = -2.0 * both[m]->log_likelihood + both[m]->parameters * std::log(n);
  }
  // Simulating from the equal fit makes the replicates show how large the statistic gets when the
  // conditions do not differ.
  const auto laws = laws_of(conditions, model, test.equal.point);
  // Each replicate's statistic, NaN where either fit did not converge.
  std::vector<double> statistics(static_cast<std::size_t>(replications));
  parallel_for(replications, threads, [&](int r) {
    const Simulated s = simulate(conditions, laws, seed, static_cast<std::uint64_t>(r), substream);
    // Both models refit the same simulated counts from the same start, so their likelihoods are
    // comparable.
    const MlJointFit e = ml_joint_fit(s.conditions, model, shared | tested, test.equal.point);
    const MlJointFit d = ml_joint_fit(s.conditions, model, shared, test.equal.point);
    statistics[static_cast<std::size_t>(r)] =
        e.converged && d.converged ? std::max(0.0, 2.0 * (d.log_likelihood - e.log_likelihood))
                                   : NAN;
  });
  int valid = 0, beyond = 0;
  for (const double t : statistics) {
    if (std::isnan(t)) {
      ++test.dropped;
      continue;
    }
    ++valid;
    // Within rounding of the data's own statistic counts as beyond it.
    if (t >= test.statistic - 1e-9 * (1.0 + test.statistic)) ++beyond;
  }
  // Counting the data as one more replicate keeps p above 0: 49 beyond of 999 valid gives 50 /
  // 1000 = 0.05. A data statistic of 0 gives p = 1, as no replicate's statistic is below 0.
  test.bootstrap_p = valid > 0 ? (1.0 + beyond) / (1.0 + valid) : NAN;
  return test;
}

}  // namespace tarnwick
