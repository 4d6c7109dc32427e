// The maximum-likelihood bootstrap.  Each replicate's results go to its own
// slot, and the slots are summed and sorted in replicate order after all
// threads have joined, so no result depends on which thread computed what.
// A comparison's values are formed from the two sets' slots as they are
// read; only ml_pair_bootstrap (for the tests and benchmarks) holds them in
// arrays of their own.
#include "bootstrap/ml_bootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "bootstrap/exact_binomial.h"
#include "numerics/percentile.h"
#include "numerics/sampled_selection.h"
#include "bootstrap/philox.h"
#include "ml/ml_curve.h"
#include "parallel/parallel_for.h"

namespace tarnwick {

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Replicates that a thread takes at a time: at most MOST_CHUNK, few enough
// that every thread takes some CHUNKS_PER_THREAD chunks, and of at most
// CHUNK_LEVELS levels in all (some 0.2 ms of refits on this machine's
// cores), so that the last chunks end close together however large the
// data sets: the threads' ends then lie within about a chunk's time of one
// another.
constexpr int MOST_CHUNK = 64;
constexpr int CHUNKS_PER_THREAD = 16;
constexpr int CHUNK_LEVELS = 2000;

// Per data set, what every replicate shares: the binomial set-up of each
// level for its fitted proportion, in double precision (the exact law, not
// the classic generator's single-precision form).
std::vector<ExactBinomial> setups_of(const MlBootstrapSet& set, const MlModel& model) {
  const MlModel fitted{model.sigmoid, set.fit.guess, set.fit.lapse, false};
  std::vector<ExactBinomial> setups(set.levels.size());
  for (std::size_t i = 0; i < set.levels.size(); ++i)
    setups[i] = exact_binomial(ml_proportion(fitted, set.fit, set.levels[i]), set.trials[i]);
  return setups;
}

// Simulates and refits one set, from the line of the initial fit that
// generated it.
MlRefit simulate(const MlBootstrapSet& set, const std::vector<ExactBinomial>& setups,
                 const MlRefitStart& start, const MlModel& model, PhiloxStream* stream,
                 std::vector<int>* positives) {
  for (std::size_t i = 0; i < setups.size(); ++i)
    (*positives)[i] = exact_binomial_draw(setups[i], stream);
  return ml_refit(set.levels, set.trials, *positives, model, set.criterion, start);
}

bool has_estimate(const MlRefit& fit) {
  return fit.status == MlStatus::converged || fit.status == MlStatus::no_threshold;
}
}  // namespace

namespace {
// The fractions of the summary's six order statistics, from the highest
// down.
constexpr double SUMMARY_FRACTIONS[6] = {UPPER_95,     UPPER_90, ABOVE_ONE_SD,
                                         BELOW_ONE_SD, LOWER_90, LOWER_95};

MlSummary summary_of(const double (&order)[6]) {
  const double sd = (order[2] - order[3]) * 0.5;
  return MlSummary{sd, order[5], order[0], order[4], order[1]};
}
}  // namespace

MlSummary ml_summary(std::vector<double>* values) {
  const int count = static_cast<int>(values->size());
  if (count < 1) return MlSummary{NaN, NaN, NaN, NaN, NaN};
  // The six order statistics by selection: the values they would have in
  // the sorted array, in a few passes over the data rather than a sort.
  // First the middle two's upper one, which splits the values; then the
  // upper two within the part above it (a sixth of the values), from the
  // higher down, and the lower three within the part below it, likewise.
  double order[6];
  const auto begin = values->begin();
  auto select = [&](int f, std::vector<double>::iterator low, std::vector<double>::iterator high) {
    const auto at = begin + percentile_index(SUMMARY_FRACTIONS[f], count);
    if (at >= low && at < high) std::nth_element(low, at, high);
    order[f] = *at;
    return at;
  };
  const auto split = select(2, begin, values->end());
  const auto upper90 = select(1, split + 1, values->end());
  select(0, upper90 + 1, values->end());
  auto end = split;
  for (int f = 3; f < 6; ++f) end = select(f, begin, end);
  return summary_of(order);
}

