// The maximum-likelihood bootstrap against a replay of its replicates
// written out from the generator, the binomial draws and the fit alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "bootstrap/exact_binomial.h"
#include "numerics/percentile.h"
#include "bootstrap/philox.h"
#include "bootstrap/ml_bootstrap.h"
#include "ml/ml_curve.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {
struct Data {
  std::vector<double> levels;
  std::vector<int> trials, positives;
  double criterion;
};

// Two 2AFC observers of the examples.
const Data A = {{-2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f},
                {60, 60, 60, 60, 60, 60, 60},
                {31, 35, 38, 47, 52, 58, 60},
                0.75};
const Data B = {{-2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f, -1.0f},
                {80, 80, 80, 80, 80, 80, 80, 40},
                {42, 45, 49, 58, 67, 75, 78, 40},
                0.75};

MlBootstrapSet set_of(const Data& d, const MlModel& model) {
  return MlBootstrapSet{d.levels, d.trials, d.criterion,
                        ml_fit(d.levels, d.trials, d.positives, model, d.criterion)};
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Replicate r as the method states it: stream r of the seed, substream 0
// for set 1 and 1 for set 2; every level of set 1 in order, a variate of the exact binomial law of its trials at the
// fitted proportion (in double precision); then set 2; both refitted with
// the model from the line of the fit that generated them.
struct ReplayedReplicate {
  MlRefit fit1, fit2;
};

ReplayedReplicate replay(const MlBootstrapSet& s1, const MlBootstrapSet& s2, const MlModel& model,
                         std::uint64_t seed, int r) {
  ReplayedReplicate out;
  const MlBootstrapSet* sets[2] = {&s1, &s2};
  MlRefit* fits[2] = {&out.fit1, &out.fit2};
  for (int k = 0; k < 2; ++k) {
    // Each set from its own substream of stream r.
    PhiloxStream stream(seed, static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(k));
    const MlBootstrapSet& s = *sets[k];
    const MlModel fitted{model.sigmoid, model.guess, s.fit.lapse, false};
    std::vector<int> positives;
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
      const ExactBinomial law = exact_binomial(ml_proportion(fitted, s.fit, s.levels[i]), s.trials[i]);
      positives.push_back(exact_binomial_draw(law, &stream));
    }
    *fits[k] = ml_refit(s.levels, s.trials, positives, model, s.criterion,
                        ml_refit_start(s.levels, s.trials, model, s.fit));
  }
  return out;
}

// Checks every replicate of the result against its replay, and collects the
// threshold differences of those with estimates.
void expect_replayed(const MlBootstrapSet& s1, const MlBootstrapSet& s2, const MlModel& model,
                     int replications, std::uint64_t seed, const MlBootstrapResult& result,
                     std::vector<double>* thresholds) {
  int no_estimate = 0;
  long long at_least[2] = {0, 0}, fitted[2] = {0, 0};
  for (int r = 0; r < replications; ++r) {
    const ReplayedReplicate rep = replay(s1, s2, model, seed, r);
    const MlRefit* fits[2] = {&rep.fit1, &rep.fit2};
    const MlBootstrapSet* sets[2] = {&s1, &s2};
    for (int k = 0; k < 2; ++k)
      if (fits[k]->status == MlStatus::converged || fits[k]->status == MlStatus::no_threshold) {
        ++fitted[k];
        at_least[k] += fits[k]->deviance >= sets[k]->fit.deviance;
      }
    if (rep.fit1.status != MlStatus::converged || rep.fit2.status != MlStatus::converged) {
      ++no_estimate;
      continue;
    }
    const std::size_t j = thresholds->size();
    ASSERT_LT(j, result.threshold_differences.size());
    ASSERT_TRUE(same(result.threshold_differences[j], rep.fit2.threshold - rep.fit1.threshold))
        << "replicate " << r;
    ASSERT_TRUE(same(result.gradient_differences[j], rep.fit2.gradient - rep.fit1.gradient));
    ASSERT_TRUE(same(result.inverse_gradient_differences[j],
                     rep.fit2.inverse_gradient - rep.fit1.inverse_gradient));
    thresholds->push_back(rep.fit2.threshold - rep.fit1.threshold);
  }
  EXPECT_EQ(result.no_estimate, no_estimate);
  EXPECT_EQ(static_cast<int>(thresholds->size()), replications - no_estimate);
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(result.deviance_p_value[k], static_cast<double>(at_least[k]) / static_cast<double>(fitted[k]));
}

