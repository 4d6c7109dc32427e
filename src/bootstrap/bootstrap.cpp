// Parametric bootstrap (B. Efron and R. J. Tibshirani, An Introduction to the
// Bootstrap, Chapman and Hall, 1993): both fitted functions are taken
// as true, both experiments are simulated anew with the same levels and
// trials, refitted, and the differences of the refits collected.  A
// replicate whose refit fails is drawn again, so every summary rests on
// exactly the requested number of accepted replicates.
#include "bootstrap/bootstrap.h"

#include "bootstrap/binomial.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"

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
float observed[NLEVEL];
float probits[NLEVEL];

float threshold_differences[NBOOT];
float inverse_gradient_differences[NBOOT];
float gradient_differences[NBOOT];

void prepare(const DataSet& set, const ProbitLine& line, SharedWork* work) {
  int pool_used = 0;
  for (int i = 0; i < set.level_count; ++i) {
    const int n = set.trials[i];
    const float y =
        static_cast<float>(static_cast<ld>(line.slope) * set.levels[i] + line.intercept);
    binomial_setup(normal_cdf(y), n, &work->setups[i]);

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
      const float p = observed_proportion(k, n);
      work->proportion_pool[pool_used + k] = p;
      work->probit_pool[pool_used + k] = inverse_normal(p);
    }
    pool_used += n + 1;
  }
}

// Simulates and refits one set; true when the refit is acceptable.
bool refit(const DataSet& set, float criterion, const SharedWork& work, FitOutcome* outcome) {
  const int count = set.level_count;
  for (int i = 0; i < count; ++i) {
    const int k = binomial_draw(work.setups[i]);
    const int start = work.table_start[i];
    if (start >= 0) {
      observed[i] = work.proportion_pool[start + k];
      probits[i] = work.probit_pool[start + k];
    } else {
      observed[i] = observed_proportion(k, set.trials[i]);
      probits[i] = inverse_normal(observed[i]);
    }
  }
  const int status = probit_fit_observed(count, set.levels.data(), set.trials.data(), observed,
                                         probits, criterion, outcome);
  return status == FIT_CONVERGED &&
         !(outcome->chi_squared > static_cast<ld>(CHI_SQUARED_PER_LEVEL) * count);
}
}  // namespace

int bootstrap_differences(const DataSet& set1, float criterion1, const ProbitLine& line1,
                          FitOutcome* outcome1, int replications, const DataSet& set2,
                          float criterion2, const ProbitLine& line2, float* sd_threshold,
                          Interval* interval_threshold, float* sd_inverse_gradient,
                          Interval* interval_inverse_gradient, float* sd_gradient,
                          Interval* interval_gradient, std::FILE* out, int* rejected) {
  std::fputs("Now bootstrapping ...\n", out);
  prepare(set1, line1, &shared1);
  prepare(set2, line2, &shared2);

  int accepted = 0;
  int rejections = 0;
  while (accepted < replications) {
    if (rejections >= REJECTION_ALLOWANCE + REJECTIONS_PER_ACCEPTED * accepted) break;
    if (!refit(set1, criterion1, shared1, outcome1)) {
      ++rejections;
      continue;
    }
    const float t1 = outcome1->threshold;
    const float u1 = outcome1->inverse_gradient;
    const float g1 = 1.0f / u1;
    if (!refit(set2, criterion2, shared2, outcome1)) {
      ++rejections;
      continue;
    }
    threshold_differences[accepted] = outcome1->threshold - t1;
    inverse_gradient_differences[accepted] = outcome1->inverse_gradient - u1;
    gradient_differences[accepted] =
        static_cast<float>(1.0L / outcome1->inverse_gradient - g1);
    ++accepted;
  }
  if (rejected) *rejected = rejections;
  if (accepted < replications) return BOOTSTRAP_GAVE_UP;

  *sd_threshold = percentile_summary(replications, threshold_differences, interval_threshold);
  *sd_inverse_gradient = percentile_summary(replications, inverse_gradient_differences,
                                            interval_inverse_gradient);
  *sd_gradient = percentile_summary(replications, gradient_differences, interval_gradient);
  return BOOTSTRAP_OK;
}
