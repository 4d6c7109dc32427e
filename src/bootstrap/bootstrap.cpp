// Parametric bootstrap (B. Efron and R. J. Tibshirani, An Introduction to the
// Bootstrap, Chapman and Hall, 1993, ch. 6): both fitted functions are taken
// as true, both experiments are simulated anew with the same levels and
// trials, refitted, and the differences of the refits collected.  A
// replicate whose refit fails is drawn again, so every summary rests on
// exactly the requested number of accepted replicates.
#include "bootstrap/bootstrap.h"

#include "bootstrap/binomial.h"
#include "probit/normal.h"

namespace {
using ld = long double;

// A refit is rejected when its chi-squared exceeds this many times the level
// count.
constexpr int CHI_SQUARED_PER_LEVEL = 10;

// Per level: the binomial set-up for the fitted proportion and the trials,
// which every replicate shares.
BinomialSetup setups1[NLEVEL];
BinomialSetup setups2[NLEVEL];
int simulated[NLEVEL];

float threshold_differences[NBOOT];
float inverse_gradient_differences[NBOOT];
float gradient_differences[NBOOT];

void prepare(const DataSet& set, const ProbitLine& line, BinomialSetup* setups) {
  for (int i = 0; i < set.level_count; ++i) {
    const float y =
        static_cast<float>(static_cast<ld>(line.slope) * set.levels[i] + line.intercept);
    binomial_setup(normal_cdf(y), set.trials[i], &setups[i]);
  }
}

// Simulates and refits one set; true when the refit is acceptable.
bool refit(const DataSet& set, float criterion, const BinomialSetup* setups,
           FitOutcome* outcome) {
  const int count = set.level_count;
  for (int i = 0; i < count; ++i) simulated[i] = binomial_draw(setups[i]);
  const int status =
      probit_fit(count, set.levels.data(), set.trials.data(), simulated, criterion, outcome);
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
  prepare(set1, line1, setups1);
  prepare(set2, line2, setups2);

  int accepted = 0;
  int rejections = 0;
  while (accepted < replications) {
    if (rejections >= REJECTION_ALLOWANCE + REJECTIONS_PER_ACCEPTED * accepted) break;
    if (!refit(set1, criterion1, setups1, outcome1)) {
      ++rejections;
      continue;
    }
    const float t1 = outcome1->threshold;
    const float u1 = outcome1->inverse_gradient;
    const float g1 = 1.0f / u1;
    if (!refit(set2, criterion2, setups2, outcome1)) {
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
