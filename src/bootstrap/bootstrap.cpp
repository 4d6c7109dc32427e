// Parametric bootstrap (B. Efron and R. J. Tibshirani, An Introduction to the
// Bootstrap, Chapman and Hall, 1993): both fitted functions are taken
// as true, both experiments are simulated anew with the same levels and
// trials, refitted, and the differences of the refits collected.  A
// replicate whose refit fails is drawn again, so every summary rests on
// exactly the requested number of accepted replicates.
#include "bootstrap/bootstrap.h"

#include <limits>
#include <span>

#include "bootstrap/binomial.h"
#include "bootstrap/percentile.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "probit/probit_scale.h"

namespace {
using ld = long double;

// A refit is rejected when its chi-squared exceeds this many times the level
// count.
constexpr int CHI_SQUARED_PER_LEVEL = 10;

// What every replicate of one data set shares: per level, the binomial
// set-up for its fitted proportion and trials, and the observed proportion
// k/n with its probit for each count k of positives that n trials allow.
// The proportions and probits of levels with equal trials share one table;
// levels whose table no longer fits in the pool have them computed anew.
constexpr int TABLE_POOL = 1 << 15;

struct SharedWork {
  BinomialSetup setups[NLEVEL];
  int table_start[NLEVEL];  // index of proportion 0/n in the pool, or -1
  float proportion_pool[TABLE_POOL];
  float probit_pool[TABLE_POOL];
};

SharedWork shared1;
SharedWork shared2;

void prepare(const DataSet& set, const ProbitLine& line, SharedWork* work) {
  int pool_used = 0;
  for (int i = 0; i < set.level_count; ++i) {
    const int n = set.trials[i];
    binomial_setup(normal_cdf(line_at(line, set.levels[i])), n, &work->setups[i]);

    work->table_start[i] = -1;
    for (int j = 0; j < i; ++j) {
      if (set.trials[j] == n) {
        work->table_start[i] = work->table_start[j];
        break;
      }
    }
    if (work->table_start[i] >= 0 || n >= TABLE_POOL - pool_used) continue;
    work->table_start[i] = pool_used;
    for (int k = 0; k <= n; ++k) {
      const ObservedPoint o = observed_point(k, n);
      work->proportion_pool[pool_used + k] = o.proportion;
      work->probit_pool[pool_used + k] = o.probit;
    }
    pool_used += n + 1;
  }
}

// Simulates and refits one set into the record; true when the refit is
// acceptable.
bool refit(const DataSet& set, const SharedWork& work, Drand48* uniform, FitOutcome* record) {
  const int count = set.level_count;
  float proportions[NLEVEL];
  float probits[NLEVEL];
  for (int i = 0; i < count; ++i) {
    const int k = binomial_draw(work.setups[i], uniform);
    const int start = work.table_start[i];
    if (start >= 0) {
      proportions[i] = work.proportion_pool[start + k];
      probits[i] = work.probit_pool[start + k];
    } else {
      const ObservedPoint o = observed_point(k, set.trials[i]);
      proportions[i] = o.proportion;
      probits[i] = o.probit;
    }
  }
  const std::size_t n = static_cast<std::size_t>(count);
  const FitData data{{set.levels.data(), n}, {set.trials.data(), n}, {proportions, n},
                     {probits, n}};
  const FitStatus status = probit_fit_observed(data, set.criterion, record);
  return status == FitStatus::converged &&
         !(record->chi_squared > static_cast<ld>(CHI_SQUARED_PER_LEVEL) * count);
}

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

BootstrapResult bootstrap_differences(const DataSet& set1, const ProbitLine& line1,
                                      const DataSet& set2, const ProbitLine& line2,
                                      const FitOutcome& record, int replications,
                                      Drand48* uniform, const BootstrapProgress* progress) {
  prepare(set1, line1, &shared1);
  prepare(set2, line2, &shared2);

  BootstrapResult result;
  result.record = record;
  ReplicateDifferences& d = result.replicates;
  FitOutcome* shared = &result.record;
  int accepted = 0;
  int rejections = 0;
  // The bound on rejections, in 64 bits: 1000 x 5001 exceeds no int, but
  // the product is formed where it cannot overflow whatever the limits.
  auto gave_up = [&] {
    return rejections >= static_cast<long long>(REJECTIONS_PER_ACCEPTED) * (accepted + 1);
  };
  auto tell = [&] {
    if (progress) progress->report(progress->context, accepted, rejections);
  };
  while (accepted < replications) {
    if (gave_up()) break;
    if (!refit(set1, shared1, uniform, shared)) {
      ++rejections;
      tell();
      continue;
    }
    const float t1 = shared->threshold;
    const float u1 = shared->inverse_gradient;
    const float g1 = 1.0f / u1;
    if (!refit(set2, shared2, uniform, shared)) {
      ++rejections;
      tell();
      continue;
    }
    d.threshold[accepted] = shared->threshold - t1;
    d.inverse_gradient[accepted] = shared->inverse_gradient - u1;
    d.gradient[accepted] = static_cast<float>(1.0L / shared->inverse_gradient - g1);
    ++accepted;
    tell();
  }
  d.count = accepted;
  result.rejected = rejections;
  if (accepted < replications) {
    result.status = BootstrapStatus::gave_up;
    result.summary = BootstrapSummary{no_summary(), no_summary(), no_summary()};
    return result;
  }
  result.status = BootstrapStatus::complete;
  result.summary.threshold = summarise(accepted, d.threshold);
  result.summary.gradient = summarise(accepted, d.gradient);
  result.summary.inverse_gradient = summarise(accepted, d.inverse_gradient);
  return result;
}
