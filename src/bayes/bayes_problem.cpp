// The checks of a data set and a model, and the preparation of the levels,
// the priors and the tables (described in bayes_problem.h).
#include "bayes/bayes_problem.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tarnwick {

namespace {

// NaN fails both comparisons, so it is refused along with the infinities.
bool is_rate(double r) { return r >= 0.0 && r < 1.0; }

}  // namespace

// Runs the checks in a fixed order and returns the status of the first that fails: data, then
// model, then criterion, then levels and range on the model's scale. The step and range found on
// that scale feed the priors, and the log rising factorial tables come last.
BayesStatus prepare_bayes_problem(std::span<const double> levels, std::span<const int> trials,
                                  std::span<const int> positives, double criterion,
                                  const BayesModel& model, BayesProblem& problem) {
  const std::size_t count = levels.size();
  if (count == 0 || trials.size() != count || positives.size() != count)
    return BayesStatus::invalid_input;
  for (std::size_t i = 0; i < count; ++i) {
    // A block needs at least one trial, and its positives must lie in 0 to trials, so the negative
    // count taken further down cannot be negative.
    if (!std::isfinite(levels[i]) || trials[i] < 1 || positives[i] < 0 ||
        positives[i] > trials[i])
      return BayesStatus::invalid_input;
  }
  // Written as a negated test so that a NaN criterion is refused too.
  if (!(criterion > 0.0 && criterion < 1.0)) return BayesStatus::invalid_input;
  if (model.has_range &&
      !(std::isfinite(model.range_low) && std::isfinite(model.range_high) &&
        model.range_low < model.range_high))
    return BayesStatus::invalid_input;

  // The rates: each fixed one in [0, 1), their sum below 1, and a free one
  // on [0, 0.5] within the room the other leaves.
  // Equal asymptotes: one free rate r = guess = lapse, r < 1/2; a fixed
  // width above 0; a fixed eta in [0, 1).
  if (model.equal_asymptotes && (!model.fit_lapse || model.fit_guess))
    return BayesStatus::impossible_model;
  if (!model.fit_width && !(std::isfinite(model.width) && model.width > 0.0))
    return BayesStatus::impossible_model;
  if (!model.fit_eta && !is_rate(model.eta)) return BayesStatus::impossible_model;
  // With equal asymptotes the guess rate follows the free lapse rate, so it does not count as
  // fixed and the guess checks below do not apply.
  const bool guess_fixed = !model.fit_guess && !model.equal_asymptotes;
  if (guess_fixed && !is_rate(model.guess)) return BayesStatus::impossible_model;
  if (!model.fit_lapse && !is_rate(model.lapse)) return BayesStatus::impossible_model;
  // A fixed lapse of 0.7 leaves a free guess a ceiling of min(0.5, 0.3) = 0.3; with both free,
  // each gets 0.5 and their sum cannot pass 1.
  const double guess_high = model.equal_asymptotes ? 0.0
                            : model.fit_guess ? std::min(0.5, 1.0 - (model.fit_lapse ? 0.5 : model.lapse))
                                              : model.guess;
  const double lapse_high = model.fit_lapse ? std::min(0.5, 1.0 - (model.fit_guess ? 0.5 : model.guess))
                                            : model.lapse;
  if (guess_fixed && !model.fit_lapse && !(model.guess + model.lapse < 1.0))
    return BayesStatus::impossible_model;
  if (!(guess_high >= 0.0 && lapse_high >= 0.0)) return BayesStatus::impossible_model;
  // With guess 0.5 and lapse 0.02 the criterion must lie strictly between 0.5 and 0.98, the
  // function's two asymptotes.
  if (guess_fixed && !model.fit_lapse &&
      !(criterion > model.guess && criterion < 1.0 - model.lapse))
    return BayesStatus::criterion_outside;
  if (guess_fixed && !(criterion > model.guess)) return BayesStatus::criterion_outside;
  if (!model.fit_lapse && !(criterion < 1.0 - model.lapse)) return BayesStatus::criterion_outside;

  // Writing to problem starts here while later checks can still fail, so its contents are usable
  // only when ok is returned.
  problem.model = model;
  problem.criterion = criterion;
  problem.x.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double level = levels[i];
    if (!on_scale(model.scale, level)) return BayesStatus::nonpositive_level;
    problem.x[i] = to_scale(model.scale, level);
  }
  double low = 0.0, high = 0.0;
  if (model.has_range) {
    if (!on_scale(model.scale, model.range_low)) return BayesStatus::nonpositive_level;
    low = to_scale(model.scale, model.range_low);
    high = to_scale(model.scale, model.range_high);
  }
  // A sorted copy, because problem.x must stay in the order of trials and positives.
  std::vector<double> sorted = problem.x;
  std::sort(sorted.begin(), sorted.end());
  double step = 0.0;
  // The step is the smallest positive gap, with 0 meaning none found yet. Scaled levels 1, 1, 3, 4
  // have gaps 0, 2, 1: the repeat is skipped and the step is 1.
  for (std::size_t i = 1; i < count; ++i) {
    const double difference = sorted[i] - sorted[i - 1];
    if (difference > 0.0 && (step == 0.0 || difference < step)) step = difference;
  }
  if (step == 0.0) return BayesStatus::one_level;
  if (!model.has_range) {
    low = sorted.front();
    high = sorted.back();
  } else {
    if (!(3.0 * (high - low) > step)) return BayesStatus::range_too_narrow;
    const double levels_spread = sorted.back() - sorted.front();
    // The spread is above 0 here, since a zero step has already returned.
    if (high - low > BAYES_WIDEST_RANGE * levels_spread) return BayesStatus::range_too_wide;
  }
  problem.trials.assign(trials.begin(), trials.end());
  problem.positives.assign(positives.begin(), positives.end());
  problem.priors = default_priors(low, high, step, lapse_high, guess_high);
  problem.priors.eta_a = model.eta_a;
  problem.priors.eta_b = model.eta_b;
  problem.priors.lapse_a = model.lapse_a;
  problem.priors.lapse_b = model.lapse_b;
  problem.priors.guess_a = model.guess_a;
  problem.priors.guess_b = model.guess_b;
  problem.scale = sigmoid_scale(model.sigmoid);
  // A falling function: the line's slope span / w negative.
  if (model.falling) problem.scale.span = -problem.scale.span;

  // The indices stored below point into this vector, so tables left from an earlier use must go
  // first.
  problem.tables.clear();
  problem.positive_table.assign(count, -1);
  problem.negative_table.assign(count, -1);
  // A fixed eta of 0 needs no tables, and every index then stays -1.
  if (model.fit_eta || model.eta > 0.0) {
    std::map<int, int> index_of_count;
    // Builds each distinct count's table once. Positives 3, 3 of trials 10, 6 ask for counts 3, 7,
    // 3, 3 and get indices 0, 1, 0, 0 from two tables.
    auto table_of = [&](int k) {
      if (k == 0) return -1;
      auto found = index_of_count.find(k);
      if (found != index_of_count.end()) return found->second;
      const int index = static_cast<int>(problem.tables.size());
      problem.tables.push_back(make_log_rising_table(k));
      index_of_count.emplace(k, index);
      return index;
    };
    for (std::size_t i = 0; i < count; ++i) {
      problem.positive_table[i] = table_of(positives[i]);
      problem.negative_table[i] = table_of(trials[i] - positives[i]);
    }
  }
  return BayesStatus::ok;
}

}  // namespace tarnwick
