// The replicate loop of the parametric bootstrap (B. Efron and R. J.
// Tibshirani, An Introduction to the Bootstrap, Chapman and Hall, 1993):
// both fitted functions are taken as true, both experiments are simulated
// anew with the same levels and trials, refitted, and the differences of
// the refits collected.  A replicate whose refit fails is drawn again, so
// every summary rests on exactly the requested number of accepted
// replicates.
#include "bootstrap/replicate.h"

#include <algorithm>
#include <limits>
#include <span>

#include "numerics/percentile.h"
#include "parallel/cancellation.h"
#include "probit/normal.h"
#include "probit/probit_scale.h"
#include "records/limits.h"

namespace tarnwick {

namespace {
using ld = long double;

// A refit is rejected when its chi-squared exceeds this many times the level
// count.
constexpr int CHI_SQUARED_PER_LEVEL = 10;

// The summary of the first count values, sorted in a copy so that the
// replicates keep the order in which they were drawn.
Summary summarise(int count, const std::array<float, NBOOT>& values) {
  std::array<float, NBOOT> sorted = values;
  Summary s;
  s.sd = percentile_summary(count, sorted.data(), &s.interval);
  return s;
}
Summary no_summary() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return Summary{nan, Interval{nan, nan, nan, nan}};
}
}  // namespace

void prepare_shared_work(const DataSet& set, const ProbitLine& line, SharedWork* work) {
  const std::size_t count = static_cast<std::size_t>(set.level_count);
  work->setups.resize(count);
  work->table_start.assign(count, -1);
  // Which levels have a table, and where, before the pool is filled.
  int pool_used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int n = set.trials[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (set.trials[j] == n) {
        work->table_start[i] = work->table_start[j];
        break;
      }
    }
    if (work->table_start[i] >= 0 || n >= TABLE_POOL - pool_used) continue;
    work->table_start[i] = pool_used;
    pool_used += n + 1;
  }
  work->proportion_pool.resize(static_cast<std::size_t>(pool_used));
  work->probit_pool.resize(static_cast<std::size_t>(pool_used));
  for (std::size_t i = 0; i < count; ++i) {
    const int n = set.trials[i];
    binomial_setup(normal_cdf(line_at(line, set.levels[i])), n, &work->setups[i]);
    const int start = work->table_start[i];
    if (start < 0 || (i > 0 && std::find(set.trials.begin(), set.trials.begin() + i, n) !=
                                   set.trials.begin() + i))
      continue;
    for (int k = 0; k <= n; ++k) {
      const ObservedPoint o = observed_point(k, n);
      work->proportion_pool[static_cast<std::size_t>(start + k)] = o.proportion;
      work->probit_pool[static_cast<std::size_t>(start + k)] = o.probit;
    }
  }
}

bool draws_by_inversion(const DataSet& set, const SharedWork& work) {
  for (int i = 0; i < set.level_count; ++i)
    if (!(work.setups[i].xnp < BTPE_FROM)) return false;
  return true;
}

bool simulate_and_refit(const DataSet& set, const SharedWork& work, Drand48* uniform,
                        FitOutcome* record, FitTrace* trace) {
  const int count = set.level_count;
  float proportions[NLEVEL];
  float probits[NLEVEL];
  // Held here, not reloaded from the vectors after every draw.
  const BinomialSetup* const setups = work.setups.data();
  const int* const table_start = work.table_start.data();
  const float* const proportion_pool = work.proportion_pool.data();
  const float* const probit_pool = work.probit_pool.data();
  for (int i = 0; i < count; ++i) {
    const int k = binomial_draw(setups[i], uniform);
    const int start = table_start[i];
    if (start >= 0) {
      proportions[i] = proportion_pool[start + k];
      probits[i] = probit_pool[start + k];
    } else {
      const ObservedPoint o = observed_point(k, set.trials[i]);
      proportions[i] = o.proportion;
      probits[i] = o.probit;
    }
  }
  const std::size_t n = static_cast<std::size_t>(count);
  const FitData data{{set.levels.data(), n}, {set.trials.data(), n}, {proportions, n},
                     {probits, n}};
  const FitStatus status = probit_fit_observed(data, set.criterion, record, trace);
  return status == FitStatus::converged &&
         !(record->chi_squared > static_cast<ld>(CHI_SQUARED_PER_LEVEL) * count);
}

