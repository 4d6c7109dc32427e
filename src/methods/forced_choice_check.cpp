// The forced-choice check: the yes/no and forced-choice probit fits of
// ml/ml_fit.h compared by their log-likelihoods, and the floor test on the
// two lowest levels.  The rule, its basis and the simulation figures behind
// its cut-offs are in forced_choice_check.h.
#include "methods/forced_choice_check.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

#include "ml/ml_fit.h"

namespace tarnwick {

namespace {

// The false-alarm rates that the yes/no models allow.
constexpr double YES_NO_GUESSES[] = {0.0, 0.025, 0.05, 0.075, 0.1};

// Any criterion inside (g, 1 - l) of every model: the threshold is not used.
constexpr double ANY_CRITERION = 0.75;

// The log-likelihood ratio from which the data count as forced choice.
constexpr double LOG_RATIO_FROM = 2.0;

// How many standard errors a floor level's proportion may lie from 1/N.
constexpr double FLOOR_STANDARD_ERRORS = 2.5;

// The log-likelihood of the probit model with guess rate g and a fitted
// lapse rate, or NaN when it has no finite maximum.
double model_log_likelihood(std::span<const double> levels, std::span<const int> trials,
                            std::span<const int> positives, double guess) {
  const MlModel model{Sigmoid::probit, guess, 0.0, true};
  const MlFit fit = ml_fit(levels, trials, positives, model, ANY_CRITERION);
  if (fit.status != MlStatus::converged && fit.status != MlStatus::no_threshold)
    return std::numeric_limits<double>::quiet_NaN();
  return fit.log_likelihood;
}

// Whether the two lowest levels lie on the floor of an N-alternative task:
// each proportion within FLOOR_STANDARD_ERRORS binomial standard errors of
// 1/N, and their pooled proportion more than FLOOR_STANDARD_ERRORS standard
// errors above the highest false-alarm rate of the yes/no models (a one-
// sided binomial test that the floor is not a yes/no observer's).
bool on_floor(std::span<const double> levels, std::span<const int> trials,
              std::span<const int> positives, int alternatives) {
  if (levels.size() < 2) return false;
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < levels.size(); ++i)
    if (levels[i] < levels[lowest]) lowest = i;
  std::size_t second = lowest == 0 ? 1 : 0;
  for (std::size_t i = 0; i < levels.size(); ++i)
    if (i != lowest && levels[i] < levels[second]) second = i;
  const double guess = 1.0 / alternatives;
  const double highest_false_alarm = YES_NO_GUESSES[std::size(YES_NO_GUESSES) - 1];
  for (const std::size_t i : {lowest, second}) {
    const double n = trials[i];
    const double distance = std::fabs(positives[i] / n - guess);
    if (distance > FLOOR_STANDARD_ERRORS * std::sqrt(guess * (1.0 - guess) / n)) return false;
  }
  const double pooled_trials = static_cast<double>(trials[lowest]) + trials[second];
  const double pooled = (static_cast<double>(positives[lowest]) + positives[second]) / pooled_trials;
  const double f = highest_false_alarm;
  return pooled > f + FLOOR_STANDARD_ERRORS * std::sqrt(f * (1.0 - f) / pooled_trials);
}

}  // namespace

ForcedChoiceEvidence forced_choice_evidence(std::span<const double> levels,
                                            std::span<const int> trials,
                                            std::span<const int> positives) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const ForcedChoiceEvidence none{0, NaN};
  if (levels.size() != trials.size() || levels.size() != positives.size() || levels.empty())
    return none;
  double yes_no = -std::numeric_limits<double>::infinity();
  for (const double guess : YES_NO_GUESSES) {
    const double ll = model_log_likelihood(levels, trials, positives, guess);
    if (std::isnan(ll)) return none;
    if (ll > yes_no) yes_no = ll;
  }
  int best = 0;
  double best_ll = -std::numeric_limits<double>::infinity();
  for (int n = FORCED_CHOICE_FEWEST; n <= FORCED_CHOICE_MOST; ++n) {
    const double ll = model_log_likelihood(levels, trials, positives, 1.0 / n);
    if (std::isnan(ll)) continue;
    if (ll > best_ll) {
      best_ll = ll;
      best = n;
    }
  }
  if (best == 0) return none;
  return {best, best_ll - yes_no};
}

int forced_choice_alternatives(std::span<const double> levels, std::span<const int> trials,
                               std::span<const int> positives) {
  // The floor test first: it is cheap, and the answer is 0 unless the two
  // lowest levels lie on the floor of the best-fitting task, so data on no
  // task's floor (most yes/no data) need none of the twelve fits.
  bool some_floor = false;
  if (levels.size() == trials.size() && levels.size() == positives.size())
    for (int n = FORCED_CHOICE_FEWEST; n <= FORCED_CHOICE_MOST && !some_floor; ++n)
      some_floor = on_floor(levels, trials, positives, n);
  if (!some_floor) return 0;
  const ForcedChoiceEvidence e = forced_choice_evidence(levels, trials, positives);
  if (e.alternatives == 0 || !(e.log_likelihood_ratio >= LOG_RATIO_FROM)) return 0;
  return on_floor(levels, trials, positives, e.alternatives) ? e.alternatives : 0;
}

}  // namespace tarnwick