MlSetBootstrap ml_set_bootstrap(const MlBootstrapSet& set, const MlModel& model,
                                int replications, std::uint64_t seed, std::uint64_t substream,
                                int threads, const BootstrapProgress* progress) {
  const std::vector<ExactBinomial> setups = setups_of(set, model);
  const MlRefitStart start = ml_refit_start(set.levels, set.trials, model, set.fit);
  MlSetBootstrap out;
  out.threshold.resize(static_cast<std::size_t>(replications));
  out.gradient.resize(static_cast<std::size_t>(replications));
  out.flags.resize(static_cast<std::size_t>(replications));
  const bool rates = model.fit_lapse || model.fit_guess || model.equal_asymptotes;
  if (rates) {
    out.guess.resize(static_cast<std::size_t>(replications));
    out.lapse.resize(static_cast<std::size_t>(replications));
  }
  std::atomic<int> done{0};
  const int levels = std::max(1, static_cast<int>(set.levels.size()));
  const int chunk = std::clamp(
      std::min(replications / (std::max(threads, 1) * CHUNKS_PER_THREAD), CHUNK_LEVELS / levels),
      1, MOST_CHUNK);
  const int chunks = (replications + chunk - 1) / chunk;
  // The draws of each thread's replicate, and the progress told from the
  // calling thread alone.
  std::vector<std::vector<int>> positives(
      static_cast<std::size_t>(parallel_for_threads(chunks, threads)));
  parallel_for(chunks, threads, [&](int c, int member) {
    std::vector<int>& drawn = positives[static_cast<std::size_t>(member)];
    drawn.resize(set.levels.size());
    const int first = c * chunk;
    const int last = std::min(replications, first + chunk);
    for (int r = first; r < last; ++r) {
      PhiloxStream stream(seed, static_cast<std::uint64_t>(r), substream);
      const MlRefit fit = simulate(set, setups, start, model, &stream, &drawn);
      const std::size_t slot = static_cast<std::size_t>(r);
      out.threshold[slot] = fit.threshold;
      out.gradient[slot] = fit.gradient;
      if (rates) {
        out.guess[slot] = fit.guess;
        out.lapse[slot] = fit.lapse;
      }
      std::uint8_t flags = 0;
      if (fit.status == MlStatus::converged) flags |= ML_ESTIMATED;
      if (has_estimate(fit)) {
        flags |= ML_FITTED;
        if (fit.deviance >= set.fit.deviance) flags |= ML_DEVIANCE_AT_LEAST;
      }
      out.flags[slot] = flags;
    }
    const int finished = done.fetch_add(last - first, std::memory_order_relaxed) + last - first;
    if (progress && member == 0) progress->report(progress->context, finished, -1);
  });

  return out;
}

double ml_deviance_p_value(const MlSetBootstrap& set) {
  long long at_least = 0, fitted = 0;
  for (std::size_t r = 0; r < set.size(); ++r) {
    const std::uint8_t flags = set.flags[r];
    if (!(flags & ML_FITTED)) continue;
    ++fitted;
    at_least += (flags & ML_DEVIANCE_AT_LEAST) ? 1 : 0;
  }
  return fitted > 0 ? static_cast<double>(at_least) / static_cast<double>(fitted) : NaN;
}

namespace {
constexpr MlQuantity QUANTITIES[3] = {MlQuantity::threshold, MlQuantity::gradient,
                                      MlQuantity::inverse_gradient};

// What a comparison counts: the replicates without an estimate in either
// set, and per set the share of refits whose deviance is at least the
// initial fit's.
struct PairCounts {
  int no_estimate = 0;
  double deviance_p_value[2];
};

PairCounts count_pair(const MlSetBootstrap& first, const MlSetBootstrap& second) {
  PairCounts counts;
  for (std::size_t r = 0; r < first.size(); ++r)
    if (!first.estimated(r) || !second.estimated(r)) ++counts.no_estimate;
  counts.deviance_p_value[0] = ml_deviance_p_value(first);
  counts.deviance_p_value[1] = ml_deviance_p_value(second);
  return counts;
}

// Appends the values of quantity q over the replicates in which both sets
// have estimates, in order: second - first for set < 0, else set set's own.
void append_values(const MlSetBootstrap& first, const MlSetBootstrap& second, MlQuantity q,
                   int set, std::vector<double>* out) {
  for (std::size_t r = 0; r < first.size(); ++r) {
    if (!first.estimated(r) || !second.estimated(r)) continue;
    out->push_back(set < 0   ? second.value(q, r) - first.value(q, r)
                   : set == 0 ? first.value(q, r)
                              : second.value(q, r));
  }
}

// Below this many values a summary is selected from a copy at once.
constexpr std::size_t SAMPLED_LEAST = 16384;
// Summaries selected at once at most: each holds its sample and the values
// between its bounds (about a megabyte for 10^6 replicates) and its
// thread's heap, and three take the selection off the run's critical path.
constexpr int MOST_SUMMARY_THREADS = 3;

// Gives piece the values of append_values in consecutive pieces, formed in
// a buffer of a few thousand.
void visit_values(const MlSetBootstrap& first, const MlSetBootstrap& second, MlQuantity q,
                  int set, const std::function<void(std::span<const double>)>& piece) {
  constexpr std::size_t PIECE = 4096;
  double values[PIECE];
  std::size_t filled = 0;
  for (std::size_t r = 0; r < first.size(); ++r) {
    if (!first.estimated(r) || !second.estimated(r)) continue;
    values[filled++] = set < 0   ? second.value(q, r) - first.value(q, r)
                       : set == 0 ? first.value(q, r)
                                  : second.value(q, r);
    if (filled == PIECE) {
      piece(std::span<const double>(values, filled));
      filled = 0;
    }
  }
  if (filled > 0) piece(std::span<const double>(values, filled));
}
}  // namespace

