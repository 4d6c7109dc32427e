// The Bayesian fit's views for figures: each level's posterior predictive
// distribution of the positives (predictive.h) against plain sums of the
// beta-binomial law over every node of the grid, its laws against sums of
// logarithms, the convention of its quantiles; and the joint posterior of
// the midpoint and the width (joint_marginal.h) against a direct quadrature
// of the posterior and against the one-dimensional marginals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bayes/bayes_fit.h"
#include "bayes/bayes_problem.h"
#include "bayes/grid_posterior.h"
#include "bayes/joint_marginal.h"
#include "bayes/log_posterior.h"
#include "bayes/psychometric.h"
#include "bayes/marginal.h"
#include "bayes/predictive.h"
#include "reference_data.h"
#include "numerics/percentile.h"

using namespace tarnwick;

namespace {

const std::string SOURCE = TARNWICK_SOURCE;

CountsFile example(const char* name) { return read_counts_file(SOURCE + "/" + name); }

BayesFit fit_of(const CountsFile& d, const BayesModel& model, const BayesSettings& settings = {}) {
  return bayes_fit(d.levels, d.trials, d.positives, d.criterion, model, settings);
}

GridBox box_of(const BayesFit& f) {
  GridBox box;
  for (int k = 0; k < 5; ++k)
    box.axes[k] = GridAxis{f.grid[k].low, f.grid[k].high, f.grid[k].nodes, f.grid[k].centre,
                           f.grid[k].scale};
  return box;
}

// The beta-binomial law of k = 0 .. n from sums of logarithms:
// C(n, k) (a)_k (b)_{n-k} / (a + b)_n, a = p nu, b = (1 - p) nu, or the
// binomial law for eta = 0.
std::vector<double> law_by_sums(int n, double p, double eta) {
  std::vector<double> law(static_cast<std::size_t>(n) + 1, 0.0);
  if (p <= 0.0 || p >= 1.0) {
    law[p <= 0.0 ? 0 : n] = 1.0;
    return law;
  }
  std::vector<double> choose(n + 1, 0.0), first(n + 1, 0.0), second(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) choose[k] = choose[k - 1] + std::log(n - k + 1.0) - std::log(k);
  double whole = 0.0;
  if (eta == 0.0) {
    for (int k = 1; k <= n; ++k) {
      first[k] = k * std::log(p);
      second[k] = k * std::log1p(-p);
    }
  } else {
    const double nu = 1.0 / (eta * eta) - 1.0, a = p * nu, b = (1.0 - p) * nu;
    for (int k = 1; k <= n; ++k) {
      first[k] = first[k - 1] + std::log(a + k - 1);
      second[k] = second[k - 1] + std::log(b + k - 1);
      whole += std::log(nu + k - 1);
    }
  }
  for (int k = 0; k <= n; ++k) law[k] = std::exp(choose[k] + first[k] + second[n - k] - whole);
  return law;
}

// The predictive distribution of each chosen level as the sum of the law
// over every node of the fit's fine grid, each weighted by exp of its log
// posterior (the grid's own values, whose agreement with the direct log
// posterior bayes_engine_test shows) times its cell's volume.
std::vector<std::vector<double>> predictive_by_sums(const CountsFile& d, const BayesModel& model,
                                                    const BayesFit& fit,
                                                    const std::vector<int>& levels) {
  BayesProblem problem;
  EXPECT_EQ(prepare_bayes_problem(d.levels, d.trials, d.positives, d.criterion, model, problem),
            BayesStatus::ok);
  const GridBox box = box_of(fit);
  GridValues values;
  grid_log_posterior(problem, box, 1, values);
  const double top = *std::max_element(values.values.begin(), values.values.end());
  const auto& a = box.axes;
  std::vector<std::vector<double>> mix(levels.size());
  for (std::size_t j = 0; j < levels.size(); ++j) mix[j].assign(d.trials[levels[j]] + 1, 0.0);
  double total = 0.0;
  std::size_t node = 0;
  for (int im = 0; im < a[0].count; ++im)
    for (int iw = 0; iw < a[1].count; ++iw)
      for (int il = 0; il < a[2].count; ++il)
        for (int ig = 0; ig < a[3].count; ++ig)
          for (int ie = 0; ie < a[4].count; ++ie) {
            const double weight = std::exp(values.values[node++] - top) * a[0].cell(im) *
                                  a[1].cell(iw) * a[2].cell(il) * a[3].cell(ig) * a[4].cell(ie);
            if (!(weight > 0.0)) continue;
            total += weight;
            for (std::size_t j = 0; j < levels.size(); ++j) {
              const int i = levels[j];
              const double p = proportion_at(model.sigmoid, problem.scale, problem.x[i],
                                             a[0].node(im), a[1].node(iw), a[3].node(ig),
                                             a[2].node(il))
                                   .positive;
              const std::vector<double> law = law_by_sums(d.trials[i], p, a[4].node(ie));
              for (std::size_t k = 0; k < law.size(); ++k) mix[j][k] += weight * law[k];
            }
          }
  for (auto& m : mix)
    for (double& v : m) v /= total;
  return mix;
}

// The predictive distributions as the fit forms them, from the grid's own
// values on the fit's fine box.
std::vector<std::vector<double>> predictive_of(const CountsFile& d, const BayesModel& model,
                                               const BayesFit& fit, int threads = 1) {
  BayesProblem problem;
  EXPECT_EQ(prepare_bayes_problem(d.levels, d.trials, d.positives, d.criterion, model, problem),
            BayesStatus::ok);
  GridValues values;
  grid_log_posterior(problem, box_of(fit), threads, values);
  return predictive_distributions(problem, box_of(fit), values, threads);
}

// The distribution function at k: the masses of 0 .. k.
double cdf_at(const std::vector<double>& mass, int k) {
  double sum = 0.0;
  for (int j = 0; j <= k; ++j) sum += mass[j];
  return sum;
}

TEST(BayesPredictive, LawsAgreeWithSumsOfLogarithms) {
  const struct {
    int n;
    double p, eta;
  } cases[] = {
      {1, 0.3, 0.0},     {60, 0.5, 0.0},    {60, 0.97, 0.0},   {60, 1e-6, 0.0},
      {1000, 0.25, 0.0}, {60, 0.8, 0.05},   {60, 0.8, 0.3},    {60, 0.02, 0.3},
      {40, 0.5, 0.6},    {40, 0.9, 0.9},    {40, 0.001, 0.95}, {2000, 0.6, 0.1},
      {5, 0.0, 0.2},     {5, 1.0, 0.0},     {7, 0.999999, 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " p " << c.p << " eta " << c.eta);
    const std::vector<double> law = beta_binomial_law(c.n, c.p, c.eta);
    const std::vector<double> sums = law_by_sums(c.n, c.p, c.eta);
    ASSERT_EQ(law.size(), sums.size());
    double total = 0.0;
    for (std::size_t k = 0; k < law.size(); ++k) {
      EXPECT_NEAR(law[k], sums[k], 1e-12 + 1e-9 * sums[k]) << "k " << k;
      total += law[k];
    }
    EXPECT_NEAR(total, 1.0, 1e-14);
  }
}

// The p point is the smallest count whose distribution function reaches p.
TEST(BayesPredictive, QuantileIsTheSmallestCountWhoseDistributionReachesP) {
  const std::vector<double> quarters = {0.25, 0.5, 0.25};
  EXPECT_EQ(predictive_quantile(quarters, 0.0), 0);
  EXPECT_EQ(predictive_quantile(quarters, 0.25), 0);
  EXPECT_EQ(predictive_quantile(quarters, std::nextafter(0.25, 1.0)), 1);
  EXPECT_EQ(predictive_quantile(quarters, 0.75), 1);
  EXPECT_EQ(predictive_quantile(quarters, std::nextafter(0.75, 1.0)), 2);
  EXPECT_EQ(predictive_quantile(quarters, 1.0), 2);
  // Counts without mass below: the first with mass.
  EXPECT_EQ(predictive_quantile(std::vector<double>{0.0, 0.0, 1.0}, LOWER_95), 2);
  const PredictiveInterval one =
      predictive_interval(std::vector<double>{0.01, 0.03, 0.9, 0.04, 0.02});
  EXPECT_EQ(one.trials, 4);
  EXPECT_EQ(one.lower95, 1);  // 0.01 < 0.025 <= 0.04
  EXPECT_EQ(one.lower90, 2);  // 0.04 < 0.05
  EXPECT_EQ(one.upper90, 3);  // 0.94 < 0.95 <= 0.98
  EXPECT_EQ(one.upper95, 3);  // 0.975 <= 0.98
  EXPECT_EQ(predictive_interval(std::vector<double>{}).trials, 0);
}

struct PredictiveCase {
  const char* name;
  const char* data;
  BayesModel model;
  BayesGridSize fine;
  std::vector<int> levels;  // the levels summed
  int trials_times;         // the data's counts multiplied by this
  double tolerance;         // of each probability and of the distribution function
};

// Against the sum over every node: the probabilities and the distribution
// function within 1.5e-6 at the examples' levels (the binning's error, at
// most 1.1e-6 on these data) and 1e-8 at levels of 1200 and 9600 trials
// (whose laws are broader than the bins); the intervals the same wherever the sums' distribution function is
// not within 1e-5 of the interval's probability at the counts in question.
TEST(BayesPredictive, AgreesWithTheSumOverEveryNodeOfTheGrid) {
  BayesModel afc2;  // guess 0.5, free lapse and eta
  BayesModel yes_no;
  yes_no.fit_guess = true;
  BayesModel overdispersed;
  overdispersed.guess = 0.0;
  overdispersed.fit_lapse = false;
  BayesModel binomial = afc2;
  binomial.fit_eta = false;
  const BayesGridSize standard = BayesSettings{}.fine;
  const PredictiveCase cases[] = {
      {"2AFC, the default grid", "examples/2afc_observer_a.txt", afc2, standard, {2, 6}, 1,
       1.5e-6},
      {"2AFC binomial", "examples/2afc_observer_b.txt", binomial, standard, {0, 4, 7}, 1, 1.5e-6},
      {"yes/no, five free", "examples/baseline.txt", yes_no, {12, 12, 4, 4, 4},
       {0, 1, 2, 3, 4, 5}, 1, 1.5e-6},
      {"overdispersed yes/no", "tests/reference/bayes_data/overdispersed.txt", overdispersed,
       standard, {0, 1, 2, 3, 4, 5, 6}, 1, 1.5e-6},
      {"1200 trials a level", "examples/2afc_observer_a.txt", afc2, {12, 12, 4, 1, 4}, {3, 6}, 20,
       1e-8},
      {"9600 trials a level", "examples/2afc_observer_a.txt", afc2, {8, 8, 3, 1, 4}, {6}, 160,
       1e-8},
  };
  double worst_of_all = 0.0;
  for (const PredictiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    CountsFile d = example(c.data);
    for (int& n : d.trials) n *= c.trials_times;
    for (int& y : d.positives) y *= c.trials_times;
    BayesSettings settings;
    settings.fine = c.fine;
    const BayesFit fit = fit_of(d, c.model, settings);
    ASSERT_EQ(fit.status, BayesStatus::ok);
    const auto formed = predictive_of(d, c.model, fit);
    const auto summed = predictive_by_sums(d, c.model, fit, c.levels);
    ASSERT_EQ(formed.size(), d.levels.size());
    ASSERT_EQ(fit.predictive.size(), d.levels.size());
    for (std::size_t j = 0; j < c.levels.size(); ++j) {
      const int i = c.levels[j];
      SCOPED_TRACE(::testing::Message() << "level " << i);
      const std::vector<double>& a = formed[i];
      const std::vector<double>& b = summed[j];
      ASSERT_EQ(a.size(), b.size());
      double worst = 0.0, below_a = 0.0, below_b = 0.0, worst_cdf = 0.0;
      for (std::size_t k = 0; k < a.size(); ++k) {
        worst = std::max(worst, std::fabs(a[k] - b[k]));
        below_a += a[k];
        below_b += b[k];
        worst_cdf = std::max(worst_cdf, std::fabs(below_a - below_b));
      }
      EXPECT_LT(worst, c.tolerance);
      EXPECT_LT(worst_cdf, c.tolerance);
      worst_of_all = std::max(worst_of_all, worst);
      EXPECT_NEAR(below_a, 1.0, 1e-12);
      // The fit's intervals are those of the sums.
      const PredictiveInterval by_sums = predictive_interval(b);
      const PredictiveInterval& own = fit.predictive[i];
      EXPECT_EQ(own.trials, d.trials[i]);
      const struct {
        int own, sums;
        double p;
      } ends[] = {{own.lower95, by_sums.lower95, LOWER_95},
                  {own.upper95, by_sums.upper95, UPPER_95},
                  {own.lower90, by_sums.lower90, LOWER_90},
                  {own.upper90, by_sums.upper90, UPPER_90}};
      for (const auto& end : ends) {
        const int k = end.sums;
        const bool clear = std::fabs(cdf_at(b, k) - end.p) > 1e-5 &&
                           (k == 0 || std::fabs(cdf_at(b, k - 1) - end.p) > 1e-5);
        if (clear) {
          EXPECT_EQ(end.own, k) << "p " << end.p;
        }
      }
      // The convention's promise: each interval holds at least its share.
      EXPECT_GE(cdf_at(b, by_sums.upper95) - (by_sums.lower95 > 0 ? cdf_at(b, by_sums.lower95 - 1) : 0.0),
                0.95);
      EXPECT_LE(by_sums.lower90, by_sums.upper90);
      EXPECT_LE(by_sums.lower95, by_sums.lower90);
      EXPECT_GE(by_sums.upper95, by_sums.upper90);
    }
  }
  // The binning is at work: a distribution of the bins' centres alone would
  // be off by far more.
  EXPECT_GT(worst_of_all, 1e-9);
}

// Each level's distribution on one thread or several is the same to the
// bit; a level of more trials than they are formed for has none, the others
// theirs.
TEST(BayesPredictive, SameBitsOnAnyThreadsAndNoneBeyondTheMostTrials) {
  const CountsFile d = example("examples/2afc_observer_a.txt");
  const BayesFit fit = fit_of(d, BayesModel{});
  const auto one = predictive_of(d, BayesModel{}, fit, 1);
  for (int threads : {2, 3, 7}) EXPECT_EQ(predictive_of(d, BayesModel{}, fit, threads), one);

  CountsFile big = d;
  big.trials[3] = PREDICTIVE_MOST_TRIALS + 1;
  big.positives[3] = big.trials[3] * 3 / 4;
  const BayesFit f = fit_of(big, BayesModel{});
  ASSERT_EQ(f.status, BayesStatus::ok);
  ASSERT_EQ(f.predictive.size(), big.levels.size());
  for (std::size_t i = 0; i < big.levels.size(); ++i)
    EXPECT_EQ(f.predictive[i].trials, i == 3 ? 0 : big.trials[i]) << i;
  big.trials[3] = PREDICTIVE_MOST_TRIALS;
  big.positives[3] = big.trials[3] * 3 / 4;
  EXPECT_EQ(fit_of(big, BayesModel{}).predictive[3].trials, PREDICTIVE_MOST_TRIALS);
}

// ---------------------------------------------------------------------------
// The joint posterior of m and w.

void expect_a_histogram(const JointMarginal& j, const BayesFit& f, const std::string& name) {
  ASSERT_EQ(j.midpoint_bins, JOINT_BINS) << name;
  ASSERT_EQ(j.width_bins, JOINT_BINS) << name;
  ASSERT_EQ(j.mass.size(), static_cast<std::size_t>(JOINT_BINS * JOINT_BINS)) << name;
  double total = 0.0;
  for (double v : j.mass) {
    EXPECT_GE(v, 0.0) << name;
    total += v;
  }
  EXPECT_NEAR(total, 1.0, 1e-12) << name;
  // The rectangle: each marginal's central 1 - 2 JOINT_TAIL.
  EXPECT_EQ(j.midpoint_low, marginal_quantile(f.midpoint.marginal, JOINT_TAIL)) << name;
  EXPECT_EQ(j.midpoint_high, marginal_quantile(f.midpoint.marginal, 1 - JOINT_TAIL)) << name;
  EXPECT_EQ(j.width_low, marginal_quantile(f.width.marginal, JOINT_TAIL)) << name;
  EXPECT_EQ(j.width_high, marginal_quantile(f.width.marginal, 1 - JOINT_TAIL)) << name;
}

// A posterior of m and w alone (2AFC, lapse 0, binomial): the bins against
// the posterior integrated over each bin by the midpoint rule on 10 x 10
// points, normalised over the rectangle.  Within 1 % of the largest bin and
// 0.01 in all (a mass spread evenly over each cell is off by 3.9 % and
// 0.035).
TEST(BayesJointMarginal, AgreesWithADirectQuadratureOfThePosterior) {
  const CountsFile d = example("examples/2afc_observer_a.txt");
  BayesModel model;
  model.fit_lapse = false;
  model.fit_eta = false;
  const BayesFit f = fit_of(d, model);
  ASSERT_EQ(f.status, BayesStatus::ok);
  const JointMarginal& j = f.midpoint_width;
  expect_a_histogram(j, f, "m and w alone");
  BayesProblem problem;
  ASSERT_EQ(prepare_bayes_problem(d.levels, d.trials, d.positives, d.criterion, model, problem),
            BayesStatus::ok);
  const int points = 10;
  const double hm = (j.midpoint_high - j.midpoint_low) / JOINT_BINS;
  const double hw = (j.width_high - j.width_low) / JOINT_BINS;
  std::vector<double> direct(j.mass.size(), 0.0);
  double total = 0.0;
  for (int a = 0; a < JOINT_BINS; ++a)
    for (int b = 0; b < JOINT_BINS; ++b) {
      double sum = 0.0;
      for (int u = 0; u < points; ++u)
        for (int v = 0; v < points; ++v) {
          const BayesPoint point{j.midpoint_low + (a + (u + 0.5) / points) * hm,
                                 j.width_low + (b + (v + 0.5) / points) * hw, 0.0, 0.5, 0.0};
          sum += std::exp(bayes_log_posterior(problem, point) - f.log_posterior_at_maximum);
        }
      direct[a * JOINT_BINS + b] = sum;
      total += sum;
    }
  double largest = 0.0, worst = 0.0, all = 0.0;
  for (std::size_t k = 0; k < direct.size(); ++k) {
    direct[k] /= total;
    largest = std::max(largest, direct[k]);
    worst = std::max(worst, std::fabs(direct[k] - j.mass[k]));
    all += std::fabs(direct[k] - j.mass[k]);
  }
  EXPECT_LT(worst, 0.01 * largest);
  EXPECT_LT(all, 0.01);
}

// Summed over w the joint gives the marginal of m on the same bins, and
// over m that of w (each from the same cells by the reconstruction in one
// dimension): within 3e-4 a bin, which a mass spread evenly over each cell
// is not.  With every parameter of each model free that it has.
TEST(BayesJointMarginal, ItsSumsAreTheMarginalsOfMidpointAndWidth) {
  // The joint is the fine pass's; the marginals compared with it are the
  // fine pass's too (the reported ones are extrapolated from two grids).
  BayesModel afc2, yes_no, weibull;
  BayesSettings fine_pass;
  fine_pass.extrapolate = false;
  yes_no.fit_guess = true;
  weibull.sigmoid = Sigmoid::gumbel;
  weibull.scale = LevelScale::logarithmic;
  const struct {
    const char* data;
    BayesModel model;
  } cases[] = {{"examples/2afc_observer_a.txt", afc2},
               {"examples/baseline.txt", yes_no},
               {"tests/reference/bayes_data/weibull_contrast.txt", weibull}};
  for (const auto& c : cases) {
    const BayesFit f = fit_of(example(c.data), c.model, fine_pass);
    ASSERT_EQ(f.status, BayesStatus::ok) << c.data;
    const JointMarginal& j = f.midpoint_width;
    expect_a_histogram(j, f, c.data);
    auto inside = [](const Marginal& m, double low, double high) {
      return marginal_cdf(m, high) - marginal_cdf(m, low);
    };
    const double hm = (j.midpoint_high - j.midpoint_low) / JOINT_BINS;
    const double hw = (j.width_high - j.width_low) / JOINT_BINS;
    const double in_m = inside(f.midpoint.marginal, j.midpoint_low, j.midpoint_high);
    const double in_w = inside(f.width.marginal, j.width_low, j.width_high);
    for (int a = 0; a < JOINT_BINS; ++a) {
      double row = 0.0, column = 0.0;
      for (int b = 0; b < JOINT_BINS; ++b) {
        row += j.mass[a * JOINT_BINS + b];
        column += j.mass[b * JOINT_BINS + a];
      }
      const double low_m = j.midpoint_low + a * hm, low_w = j.width_low + a * hw;
      EXPECT_NEAR(row, inside(f.midpoint.marginal, low_m, low_m + hm) / in_m, 3e-4)
          << c.data << " midpoint bin " << a;
      EXPECT_NEAR(column, inside(f.width.marginal, low_w, low_w + hw) / in_w, 3e-4)
          << c.data << " width bin " << a;
    }
  }
}

}  // namespace