TEST(MlBootstrap, ReplicatesAreTheReplayOfTheirStreams) {
  const MlModel models[] = {{Sigmoid::probit, 0.5, 0.0, false},
                            {Sigmoid::logit, 0.5, 0.0, true}};
  for (const MlModel& model : models) {
    SCOPED_TRACE(model.fit_lapse ? "logit, fitted lapse" : "probit");
    const MlBootstrapSet s1 = set_of(A, model), s2 = set_of(B, model);
    ASSERT_EQ(s1.fit.status, MlStatus::converged);
    ASSERT_EQ(s2.fit.status, MlStatus::converged);
    constexpr int REPLICATIONS = 300;
    constexpr std::uint64_t SEED = 12345;
    const MlBootstrapResult result = ml_bootstrap(s1, s2, model, REPLICATIONS, SEED, 3);
    std::vector<double> thresholds;
    expect_replayed(s1, s2, model, REPLICATIONS, SEED, result, &thresholds);
    if (HasFatalFailure()) return;

    // The summary from the order statistics at the classic indices.
    std::sort(thresholds.begin(), thresholds.end());
    const int n = static_cast<int>(thresholds.size());
    auto at = [&](double f) { return thresholds[percentile_index(f, n)]; };
    EXPECT_EQ(result.threshold.lower95, at(0.025));
    EXPECT_EQ(result.threshold.upper95, at(0.975));
    EXPECT_EQ(result.threshold.lower90, at(0.05));
    EXPECT_EQ(result.threshold.upper90, at(0.95));
    EXPECT_EQ(result.threshold.sd, (at(0.8413) - at(0.1587)) * 0.5);
    // A plausible spread: the threshold difference of two 2AFC observers of
    // 60 to 80 trials per level varies by some hundredths of a log unit.
    EXPECT_GT(result.threshold.sd, 0.02);
    EXPECT_LT(result.threshold.sd, 0.2);
  }
}

// Levels of 9e8 trials at fitted proportions near 3e-8, where a
// single-precision law draws 0 or searches without end: the replay with the
// double-precision law holds there too.
TEST(MlBootstrap, ReplayHoldsAtHugeTrialsAndTinyProportions) {
  const Data tiny = {{1, 2, 3, 4.1f, 5, 6},
                     {900000000, 900000000, 900000000, 900000000, 900000000, 900000000},
                     {4, 9, 16, 29, 46, 70},
                     0.5};
  const MlModel model{Sigmoid::probit, 0.0, 0.0, false};
  const MlBootstrapSet s = set_of(tiny, model);
  ASSERT_EQ(s.fit.status, MlStatus::converged);
  constexpr int REPLICATIONS = 60;
  const MlBootstrapResult result = ml_bootstrap(s, s, model, REPLICATIONS, 3, 4);
  std::vector<double> thresholds;
  expect_replayed(s, s, model, REPLICATIONS, 3, result, &thresholds);
  EXPECT_GT(thresholds.size(), 0u);
}

TEST(MlBootstrap, SameResultForAnyNumberOfThreads) {
  const MlModel model{Sigmoid::probit, 0.5, 0.02, false};
  const MlBootstrapSet s1 = set_of(A, model), s2 = set_of(B, model);
  const MlBootstrapResult one = ml_bootstrap(s1, s2, model, 500, 99, 1);
  for (const int threads : {2, 5, 16}) {
    const MlBootstrapResult many = ml_bootstrap(s1, s2, model, 500, 99, threads);
    EXPECT_EQ(many.no_estimate, one.no_estimate);
    EXPECT_EQ(many.threshold_differences, one.threshold_differences) << threads;
    EXPECT_EQ(many.gradient_differences, one.gradient_differences) << threads;
    EXPECT_TRUE(same(many.threshold.sd, one.threshold.sd));
    EXPECT_TRUE(same(many.deviance_p_value[1], one.deviance_p_value[1]));
  }
}

// Small 2AFC sets often have no finite maximum: such replicates are counted,
// not drawn again, and every replicate is either counted or summarised.
TEST(MlBootstrap, CountsReplicatesWithoutAnEstimate) {
  const Data small = {{1, 2, 3, 4, 5}, {10, 10, 10, 10, 10}, {5, 6, 7, 9, 10}, 0.75};
  const MlModel model{Sigmoid::probit, 0.5, 0.0, false};
  const MlBootstrapSet s = set_of(small, model);
  ASSERT_EQ(s.fit.status, MlStatus::converged);
  const MlBootstrapResult result = ml_bootstrap(s, s, model, 400, 1, 4);
  EXPECT_GT(result.no_estimate, 0);
  EXPECT_EQ(result.no_estimate + static_cast<int>(result.threshold_differences.size()), 400);
}
// A level of all positive responses far above the others takes nothing from
// the fit, wherever it lies: every replicate of such data has its estimate
// (at 1e5 and beyond these used to end without convergence).
TEST(MlBootstrap, FarLevelCostsNoReplicate) {
  const MlModel model{};
  for (const float far : {1e4f, 1e5f, 1e9f}) {
    const Data d = {{1, 2, 3, 4, 5, far}, {40, 40, 40, 40, 40, 40}, {3, 11, 19, 31, 35, 40}, 0.5};
    const MlBootstrapSet s = set_of(d, model);
    ASSERT_EQ(s.fit.status, MlStatus::converged) << far;
    const MlBootstrapResult result = ml_bootstrap(s, s, model, 200, 7, 2);
    EXPECT_EQ(result.no_estimate, 0) << far;
  }
}