MlBootstrapResult ml_pair_bootstrap(const MlSetBootstrap& first, const MlSetBootstrap& second) {
  MlBootstrapResult result;
  result.replications = static_cast<int>(first.size());
  const PairCounts counts = count_pair(first, second);
  result.no_estimate = counts.no_estimate;
  std::vector<double>* differences[3] = {&result.threshold_differences,
                                         &result.gradient_differences,
                                         &result.inverse_gradient_differences};
  MlSummary* summaries[3] = {&result.threshold, &result.gradient, &result.inverse_gradient};
  for (int q = 0; q < 3; ++q) {
    append_values(first, second, QUANTITIES[q], -1, differences[q]);
    std::vector<double> sorted = *differences[q];
    *summaries[q] = ml_summary(&sorted);
  }
  for (int k = 0; k < 2; ++k) {
    MlSetReplicates& set = result.sets[k];
    result.deviance_p_value[k] = counts.deviance_p_value[k];
    std::vector<double>* values[3] = {&set.threshold, &set.gradient, &set.inverse_gradient};
    MlSummary* own[3] = {&set.threshold_summary, &set.gradient_summary,
                         &set.inverse_gradient_summary};
    for (int q = 0; q < 3; ++q) {
      append_values(first, second, QUANTITIES[q], k, values[q]);
      std::vector<double> sorted = *values[q];
      *own[q] = ml_summary(&sorted);
    }
  }
  return result;
}

MlPairSummary ml_pair_summary(const MlSetBootstrap& first, const MlSetBootstrap& second,
                              int threads, bool own_summaries) {
  MlPairSummary result;
  result.replications = static_cast<int>(first.size());
  const PairCounts counts = count_pair(first, second);
  result.no_estimate = counts.no_estimate;
  for (int k = 0; k < 2; ++k) result.deviance_p_value[k] = counts.deviance_p_value[k];
  const std::size_t count = first.size() - static_cast<std::size_t>(counts.no_estimate);
  std::size_t ranks[6];
  for (int f = 0; f < 6; ++f)
    ranks[f] = static_cast<std::size_t>(
        percentile_index(SUMMARY_FRACTIONS[f], static_cast<int>(count)));
  // The nine summaries: the differences', then each set's, by MlQuantity.
  auto summary_of_task = [&](int task) -> MlSummary& {
    const int set = task / 3 - 1, q = task % 3;
    return (set < 0 ? result.differences : result.sets[set])[q];
  };
  // Each quantity's order statistics by a sample of its values, read twice
  // from both sets' arrays, the nine on up to MOST_SUMMARY_THREADS of the
  // threads; only where that cannot tell them, one after another from the
  // values formed in one scratch array (as ml_pair_bootstrap does).
  bool sampled[9] = {};
  if (!own_summaries)
    for (int task = 3; task < 9; ++task) sampled[task] = true;
  if (count >= SAMPLED_LEAST) {
    parallel_for(9, std::min(threads, MOST_SUMMARY_THREADS), [&](int task) {
      if (sampled[task]) return;
      const int set = task / 3 - 1;
      const MlQuantity quantity = QUANTITIES[task % 3];
      const std::optional<std::vector<double>> order = sampled_order_statistics(
          [&](const std::function<void(std::span<const double>)>& piece) {
            visit_values(first, second, quantity, set, piece);
          },
          count, ranks);
      if (!order) return;
      double values[6];
      std::copy(order->begin(), order->end(), values);
      summary_of_task(task) = summary_of(values);
      sampled[task] = true;
    });
  }
  std::vector<double> scratch;
  for (int task = 0; task < 9; ++task) {
    if (sampled[task]) continue;
    scratch.clear();
    append_values(first, second, QUANTITIES[task % 3], task / 3 - 1, &scratch);
    summary_of_task(task) = ml_summary(&scratch);
  }
  return result;
}

MlReplicateValues::MlReplicateValues(std::shared_ptr<const MlSetBootstrap> first,
                                     std::shared_ptr<const MlSetBootstrap> second,
                                     MlQuantity quantity, int set)
    : first_(std::move(first)),
      second_(std::move(second)),
      quantity_(quantity),
      set_(set),
      count_(0) {
  for (std::size_t r = 0; r < first_->size(); ++r)
    if (first_->estimated(r) && second_->estimated(r)) ++count_;
}

void MlReplicateValues::visit(const std::function<void(std::span<const double>)>& piece) const {
  visit_values(*first_, *second_, quantity_, set_, piece);
}

MlBootstrapResult ml_bootstrap(const MlBootstrapSet& set1, const MlBootstrapSet& set2,
                               const MlModel& model, int replications, std::uint64_t seed,
                               int threads, const BootstrapProgress* progress) {
  const MlSetBootstrap first =
      ml_set_bootstrap(set1, model, replications, seed, 0, threads, progress);
  const MlSetBootstrap second =
      ml_set_bootstrap(set2, model, replications, seed, 1, threads, progress);
  return ml_pair_bootstrap(first, second);
}

}  // namespace tarnwick
