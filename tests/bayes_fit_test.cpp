// The Bayesian fit: against the brute-force reference values of
// reference/bayes_reference.py (numpy and scipy on plain regular grids) for
// every sigmoid, 2AFC, 4AFC and yes/no, with and without overdispersion;
// against the published values of the method's paper for the 2AFC example;
// its statuses; finite answers on the data that the maximum-likelihood
// method refuses; its cautions; and the same results on any number of
// threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bayes/bayes_difference.h"
#include "bayes/bayes_fit.h"
#include "bayes/bayes_problem.h"
#include "bayes/log_posterior.h"
#include "bayes/marginal.h"
#include "reference_data.h"

using namespace tarnwick;

namespace {

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;
const std::string SOURCE = TARNWICK_SOURCE;

struct ReferenceCase {
  const char* name;
  const char* data;
  Sigmoid sigmoid;
  bool log_levels;
  double guess;  // < 0: free
  bool fit_lapse;
  double lapse;
  bool fit_eta;
};

// The cases of bayes_reference.py, with the same models.
const ReferenceCase REFERENCE_CASES[] = {
    {"afc2_a_probit", "examples/2afc_observer_a.txt", Sigmoid::probit, false, 0.5, true, 0, true},
    {"afc2_b_probit", "examples/2afc_observer_b.txt", Sigmoid::probit, false, 0.5, true, 0, true},
    {"afc2_b_logit_binomial", "examples/2afc_observer_b.txt", Sigmoid::logit, false, 0.5, true, 0,
     false},
    {"afc4_gumbel", "tests/reference/bayes_data/afc4.txt", Sigmoid::gumbel, false, 0.25, true, 0,
     true},
    {"yesno_baseline_reverse_gumbel", "examples/baseline.txt", Sigmoid::reverse_gumbel, false, -1,
     true, 0, true},
    {"yesno_adapted_cauchy", "examples/adapted.txt", Sigmoid::cauchy, false, -1, true, 0, false},
    {"weibull_2afc", "tests/reference/bayes_data/weibull_contrast.txt", Sigmoid::gumbel, true, 0.5,
     true, 0, true},
    {"yesno_overdispersed_logit", "tests/reference/bayes_data/overdispersed.txt", Sigmoid::logit,
     false, 0.0, false, 0.0, true},
    {"separated_probit", "tests/reference/bayes_data/separated.txt", Sigmoid::probit, false, 0.0,
     true, 0, false},
    {"step_2afc_probit", "tests/reference/bayes_data/step_2afc.txt", Sigmoid::probit, false, 0.5,
     true, 0, false},
    {"yesno_baseline_probit", "examples/baseline.txt", Sigmoid::probit, false, 0.0, false, 0.0,
     false},
    {"yesno_adapted_probit", "examples/adapted.txt", Sigmoid::probit, false, 0.0, false, 0.0,
     false},
};

BayesModel model_of(const ReferenceCase& s) {
  BayesModel m;
  m.sigmoid = s.sigmoid;
  m.scale = s.log_levels ? LevelScale::logarithmic : LevelScale::linear;
  m.fit_guess = s.guess < 0;
  m.guess = s.guess < 0 ? 0.0 : s.guess;
  m.fit_lapse = s.fit_lapse;
  m.lapse = s.lapse;
  m.fit_eta = s.fit_eta;
  return m;
}

BayesFit fit_of(const CountsFile& d, const BayesModel& model, int threads = 1) {
  BayesSettings settings;
  settings.threads = threads;
  return bayes_fit(d.levels, d.trials, d.positives, d.criterion, model, settings);
}

const std::map<std::string, BayesFit>& fits() {
  static const std::map<std::string, BayesFit> all = [] {
    std::map<std::string, BayesFit> m;
    for (const ReferenceCase& s : REFERENCE_CASES) m[s.name] = fit_of(read_counts_file(SOURCE + "/" + s.data), model_of(s));
    return m;
  }();
  return all;
}

const BayesEstimate* estimate(const BayesFit& f, const std::string& quantity) {
  if (quantity == "threshold") return &f.threshold;
  if (quantity == "midpoint") return &f.midpoint;
  if (quantity == "width") return &f.width;
  if (quantity == "gradient") return &f.gradient;
  if (quantity == "inverse_gradient") return &f.inverse_gradient;
  if (quantity == "lapse") return &f.lapse;
  if (quantity == "guess") return &f.guess;
  if (quantity == "eta") return &f.eta;
  return nullptr;
}

// Tolerances, as fractions of the reference's 95 % interval width: 1 % for
// the threshold, m, w and the gradients; 3 % for the rates and eta, whose
// reference grids (24 to 80 equal cells over boxes that reach far into the
// tails) are the coarser of the two.  The reference's one case with all
// five parameters free has 56 cells in m and w: there the main quantities
// get 2 % (the engine's own bounds move by at most 0.3 % of the width when
// its grid is doubled, and the reference's are the ones that lag: its
// equal cells in w are wide for the gradient's image).
double tolerance_of(const std::string& quantity, bool five_free) {
  if (quantity == "lapse" || quantity == "guess" || quantity == "eta") return 0.03;
  return five_free ? 0.02 : 0.01;
}

TEST(BayesFitReference, AgreesWithTheBruteForceReference) {
  const auto rows = read_csv(REFERENCE + "/bayes_expected.csv");
  int checked = 0;
  for (auto row : rows) {
    const std::string quantity = row["quantity"];
    if (quantity.rfind("difference_", 0) == 0) continue;
    const BayesFit& f = fits().at(row["case"]);
    ASSERT_EQ(f.status, BayesStatus::ok) << row["case"];
    const BayesEstimate* e = estimate(f, quantity);
    ASSERT_NE(e, nullptr) << quantity;
    const double width = std::stod(row["upper95"]) - std::stod(row["lower95"]);
    const bool five_free = f.model.fit_guess && f.model.fit_lapse && f.model.fit_eta;
    const double tolerance = tolerance_of(quantity, five_free) * width;
    const std::string where = row["case"] + " " + quantity;
    EXPECT_NEAR(e->interval.median, std::stod(row["median"]), tolerance) << where;
    EXPECT_NEAR(e->interval.lower95, std::stod(row["lower95"]), tolerance) << where;
    EXPECT_NEAR(e->interval.upper95, std::stod(row["upper95"]), tolerance) << where;
    EXPECT_NEAR(e->interval.lower90, std::stod(row["lower90"]), tolerance) << where;
    EXPECT_NEAR(e->interval.upper90, std::stod(row["upper90"]), tolerance) << where;
    ++checked;
  }
  EXPECT_GE(checked, 60);
}

// The default priors (eta 0 with probability 1/2, else Beta(1, 10)) against
// reference/bayes_mixture_reference.py, which fits each model on its own
// regular grids and weighs them by its own integrals: the posterior
// probability of eta = 0 to 0.02 in its log odds (about 0.005 in the
// probability near one half; on the overdispersed set it is 0.0006), and
// the mixture's threshold to 1 % of its 95 % interval's width, as for one
// model above: the reference's own intervals are off by up to 0.3 % of the
// width on these grids of 3 and 4 parameters, and on the Weibull case by
// 0.4 to 0.7 % (against the engine's on two and three times its nodes,
// which agree to 0.02 %).
TEST(BayesFitReference, TheMixturePriorsAgreeWithTheBruteForce) {
  const auto rows = read_csv(REFERENCE + "/bayes_mixture_expected.csv");
  int checked = 0;
  for (auto row : rows) {
    const std::string name = row["case"];
    const ReferenceCase* c = nullptr;
    for (const ReferenceCase& s : REFERENCE_CASES)
      if (name == s.name) c = &s;
    ASSERT_NE(c, nullptr) << name;
    BayesModel model = model_of(*c);
    model.fit_eta = true;
    model.eta_mixture = true;
    const BayesFit f = fit_of(read_counts_file(SOURCE + "/" + c->data), model);
    ASSERT_EQ(f.status, BayesStatus::ok) << name;
    const double p = std::stod(row["p_zero"]);
    auto log_odds = [](double q) { return std::log(q / (1.0 - q)); };
    EXPECT_NEAR(log_odds(f.binomial_weight), log_odds(p), 0.02) << name << " " << f.binomial_weight;
    const CredibleSummary& t = f.threshold.interval;
    const double tolerance = 0.01 * (std::stod(row["upper95"]) - std::stod(row["lower95"]));
    EXPECT_NEAR(t.median, std::stod(row["median"]), tolerance) << name;
    EXPECT_NEAR(t.lower95, std::stod(row["lower95"]), tolerance) << name;
    EXPECT_NEAR(t.upper95, std::stod(row["upper95"]), tolerance) << name;
    EXPECT_NEAR(t.lower90, std::stod(row["lower90"]), tolerance) << name;
    EXPECT_NEAR(t.upper90, std::stod(row["upper90"]), tolerance) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

// The differences, by convolution, against numpy's discrete convolution of
// the reference's own marginals: within 0.5 % of the interval's width
// beyond the agreement of the marginals themselves.
TEST(BayesFitReference, DifferencesAgreeWithADirectConvolution) {
  const auto rows = read_csv(REFERENCE + "/bayes_expected.csv");
  int checked = 0;
  for (auto row : rows) {
    const std::string quantity = row["quantity"];
    if (quantity.rfind("difference_", 0) != 0) continue;
    const std::string pair = row["case"];
    const std::size_t dash = pair.find('-');
    const BayesFit& first = fits().at(pair.substr(0, dash));
    const BayesFit& second = fits().at(pair.substr(dash + 1));
    const BayesComparison c = bayes_compare(first, second);
    const BayesDifference& d = quantity == "difference_threshold" ? c.threshold
                               : quantity == "difference_gradient" ? c.gradient
                                                                   : c.inverse_gradient;
    const double width = std::stod(row["upper95"]) - std::stod(row["lower95"]);
    const double tolerance = 0.01 * width;
    const std::string where = pair + " " + quantity;
    EXPECT_NEAR(d.interval.median, std::stod(row["median"]), tolerance) << where;
    EXPECT_NEAR(d.interval.lower95, std::stod(row["lower95"]), tolerance) << where;
    EXPECT_NEAR(d.interval.upper95, std::stod(row["upper95"]), tolerance) << where;
    EXPECT_NEAR(d.interval.lower90, std::stod(row["lower90"]), tolerance) << where;
    EXPECT_NEAR(d.interval.upper90, std::stod(row["upper90"]), tolerance) << where;
    EXPECT_NEAR(d.probability_positive, std::stod(row["probability_positive"]), 0.005) << where;
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

// Every marginal is a histogram of masses, none below 0: the results
// document's densities are these masses.  The second data set of the
// bootstrap fixtures, fitted with the Weibull function in 2AFC, spreads its
// threshold's images over some 900 of the histogram's bins; the running sum
// of their contributions had rounded to -1.8e-18 in the bins above them.
TEST(BayesFitMarginals, MassesAreNeverNegative) {
  auto check = [](const BayesFit& f, const std::string& name) {
    ASSERT_EQ(f.status, BayesStatus::ok) << name;
    for (const char* quantity : {"threshold", "midpoint", "width", "gradient", "inverse_gradient",
                                 "lapse", "guess", "eta"}) {
      const Marginal& m = estimate(f, quantity)->marginal;
      std::size_t negative = 0;
      for (const double v : m.mass) negative += v < 0.0;
      EXPECT_EQ(negative, 0u) << name << " " << quantity;
    }
  };
  for (const auto& [name, f] : fits()) check(f, name);
  BayesModel weibull_2afc;
  weibull_2afc.sigmoid = Sigmoid::gumbel;
  weibull_2afc.scale = LevelScale::logarithmic;
  weibull_2afc.guess = 0.5;
  check(fit_of(read_counts_file(SOURCE + "/tests/fixtures/bootstrap/small_b.txt"), weibull_2afc),
        "weibull 2afc");
}

// Schuett et al. (2016) give, for these two 2AFC data sets with the probit
// and free lapse and eta, the posterior's maximum and the 95 % interval of
// m.  The maximum agrees to the digits published.  The published intervals
// have this engine's width (within 1 %), but both their bounds lie lower,
// by a common 2.5 % (A) and 3.8 % (B) of the width, where the brute-force
// reference on grids many times finer agrees with this engine: a shift of
// the whole interval by about half a cell of the published toolbox's
// coarser 40-node grid over its box, as a distribution function read at the
// nodes rather than at the cells' edges would give.
TEST(BayesFitPublished, TwoAfcExamplesHaveThePublishedMaximumAndIntervals) {
  struct Published {
    const char* name;
    double m, w, lower, upper;
  };
  for (const Published& p : {Published{"afc2_a_probit", -2.0313, 0.9564, -2.1932, -1.9401},
                             Published{"afc2_b_probit", -1.7623, 1.0800, -1.9044, -1.6863}}) {
    const BayesFit& f = fits().at(p.name);
    EXPECT_NEAR(f.midpoint.at_maximum, p.m, 1e-4) << p.name;
    EXPECT_NEAR(f.width.at_maximum, p.w, 2e-3) << p.name;
    const double width = p.upper - p.lower;
    const CredibleSummary& i = f.midpoint.interval;
    EXPECT_NEAR(i.upper95 - i.lower95, width, 0.01 * width) << p.name;
    const double shift = 0.5 * ((p.lower - i.lower95) + (p.upper - i.upper95));
    EXPECT_LT(shift, -0.02 * width) << p.name;
    EXPECT_GT(shift, -0.045 * width) << p.name;
  }
}

// The cause of that shift, shown: this engine's marginal of m, read as a
// grid of 40 nodes along m reads it (the distribution function as the
// running sum of the densities at the nodes, interpolated between nodes,
// over a box where the density is at least a small fraction of its peak),
// gives the published 95 % intervals to within 2 % of their width, for
// either of two such boxes.  The running sum counts each node's whole cell
// below the node, so that every quantile comes out about half a cell low.
TEST(BayesFitPublished, ReadAtFortyNodesTheMarginalGivesThePublishedIntervals) {
  struct Published {
    const char* name;
    double lower, upper;
  };
  constexpr int NODES = 40;
  for (const Published& p : {Published{"afc2_a_probit", -2.1932, -1.9401},
                             Published{"afc2_b_probit", -1.9044, -1.6863}}) {
    const Marginal& marginal = fits().at(p.name).midpoint.marginal;
    const int bins = static_cast<int>(marginal.mass.size());
    ASSERT_GT(bins, 100) << p.name;
    const double step = (marginal.high - marginal.low) / bins;
    auto centre = [&](int i) { return marginal.low + (i + 0.5) * step; };
    // The density between the bins' centres, linear.
    auto density = [&](double x) {
      const double t = (x - marginal.low) / step - 0.5;
      const int i = std::clamp(static_cast<int>(std::floor(t)), 0, bins - 2);
      const double f = std::clamp(t - i, 0.0, 1.0);
      return (1 - f) * marginal.mass[static_cast<std::size_t>(i)] +
             f * marginal.mass[static_cast<std::size_t>(i) + 1];
    };
    const double peak = *std::max_element(marginal.mass.begin(), marginal.mass.end());
    for (double fraction : {1e-3, 1e-4}) {
      int first = 0, last = bins - 1;
      while (marginal.mass[static_cast<std::size_t>(first)] < fraction * peak) ++first;
      while (marginal.mass[static_cast<std::size_t>(last)] < fraction * peak) --last;
      const double low = centre(first), high = centre(last);
      double node[NODES], sum[NODES];
      double total = 0;
      for (int k = 0; k < NODES; ++k) {
        node[k] = low + (high - low) * k / (NODES - 1);
        total += density(node[k]);
        sum[k] = total;
      }
      auto read = [&](double probability) {
        const double target = probability * total;
        int k = 0;
        while (sum[k] < target) ++k;
        if (k == 0) return node[0];
        return node[k - 1] + (node[k] - node[k - 1]) * (target - sum[k - 1]) / (sum[k] - sum[k - 1]);
      };
      const double width = p.upper - p.lower;
      const std::string where = std::string(p.name) + " box at " + std::to_string(fraction);
      EXPECT_NEAR(read(0.025), p.lower, 0.02 * width) << where;
      EXPECT_NEAR(read(0.975), p.upper, 0.02 * width) << where;
    }
  }
}

TEST(BayesFitPublished, TheMaximumIsAMaximumOfTheLogPosterior) {
  // No small move within the priors' support raises the log posterior
  // (evaluated directly, without the grid's tables) above the polished
  // maximum's.
  for (const ReferenceCase& s : REFERENCE_CASES) {
    const CountsFile d = read_counts_file(SOURCE + "/" + s.data);
    const BayesModel model = model_of(s);
    BayesProblem problem;
    ASSERT_EQ(prepare_bayes_problem(d.levels, d.trials, d.positives, d.criterion, model, problem),
              BayesStatus::ok);
    const BayesFit& f = fits().at(s.name);
    const BayesPoint best{f.midpoint.at_maximum, f.width.at_maximum, f.lapse.at_maximum,
                          f.guess.at_maximum, f.eta.at_maximum};
    const double top = bayes_log_posterior(problem, best);
    EXPECT_EQ(top, f.log_posterior_at_maximum) << s.name;
    const double scale[5] = {1e-4 * (f.midpoint.interval.upper95 - f.midpoint.interval.lower95),
                             1e-4 * (f.width.interval.upper95 - f.width.interval.lower95), 1e-5,
                             1e-5, 1e-5};
    const bool free[5] = {true, true, model.fit_lapse, model.fit_guess, model.fit_eta};
    for (int k = 0; k < 5; ++k) {
      if (!free[k]) continue;
      for (double sign : {-1.0, 1.0}) {
        double v[5] = {best.midpoint, best.width, best.lapse, best.guess, best.eta};
        v[k] += sign * scale[k];
        const double moved = bayes_log_posterior(problem, {v[0], v[1], v[2], v[3], v[4]});
        EXPECT_LE(moved, top + 1e-9) << s.name << " parameter " << k << " sign " << sign;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Statuses.

TEST(BayesFitStatus, RefusesImpossibleModelsAndBadInput) {
  const std::vector<double> x = {1, 2, 3, 4};
  const std::vector<int> n = {20, 20, 20, 20}, y = {2, 8, 14, 19};
  struct Case {
    const char* name;
    BayesModel model;
    double criterion;
    BayesStatus status;
  };
  BayesModel guess_lapse;  // guess 0.6 with a fixed lapse 0.5
  guess_lapse.guess = 0.6;
  guess_lapse.fit_lapse = false;
  guess_lapse.lapse = 0.5;
  BayesModel guess_one;
  guess_one.guess = 1.0;
  BayesModel fixed_both;
  fixed_both.guess = 0.5;
  fixed_both.fit_lapse = false;
  fixed_both.lapse = 0.1;
  BayesModel weibull;
  weibull.sigmoid = Sigmoid::gumbel;
  weibull.scale = LevelScale::logarithmic;
  BayesModel bad_range;
  bad_range.has_range = true;
  bad_range.range_low = 3;
  bad_range.range_high = 1;
  // Levels 1 to 4 a step of 1 apart: a range of spread 0.3 leaves the width
  // prior (from the step to three times the spread) empty, one of spread
  // just above it does not; a range over 100000 times the levels' spread
  // of 3 is too wide to resolve them.
  auto range = [](double low, double high) {
    BayesModel m;
    m.has_range = true;
    m.range_low = low;
    m.range_high = high;
    return m;
  };
  const Case cases[] = {
      {"guess 0.6 with lapse 0.5", guess_lapse, 0.75, BayesStatus::impossible_model},
      {"guess 1", guess_one, 0.75, BayesStatus::impossible_model},
      {"criterion above 1 - lapse", fixed_both, 0.95, BayesStatus::criterion_outside},
      {"criterion at the guess rate", fixed_both, 0.5, BayesStatus::criterion_outside},
      {"criterion 1", BayesModel{}, 1.0, BayesStatus::invalid_input},
      {"range backwards", bad_range, 0.75, BayesStatus::invalid_input},
      {"range too narrow for any width", range(2.0, 2.3), 0.75,
       BayesStatus::range_too_narrow},
      {"range just wide enough for a width", range(2.0, 2.34), 0.75, BayesStatus::ok},
      {"range too wide to resolve the levels", range(-2e5, 1.1e5), 0.75,
       BayesStatus::range_too_wide},
      {"range 100000 times the levels' spread", range(-1.5e5, 1.5e5), 0.75, BayesStatus::ok},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bayes_fit(x, n, y, c.criterion, c.model).status, c.status) << c.name;

  const std::vector<double> with_zero = {0, 1, 2, 3};
  EXPECT_EQ(bayes_fit(with_zero, n, y, 0.75, weibull).status, BayesStatus::nonpositive_level);
  const std::vector<double> one_level = {2, 2, 2, 2};
  EXPECT_EQ(bayes_fit(one_level, n, y, 0.75, BayesModel{}).status, BayesStatus::one_level);
  const std::vector<int> too_many = {2, 8, 21, 19}, no_trials = {20, 0, 20, 20};
  EXPECT_EQ(bayes_fit(x, n, too_many, 0.75, BayesModel{}).status, BayesStatus::invalid_input);
  EXPECT_EQ(bayes_fit(x, no_trials, y, 0.75, BayesModel{}).status, BayesStatus::invalid_input);
  const std::vector<double> short_levels = {1, 2, 3};
  EXPECT_EQ(bayes_fit(short_levels, n, y, 0.75, BayesModel{}).status, BayesStatus::invalid_input);
  const std::vector<double> nan_level = {1, NAN, 3, 4};
  EXPECT_EQ(bayes_fit(nan_level, n, y, 0.75, BayesModel{}).status, BayesStatus::invalid_input);
}

// ---------------------------------------------------------------------------
// Every data set gets an answer: those that the maximum-likelihood method
// refuses (no finite maximum: separation, steps, every level at chance or
// at the top; see ml_fit_test.cpp) and the fuzzing corpus's extremes.

void expect_finite_answer(const BayesFit& f, const std::string& name) {
  ASSERT_EQ(f.status, BayesStatus::ok) << name;
  for (const BayesEstimate* e : {&f.threshold, &f.midpoint, &f.width, &f.gradient,
                                 &f.inverse_gradient, &f.lapse, &f.guess, &f.eta}) {
    const CredibleSummary& i = e->interval;
    for (double v : {e->at_maximum, i.median, i.lower95, i.upper95, i.lower90, i.upper90})
      EXPECT_TRUE(std::isfinite(v)) << name;
    EXPECT_LE(i.lower95, i.lower90) << name;
    EXPECT_LE(i.lower90, i.median) << name;
    EXPECT_LE(i.median, i.upper90) << name;
    EXPECT_LE(i.upper90, i.upper95) << name;
  }
  ASSERT_FALSE(f.curve.empty()) << name;
  for (const BayesCurvePoint& p : f.curve) {
    EXPECT_LE(p.lower95, p.upper95) << name;
    EXPECT_GE(p.lower95, 0.0) << name;
    EXPECT_LE(p.upper95, 1.0) << name;
  }
}

TEST(BayesFitRefusedData, DataWithoutAFiniteMaximumGetFiniteIntervals) {
  const std::vector<double> four = {1, 2, 3, 4};
  const std::vector<int> twenty = {20, 20, 20, 20};
  BayesModel yes_no;
  yes_no.guess = 0.0;
  BayesModel afc2;
  struct Case {
    const char* name;
    std::vector<int> positives;
    BayesModel model;
    double criterion;
  };
  const Case cases[] = {
      {"complete separation", {0, 0, 20, 20}, yes_no, 0.5},
      {"quasi-complete separation", {0, 7, 20, 20}, yes_no, 0.5},
      {"falling separation", {20, 20, 3, 0}, yes_no, 0.5},
      {"no positive response", {0, 0, 0, 0}, yes_no, 0.5},
      {"every trial positive", {20, 20, 20, 20}, yes_no, 0.5},
      {"2AFC at or below chance", {10, 8, 9, 10}, afc2, 0.75},
      {"2AFC chance then all correct", {10, 9, 20, 20}, afc2, 0.75},
  };
  for (const Case& c : cases) {
    const BayesFit f = bayes_fit(four, twenty, c.positives, c.criterion, c.model);
    expect_finite_answer(f, c.name);
  }
  // Huge counts (the fuzzing corpus): the likelihood is sharp, the box
  // zooms in on it.
  const std::vector<int> huge = {2147483647, 2147483647, 2147483647, 2147483647};
  const std::vector<int> half = {1000000, 1073741823, 1500000000, 2147483000};
  expect_finite_answer(bayes_fit(four, huge, half, 0.75, afc2), "huge counts");
}

TEST(BayesFitRefusedData, SeparatedDataPutTheThresholdBetweenTheLevels) {
  const BayesFit& f = fits().at("separated_probit");
  // Positives only above 2: the threshold at 1/2 lies between 2 and 3.
  EXPECT_GT(f.threshold.interval.lower95, 2.0);
  EXPECT_LT(f.threshold.interval.upper95, 3.0);
}

// ---------------------------------------------------------------------------
// The gradient and 1/gradient.

// Under the decreasing map x -> 1/x the p-quantile of the gradient is 1 over
// the (1 - p)-quantile of 1/gradient, exactly, and the values at the
// maximum are each other's reciprocals.  On levels over six decades on a
// linear axis the width's box reaches down to its prior's bound near 0, and
// the gradient's histogram had spanned the image of the whole box: all its
// mass in its first bins, its interval [0.019, 0.70] against 1/gradient's
// [23, 716].  Its histogram must also resolve it: its own quantiles agree
// with the reciprocal ones, and the probability that the gradient of set 2
// is the larger is, for independent sets on one scale, the probability that
// its 1/gradient is the smaller (0.05 against 0.44 before).
TEST(BayesFitGradient, QuantilesAreTheReciprocalsOfThoseOfOneOverTheGradient) {
  const std::string fixtures = TARNWICK_FIXTURES;
  BayesModel yes_no;
  yes_no.fit_guess = true;
  struct Pair {
    std::string first, second;
    BayesModel model;
  };
  const Pair pairs[] = {
      {fixtures + "/bayes/decades_a.txt", fixtures + "/bayes/decades_b.txt", yes_no},
      {SOURCE + "/examples/2afc_observer_a.txt", SOURCE + "/examples/2afc_observer_b.txt",
       BayesModel{}},
      {SOURCE + "/examples/baseline.txt", SOURCE + "/examples/adapted.txt", yes_no},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.first);
    BayesFit fits[2];
    for (int k = 0; k < 2; ++k) {
      const CountsFile d = read_counts_file(k == 0 ? pair.first : pair.second);
      fits[k] = fit_of(d, pair.model);
      ASSERT_EQ(fits[k].status, BayesStatus::ok);
      const BayesEstimate &g = fits[k].gradient, &v = fits[k].inverse_gradient;
      const CredibleSummary &a = g.interval, &b = v.interval;
      EXPECT_NEAR(g.at_maximum * v.at_maximum, 1.0, 1e-14);
      EXPECT_NEAR(a.median * b.median, 1.0, 1e-14);
      EXPECT_NEAR(a.lower95 * b.upper95, 1.0, 1e-14);
      EXPECT_NEAR(a.upper95 * b.lower95, 1.0, 1e-14);
      EXPECT_NEAR(a.lower90 * b.upper90, 1.0, 1e-14);
      EXPECT_NEAR(a.upper90 * b.lower90, 1.0, 1e-14);
      EXPECT_NEAR(g.sd, 0.5 * (1 / marginal_quantile(v.marginal, 0.1587) -
                               1 / marginal_quantile(v.marginal, 0.8413)),
                  1e-12 * g.sd);
      // The gradient's own histogram, which its differences are formed
      // from, gives the same quantiles to within 1 % of the interval.
      const double width = a.upper95 - a.lower95;
      for (const double p : {0.025, 0.05, 0.5, 0.95, 0.975})
        EXPECT_NEAR(marginal_quantile(g.marginal, p), 1 / marginal_quantile(v.marginal, 1 - p),
                    0.01 * width)
            << p;
    }
    const BayesComparison c = bayes_compare(fits[0], fits[1]);
    EXPECT_NEAR(c.gradient.probability_positive, 1 - c.inverse_gradient.probability_positive,
                0.005);
  }
}

// ---------------------------------------------------------------------------
// Cautions.

TEST(BayesFitCautions, FlagsAPriorDominatedThresholdAndOverdispersion) {
  // Two 2AFC trials per level: the data hardly locate the threshold, whose
  // interval spans some 70 % of the prior's support of m.  (Ten trials per
  // level at a flat 55 % "yes" do locate it, to some 37 %: not flagged.)
  const std::vector<double> x = {1, 2, 3, 4, 5};
  const std::vector<int> n = {2, 2, 2, 2, 2}, few = {1, 1, 2, 1, 2};
  const BayesFit uninformative = bayes_fit(x, n, few, 0.75, BayesModel{});
  ASSERT_EQ(uninformative.status, BayesStatus::ok);
  EXPECT_TRUE(uninformative.prior_dominates_threshold);
  EXPECT_FALSE(fits().at("yesno_baseline_probit").prior_dominates_threshold);
  EXPECT_FALSE(fits().at("afc2_a_probit").prior_dominates_threshold);

  EXPECT_TRUE(fits().at("yesno_overdispersed_logit").overdispersed);
  EXPECT_GT(fits().at("yesno_overdispersed_logit").eta.interval.median, 0.2);
  EXPECT_FALSE(fits().at("afc2_a_probit").overdispersed);
  // Without eta there is nothing to flag.
  EXPECT_FALSE(fits().at("yesno_baseline_probit").overdispersed);
  EXPECT_EQ(fits().at("yesno_baseline_probit").eta.interval.upper95, 0.0);
}

// A stimulus range replaces the levels' range in the priors: the levels'
// own range gives the same bits, a wider one a wider threshold interval where
// the data say little (its prior is then wider), and for the Weibull
// function the range is on the levels' scale, its logarithm taken.
TEST(BayesFitRange, AGivenRangeReplacesTheLevelsRangeInThePriors) {
  const std::vector<double> x = {1, 2, 3, 4, 5};
  const std::vector<int> n = {2, 2, 2, 2, 2}, few = {1, 1, 2, 1, 2};
  BayesModel own;
  own.has_range = true;
  own.range_low = 1;
  own.range_high = 5;
  BayesModel wide = own;
  wide.range_low = -3;
  wide.range_high = 9;
  const BayesFit plain = bayes_fit(x, n, few, 0.75, BayesModel{});
  const BayesFit same = bayes_fit(x, n, few, 0.75, own);
  const BayesFit wider = bayes_fit(x, n, few, 0.75, wide);
  ASSERT_EQ(wider.status, BayesStatus::ok);
  EXPECT_EQ(plain.threshold.interval.lower95, same.threshold.interval.lower95);
  EXPECT_EQ(plain.threshold.interval.upper95, same.threshold.interval.upper95);
  EXPECT_GT(wider.threshold.interval.upper95 - wider.threshold.interval.lower95,
            1.5 * (plain.threshold.interval.upper95 - plain.threshold.interval.lower95));

  BayesModel weibull;
  weibull.sigmoid = Sigmoid::gumbel;
  weibull.scale = LevelScale::logarithmic;
  weibull.has_range = true;
  weibull.range_low = 0.0;
  weibull.range_high = 5;
  EXPECT_EQ(bayes_fit(x, n, few, 0.75, weibull).status, BayesStatus::nonpositive_level);
  weibull.range_low = 1;
  const BayesFit logs = bayes_fit(x, n, few, 0.75, weibull);
  ASSERT_EQ(logs.status, BayesStatus::ok);
  // The threshold is a level, the midpoint and width those of its logarithm:
  // at the maximum, 1 - exp(-exp(z)) = (0.75 - 0.5) / (0.5 - lapse) at
  // z = log(threshold) on the line z = q(1/2) + span (log x - m) / w.
  EXPECT_GT(logs.threshold.interval.lower95, 0.0);
  const double q = 0.25 / (0.5 - logs.lapse.at_maximum);
  const double span = std::log(-std::log(0.05)) - std::log(-std::log(0.95));
  const double z = std::log(-std::log(0.5)) +
                   span * (std::log(logs.threshold.at_maximum) - logs.midpoint.at_maximum) /
                       logs.width.at_maximum;
  EXPECT_NEAR(-std::expm1(-std::exp(z)), q, 1e-12);
}

// ---------------------------------------------------------------------------
// Threads.

void expect_same(const BayesFit& a, const BayesFit& b, const std::string& name) {
  for (const auto& [x, y] : {std::pair{&a.threshold, &b.threshold}, {&a.midpoint, &b.midpoint},
                             {&a.width, &b.width}, {&a.lapse, &b.lapse}, {&a.guess, &b.guess},
                             {&a.eta, &b.eta}, {&a.gradient, &b.gradient}}) {
    EXPECT_EQ(x->at_maximum, y->at_maximum) << name;
    EXPECT_EQ(x->interval.median, y->interval.median) << name;
    EXPECT_EQ(x->interval.lower95, y->interval.lower95) << name;
    EXPECT_EQ(x->interval.upper95, y->interval.upper95) << name;
    EXPECT_EQ(x->marginal.mass, y->marginal.mass) << name;
  }
  ASSERT_EQ(a.curve.size(), b.curve.size());
  for (std::size_t i = 0; i < a.curve.size(); ++i) {
    EXPECT_EQ(a.curve[i].lower95, b.curve[i].lower95) << name;
    EXPECT_EQ(a.curve[i].upper95, b.curve[i].upper95) << name;
  }
  // The views for figures: the joint posterior of m and w, each level's
  // predictive intervals.
  EXPECT_EQ(a.midpoint_width.midpoint_low, b.midpoint_width.midpoint_low) << name;
  EXPECT_EQ(a.midpoint_width.width_high, b.midpoint_width.width_high) << name;
  EXPECT_EQ(a.midpoint_width.mass, b.midpoint_width.mass) << name;
  ASSERT_EQ(a.predictive.size(), b.predictive.size()) << name;
  for (std::size_t i = 0; i < a.predictive.size(); ++i) {
    EXPECT_EQ(a.predictive[i].lower95, b.predictive[i].lower95) << name;
    EXPECT_EQ(a.predictive[i].upper95, b.predictive[i].upper95) << name;
    EXPECT_EQ(a.predictive[i].lower90, b.predictive[i].lower90) << name;
    EXPECT_EQ(a.predictive[i].upper90, b.predictive[i].upper90) << name;
  }
}

TEST(BayesFitThreads, SameBitsOnAnyNumberOfThreads) {
  for (const ReferenceCase& s : {REFERENCE_CASES[0], REFERENCE_CASES[4]}) {
    const CountsFile d = read_counts_file(SOURCE + "/" + s.data);
    const BayesFit one = fit_of(d, model_of(s), 1);
    for (int threads : {2, 3, 7}) expect_same(one, fit_of(d, model_of(s), threads), s.name);
  }
}

// The grid's values computed a second time for their masses, not kept (as a
// table's fits run at once have them), give the fit the same bits as the
// values kept: every reference model, with and without the mixture prior
// where eta is free, on one thread and on three.
TEST(BayesFitMemory, ValuesComputedAgainGiveTheSameBitsAsValuesKept) {
  for (const ReferenceCase& s : REFERENCE_CASES) {
    const CountsFile d = read_counts_file(SOURCE + "/" + s.data);
    for (const bool mixture : {false, true}) {
      if (mixture && !s.fit_eta) continue;
      BayesModel model = model_of(s);
      model.eta_mixture = mixture;
      for (const int threads : {1, 3}) {
        const std::string name = std::string(s.name) + (mixture ? " mixture" : "") + " on " +
                                 std::to_string(threads);
        BayesSettings settings;
        settings.threads = threads;
        settings.figure_views = false;
        const BayesFit kept = bayes_fit(d.levels, d.trials, d.positives, d.criterion, model, settings);
        settings.keep_values = false;
        const BayesFit again =
            bayes_fit(d.levels, d.trials, d.positives, d.criterion, model, settings);
        ASSERT_EQ(kept.status, BayesStatus::ok) << name;
        expect_same(kept, again, name);
        EXPECT_EQ(kept.inverse_gradient.marginal.mass, again.inverse_gradient.marginal.mass) << name;
        EXPECT_EQ(kept.log_evidence, again.log_evidence) << name;
        EXPECT_EQ(kept.log_posterior_at_maximum, again.log_posterior_at_maximum) << name;
        EXPECT_EQ(kept.grid_points, again.grid_points) << name;
        EXPECT_EQ(std::isnan(kept.binomial_weight), !mixture) << name;
        if (mixture) {
          EXPECT_EQ(kept.binomial_weight, again.binomial_weight) << name;
        }
        EXPECT_EQ(kept.threshold_undefined, again.threshold_undefined) << name;
      }
    }
  }
}

}  // namespace
