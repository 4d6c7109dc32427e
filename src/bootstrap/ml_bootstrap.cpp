// The maximum-likelihood bootstrap.  Each replicate's results go to its own
// slot, and the slots are summed and sorted in replicate order after all
// threads have joined, so no result depends on which thread computed what.
#include "bootstrap/ml_bootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "bootstrap/exact_binomial.h"
#include "bootstrap/percentile.h"
#include "bootstrap/philox.h"
#include "ml/ml_curve.h"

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
  const MlModel fitted{model.sigmoid, model.guess, set.fit.lapse, false};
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

MlSummary ml_summary(std::vector<double>* values) {
  const int count = static_cast<int>(values->size());
  if (count < 1) return MlSummary{NaN, NaN, NaN, NaN, NaN};
  // The six order statistics by selection, from the highest down, each
  // within the part below the one found before: the values they would have
  // in the sorted array, in a few passes over the data rather than a sort.
  const double fractions[6] = {UPPER_95, UPPER_90, ABOVE_ONE_SD, BELOW_ONE_SD, LOWER_90,
                               LOWER_95};
  double order[6];
  auto end = values->end();
  for (int f = 0; f < 6; ++f) {
    const auto at = values->begin() + percentile_index(fractions[f], count);
    if (at < end) {
      std::nth_element(values->begin(), at, end);
      end = at;
    }
    order[f] = *at;
  }
  const double sd = (order[2] - order[3]) * 0.5;
  return MlSummary{sd, order[5], order[0], order[4], order[1]};
}

MlSetBootstrap ml_set_bootstrap(const MlBootstrapSet& set, const MlModel& model,
                                int replications, std::uint64_t seed, std::uint64_t substream,
                                int threads, const BootstrapProgress* progress) {
  const std::vector<ExactBinomial> setups = setups_of(set, model);
  const MlRefitStart start = ml_refit_start(set.levels, set.trials, model, set.fit);
  MlSetBootstrap out;
  out.replicates.resize(static_cast<std::size_t>(replications));
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  const int levels = std::max(1, static_cast<int>(set.levels.size()));
  const int chunk = std::clamp(
      std::min(replications / (std::max(threads, 1) * CHUNKS_PER_THREAD), CHUNK_LEVELS / levels),
      1, MOST_CHUNK);

  auto work = [&](bool tells) {
    std::vector<int> positives(set.levels.size());
    for (;;) {
      const int first = next.fetch_add(chunk, std::memory_order_relaxed);
      if (first >= replications) return;
      const int last = std::min(replications, first + chunk);
      for (int r = first; r < last; ++r) {
        PhiloxStream stream(seed, static_cast<std::uint64_t>(r), substream);
        const MlRefit fit = simulate(set, setups, start, model, &stream, &positives);
        MlSetReplicate& slot = out.replicates[static_cast<std::size_t>(r)];
        slot.estimated = fit.status == MlStatus::converged;
        slot.estimates[0] = fit.threshold;
        slot.estimates[1] = fit.gradient;
        slot.estimates[2] = fit.inverse_gradient;
        slot.deviance_at_least = has_estimate(fit)
                                     ? static_cast<signed char>(fit.deviance >= set.fit.deviance)
                                     : static_cast<signed char>(-1);
      }
      const int finished = done.fetch_add(last - first, std::memory_order_relaxed) + last - first;
      if (tells) progress->report(progress->context, finished, -1);
    }
  };
  {
    // As many workers as the system will start (a thread that cannot be
    // started leaves its share to the others; the calling thread works
    // too).  A worker that fails (runs out of memory) ends the others'
    // taking of replicates, and its failure is raised here once all have
    // joined.
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto guarded = [&](bool tells) {
      try {
        work(tells);
      } catch (...) {
        next.store(replications, std::memory_order_relaxed);
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    };
    {
      std::vector<std::jthread> workers;
      try {
        workers.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
        for (int t = 1; t < threads; ++t) workers.emplace_back(guarded, false);
      } catch (const std::system_error&) {
      } catch (const std::bad_alloc&) {
      }
      guarded(progress != nullptr);
    }
    if (failure) std::rethrow_exception(failure);
  }

  return out;
}

MlBootstrapResult ml_pair_bootstrap(const MlSetBootstrap& first, const MlSetBootstrap& second) {
  const MlSetBootstrap* sets[2] = {&first, &second};
  const int replications = static_cast<int>(first.replicates.size());
  MlBootstrapResult result;
  result.replications = replications;
  result.no_estimate = 0;
  long long at_least[2] = {0, 0}, fitted[2] = {0, 0};
  for (int r = 0; r < replications; ++r) {
    const MlSetReplicate* slots[2] = {&first.replicates[static_cast<std::size_t>(r)],
                                      &second.replicates[static_cast<std::size_t>(r)]};
    for (int k = 0; k < 2; ++k) {
      if (slots[k]->deviance_at_least < 0) continue;
      ++fitted[k];
      at_least[k] += slots[k]->deviance_at_least;
    }
    if (!slots[0]->estimated || !slots[1]->estimated) {
      ++result.no_estimate;
      continue;
    }
    const double(&e0)[3] = slots[0]->estimates;
    const double(&e1)[3] = slots[1]->estimates;
    result.threshold_differences.push_back(e1[0] - e0[0]);
    result.gradient_differences.push_back(e1[1] - e0[1]);
    result.inverse_gradient_differences.push_back(e1[2] - e0[2]);
    for (int k = 0; k < 2; ++k) {
      const double(&e)[3] = slots[k]->estimates;
      result.sets[k].threshold.push_back(e[0]);
      result.sets[k].gradient.push_back(e[1]);
      result.sets[k].inverse_gradient.push_back(e[2]);
    }
  }
  (void)sets;
  for (int k = 0; k < 2; ++k)
    result.deviance_p_value[k] =
        fitted[k] > 0 ? static_cast<double>(at_least[k]) / static_cast<double>(fitted[k]) : NaN;
  std::vector<double> sorted = result.threshold_differences;
  result.threshold = ml_summary(&sorted);
  sorted = result.gradient_differences;
  result.gradient = ml_summary(&sorted);
  sorted = result.inverse_gradient_differences;
  result.inverse_gradient = ml_summary(&sorted);
  for (MlSetReplicates& set : result.sets) {
    sorted = set.threshold;
    set.threshold_summary = ml_summary(&sorted);
    sorted = set.gradient;
    set.gradient_summary = ml_summary(&sorted);
    sorted = set.inverse_gradient;
    set.inverse_gradient_summary = ml_summary(&sorted);
  }
  return result;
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