// The comparison as the method forms it, without arrays (its summaries by
// a sample's selection, its values read from both sets' replicates as the
// document is written), against the arrays formed in full and summarised
// from copies: the same bits, with and without replicates that have no
// estimate, below and above the size where the selection by a sample
// begins, and for the Weibull function's exponentiated thresholds; the
// differences alone, and a set's own summaries from the set paired with
// itself, likewise.
TEST(MlBootstrap, LeanComparisonEqualsTheMaterialisedOne) {
  const Data small = {{1, 2, 3, 4, 5}, {10, 10, 10, 10, 10}, {5, 6, 7, 9, 10}, 0.75};
  const MlModel model{Sigmoid::probit, 0.5, 0.0, false};
  struct Case {
    const char* what;
    const Data* first;
    const Data* second;
    int replications;
    bool exponentiated;
  } cases[] = {{"two observers", &A, &B, 20000, false},
               {"few replicates", &A, &B, 300, false},
               {"replicates without an estimate", &small, &A, 20000, false},
               {"thresholds as levels", &B, &A, 17000, true}};
  int alone_checked = 0;  // cases where every replicate had an estimate
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto replicates = [&](const Data& d, std::uint64_t substream) {
      MlSetBootstrap b = ml_set_bootstrap(set_of(d, model), model, c.replications, 5, substream, 4);
      if (c.exponentiated)
        for (double& t : b.threshold) t = std::exp(t);
      return std::make_shared<const MlSetBootstrap>(std::move(b));
    };
    const auto first = replicates(*c.first, 0), second = replicates(*c.second, 1);
    const MlBootstrapResult full = ml_pair_bootstrap(*first, *second);
    // The nine summaries on one thread and on three.
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      const MlPairSummary lean = ml_pair_summary(*first, *second, threads);
      if (c.first == &small) {
        EXPECT_GT(full.no_estimate, 0);
      }
      EXPECT_EQ(lean.replications, full.replications);
      EXPECT_EQ(lean.no_estimate, full.no_estimate);
      auto expect_same = [](const MlSummary& a, const MlSummary& b, const char* what) {
        const double as[5] = {a.sd, a.lower95, a.upper95, a.lower90, a.upper90};
        const double bs[5] = {b.sd, b.lower95, b.upper95, b.lower90, b.upper90};
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(same(as[i], bs[i])) << what << " " << i;
      };
      auto expect_values = [&](int set, MlQuantity q, const std::vector<double>& values,
                               const char* what) {
        const MlReplicateValues lazy(first, second, q, set);
        std::vector<double> read;
        lazy.visit([&](std::span<const double> piece) {
          read.insert(read.end(), piece.begin(), piece.end());
        });
        ASSERT_EQ(lazy.size(), values.size()) << what;
        ASSERT_EQ(read.size(), values.size()) << what;
        EXPECT_EQ(std::memcmp(read.data(), values.data(), values.size() * sizeof(double)), 0)
            << what;
      };
      const std::vector<double>* differences[3] = {&full.threshold_differences,
                                                   &full.gradient_differences,
                                                   &full.inverse_gradient_differences};
      const MlSummary* difference_summaries[3] = {&full.threshold, &full.gradient,
                                                  &full.inverse_gradient};
      const MlQuantity quantities[3] = {MlQuantity::threshold, MlQuantity::gradient,
                                        MlQuantity::inverse_gradient};
      for (int q = 0; q < 3; ++q) {
        expect_same(lean.differences[q], *difference_summaries[q], "difference");
        expect_values(-1, quantities[q], *differences[q], "difference");
      }
      for (int k = 0; k < 2; ++k) {
        const MlSetReplicates& own = full.sets[k];
        const std::vector<double>* values[3] = {&own.threshold, &own.gradient,
                                                &own.inverse_gradient};
        const MlSummary* summaries[3] = {&own.threshold_summary, &own.gradient_summary,
                                         &own.inverse_gradient_summary};
        for (int q = 0; q < 3; ++q) {
          expect_same(lean.sets[k][q], *summaries[q], "own");
          expect_values(k, quantities[q], *values[q], "own");
        }
        EXPECT_TRUE(same(lean.deviance_p_value[k], full.deviance_p_value[k]));
      }
      // The differences alone, as a table's pairs ask for them where both
      // sets' own summaries are known: the same; and where no replicate
      // lacks an estimate, each set's own summaries are those of the set
      // paired with itself, which the method forms once per set.
      const MlPairSummary differences_only = ml_pair_summary(*first, *second, threads, false);
      for (int q = 0; q < 3; ++q)
        expect_same(differences_only.differences[q], *difference_summaries[q], "difference only");
      if (full.no_estimate == 0)
        for (int k = 0; k < 2; ++k) {
          const MlSetBootstrap& set = k == 0 ? *first : *second;
          const MlPairSummary alone = ml_pair_summary(set, set, threads);
          EXPECT_EQ(alone.no_estimate, 0);
          const MlSetReplicates& own = full.sets[k];
          const MlSummary* summaries[3] = {&own.threshold_summary, &own.gradient_summary,
                                           &own.inverse_gradient_summary};
          for (int q = 0; q < 3; ++q) expect_same(alone.sets[0][q], *summaries[q], "alone");
        }
      alone_checked += full.no_estimate == 0 ? 1 : 0;
    }
  }
  EXPECT_GT(alone_checked, 0);
}
}  // namespace