PreparedWork prepare_both(const DataSet& set1, const ProbitLine& line1, const DataSet& set2,
                          const ProbitLine& line2) {
  PreparedWork w{std::make_unique<SharedWork>(), std::make_unique<SharedWork>()};
  prepare_shared_work(set1, line1, w.work1.get());
  prepare_shared_work(set2, line2, w.work2.get());
  return w;
}

// The bound, in 64 bits: 1000 x 5001 exceeds no int, but the product is
// formed where it cannot overflow whatever the limits.
bool loop_gave_up(const ReplicateLoop& loop) {
  return loop.rejected >= static_cast<long long>(REJECTIONS_PER_ACCEPTED) * (loop.accepted + 1);
}

// Each replicate accepted or drawn again, in the serial loop and the
// parallel loop's committer, is also where a run asked to stop does so.
void tell_progress(const BootstrapTask& task, const ReplicateLoop& loop) {
  throw_if_cancelled();
  if (task.progress) task.progress->report(task.progress->context, loop.accepted, loop.rejected);
}

FirstRefit first_refit(const FitOutcome& record) {
  return FirstRefit{record.threshold, record.inverse_gradient, 1.0f / record.inverse_gradient};
}

void store_differences(const FirstRefit& first, const FitOutcome& second, int k,
                       ReplicateDifferences* d) {
  const std::size_t i = static_cast<std::size_t>(k);
  d->threshold[i] = second.threshold - first.threshold;
  d->inverse_gradient[i] = second.inverse_gradient - first.inverse_gradient;
  d->gradient[i] = static_cast<float>(1.0L / second.inverse_gradient - first.gradient);
  SetReplicates& s1 = d->sets[0];
  SetReplicates& s2 = d->sets[1];
  s1.threshold[i] = first.threshold;
  s1.gradient[i] = static_cast<float>(1.0L / first.inverse_gradient);
  s1.inverse_gradient[i] = first.inverse_gradient;
  s2.threshold[i] = second.threshold;
  s2.gradient[i] = static_cast<float>(1.0L / second.inverse_gradient);
  s2.inverse_gradient[i] = second.inverse_gradient;
}

void replicate_serially(const BootstrapTask& task, ReplicateLoop* loop, ReplicateDifferences* d) {
  while (loop->accepted < task.replications) {
    if (loop_gave_up(*loop)) break;
    if (!simulate_and_refit(task.set1, task.work1, &loop->uniform, &loop->record)) {
      ++loop->rejected;
      tell_progress(task, *loop);
      continue;
    }
    const FirstRefit first = first_refit(loop->record);
    if (!simulate_and_refit(task.set2, task.work2, &loop->uniform, &loop->record)) {
      ++loop->rejected;
      tell_progress(task, *loop);
      continue;
    }
    store_differences(first, loop->record, loop->accepted, d);
    ++loop->accepted;
    tell_progress(task, *loop);
  }
}

void finish_bootstrap(const BootstrapTask& task, const ReplicateLoop& loop,
                      BootstrapResult* result) {
  ReplicateDifferences& d = result->replicates;
  d.count = loop.accepted;
  result->rejected = loop.rejected;
  result->record = loop.record;
  if (loop.accepted < task.replications) {
    result->status = BootstrapStatus::gave_up;
    result->summary = BootstrapSummary{no_summary(), no_summary(), no_summary()};
    for (BootstrapSummary& set : result->set_summary) set = result->summary;
    return;
  }
  result->status = BootstrapStatus::complete;
  result->summary.threshold = summarise(loop.accepted, d.threshold);
  result->summary.gradient = summarise(loop.accepted, d.gradient);
  result->summary.inverse_gradient = summarise(loop.accepted, d.inverse_gradient);
  for (int k = 0; k < 2; ++k) {
    result->set_summary[k].threshold = summarise(loop.accepted, d.sets[k].threshold);
    result->set_summary[k].gradient = summarise(loop.accepted, d.sets[k].gradient);
    result->set_summary[k].inverse_gradient = summarise(loop.accepted, d.sets[k].inverse_gradient);
  }
}

}  // namespace tarnwick
