// The Bayesian fit against a brute force computed in the test itself
// (support/bayes_brute_force.h: plain regular grids over the same model,
// written from its definition), at tolerances set by the engine's own
// discretisation rather than by the reference's: the maximum, the quantiles
// of m, w, the lapse rate and the threshold, and the share of the posterior
// in which the criterion is out of reach.  The cases: a 2AFC set, a yes/no
// set separated by a step (whose posterior of m is flat between the two
// middle levels and falls steeply outside), one fitted at a criterion of
// 0.9 that a lapse rate above 0.1 cannot reach, a fixed lapse rate, a
// lapse rate pressed against its prior's upper end of 0.5, a lapse rate
// under a Beta(2, 20) prior, and equal asymptotes.  The marginals'
// reconstruction is also checked alone on cell masses shaped as steps.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bayes/bayes_fit.h"
#include "bayes/marginal.h"
#include "bayes_brute_force.h"

using namespace tarnwick;

namespace {

struct Case {
  const char* name;
  std::vector<double> levels;
  std::vector<int> trials, positives;
  double criterion, guess;
  bool fit_lapse;
  double lapse;
  double lapse_a = 1.0, lapse_b = 10.0;  // the lapse rate's prior Beta(a, b)
  bool equal = false;                    // the guess rate is the lapse rate
};

const Case CASES[] = {
    {"2AFC, lapse fitted (2afc_observer_a)",
     {-2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f},
     {60, 60, 60, 60, 60, 60, 60},
     {31, 35, 38, 47, 52, 58, 60},
     0.75, 0.5, true, 0.0},
    {"yes/no separated by a step", {1, 2, 3, 4}, {20, 20, 20, 20}, {0, 0, 20, 20}, 0.5, 0.0, true,
     0.0},
    {"2AFC at criterion 0.9, out of reach above a lapse rate of 0.1",
     {1, 2, 3, 4, 5, 6},
     {40, 40, 40, 40, 40, 40},
     {21, 24, 30, 35, 36, 37},
     0.9, 0.5, true, 0.0},
    {"yes/no, lapse rate fixed at 0.02", {1, 2, 3, 4, 5}, {30, 30, 30, 30, 30}, {3, 8, 16, 24, 28},
     0.3, 0.0, false, 0.02},
    {"yes/no levelling off near 0.55: the lapse rate against its prior's end",
     {1, 2, 3, 4, 5, 6},
     {40, 40, 40, 40, 40, 40},
     {1, 6, 17, 21, 22, 23},
     0.3, 0.0, true, 0.0},
    // The model choices: a lapse rate's prior of the user's choice, whose
    // mode lies away from 0, and both asymptotes one rate.
    {"yes/no levelling off near 0.9 under a lapse prior Beta(2, 20)",
     {1, 2, 3, 4, 5, 6},
     {40, 40, 40, 40, 40, 40},
     {1, 6, 17, 30, 35, 36},
     0.5, 0.0, true, 0.0, 2.0, 20.0},
    {"yes/no between about 8 % and 92 %: equal asymptotes",
     {1, 2, 3, 4, 5, 6, 7},
     {50, 50, 50, 50, 50, 50, 50},
     {4, 6, 12, 25, 38, 44, 46},
     0.5, 0.0, true, 0.0, 1.0, 10.0, true},
};

// The engine on a grid finer than the default in m, w and the lapse rate,
// so that its own discretisation (the default's moves bounds by up to about
// 1 % of an interval) stays well inside the tolerances below.
BayesSettings fine_settings() {
  BayesSettings s;
  s.fine.midpoint = 64;
  s.fine.width = 64;
  s.fine.lapse = 32;
  return s;
}

BayesModel model_of(const Case& c) {
  BayesModel m;
  m.sigmoid = Sigmoid::probit;
  m.guess = c.guess;
  m.fit_lapse = c.fit_lapse;
  m.lapse = c.lapse;
  m.fit_eta = false;
  m.lapse_a = c.lapse_a;
  m.lapse_b = c.lapse_b;
  m.equal_asymptotes = c.equal;
  return m;
}

brute::Model brute_model_of(const Case& c) {
  brute::Model m;
  for (double x : c.levels) m.x.push_back(x);
  m.n = c.trials;
  m.y = c.positives;
  m.guess = c.guess;
  m.fit_lapse = c.fit_lapse;
  m.lapse = c.lapse;
  m.lapse_a = c.lapse_a;
  m.lapse_b = c.lapse_b;
  m.equal = c.equal;
  return m;
}

struct Computed {
  brute::Posterior posterior;
  BayesFit fit;          // default settings
  BayesFit fine_fit;     // fine_settings()
};

const Computed& computed(const Case& c) {
  static std::map<std::string, Computed> all;
  auto found = all.find(c.name);
  if (found != all.end()) return found->second;
  Computed r;
  r.posterior = brute::posterior(brute_model_of(c), 160, 160, 64);
  r.fit = bayes_fit(c.levels, c.trials, c.positives, c.criterion, model_of(c));
  r.fine_fit = bayes_fit(c.levels, c.trials, c.positives, c.criterion, model_of(c), fine_settings());
  return all.emplace(c.name, std::move(r)).first->second;
}

const std::vector<double> PROBABILITIES = {0.025, 0.05, 0.5, 0.95, 0.975};

std::vector<double> engine_quantiles(const CredibleSummary& s) {
  return {s.lower95, s.lower90, s.median, s.upper90, s.upper95};
}

// The polished maximum: the simplex stops within 1e-6 of a fine cell of
// the best vertex in every coordinate, some 1e-7 of the 95 % interval's
// width; Newton's method on the brute force's density puts it to within
// 3e-7 of that width in every case.
TEST(BayesBruteForce, MaximumAgreesWithNewtonsMethodOnTheDensity) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const Computed& r = computed(c);
    ASSERT_EQ(r.fit.status, BayesStatus::ok);
    double newton[3];
    brute::maximum(brute_model_of(c), r.posterior, newton);
    const double engine[3] = {r.fit.midpoint.at_maximum, r.fit.width.at_maximum,
                              r.fit.lapse.at_maximum};
    for (int axis = 0; axis < (c.fit_lapse ? 3 : 2); ++axis) {
      const double width = brute::axis_quantile(r.posterior, axis, 0.975) -
                           brute::axis_quantile(r.posterior, axis, 0.025);
      EXPECT_NEAR(engine[axis], newton[axis], 3e-7 * width) << "axis " << axis;
    }
    if (!c.fit_lapse) {
      EXPECT_EQ(r.fit.lapse.at_maximum, c.lapse);
    }
  }
}

// The quantiles of m, w, the lapse rate and the threshold within 0.5 % of
// the brute force's 95 % interval width.  At the criterion of 0.9 the
// threshold's upper quantiles are left out: the thresholds of the nodes
// just below a lapse rate of 0.1 run far out, and those quantiles move by
// percents with the placing of the lapse nodes, the engine's and the brute
// force's alike.
TEST(BayesBruteForce, MarginalQuantilesAgreeAtATightTolerance) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const Computed& r = computed(c);
    const BayesFit& f = r.fine_fit;
    ASSERT_EQ(f.status, BayesStatus::ok);
    const BayesEstimate* estimates[3] = {&f.midpoint, &f.width, &f.lapse};
    for (int axis = 0; axis < (c.fit_lapse ? 3 : 2); ++axis) {
      const std::vector<double> engine = engine_quantiles(estimates[axis]->interval);
      const double width = brute::axis_quantile(r.posterior, axis, 0.975) -
                           brute::axis_quantile(r.posterior, axis, 0.025);
      for (std::size_t k = 0; k < PROBABILITIES.size(); ++k)
        EXPECT_NEAR(engine[k], brute::axis_quantile(r.posterior, axis, PROBABILITIES[k]),
                    0.005 * width)
            << "axis " << axis << " at " << PROBABILITIES[k];
    }
    const brute::ThresholdSummary t =
        brute::threshold_summary(brute_model_of(c), c.criterion, r.posterior, PROBABILITIES);
    const std::vector<double> engine = engine_quantiles(f.threshold.interval);
    const double width = t.quantiles[4] - t.quantiles[0];
    const std::size_t compared = c.criterion == 0.9 ? 3 : PROBABILITIES.size();
    for (std::size_t k = 0; k < compared; ++k)
      EXPECT_NEAR(engine[k], t.quantiles[k], 0.005 * width) << "threshold at " << PROBABILITIES[k];
  }
}

// An edge of the engine's lapse axis, as bayes_fit.h maps its cells.
double lapse_edge(const BayesGridAxis& a, int k) {
  auto to_u = [&](double x) { return a.scale > 0 ? std::asinh((x - a.centre) / a.scale) : x; };
  const double u = to_u(a.low) + k * (to_u(a.high) - to_u(a.low)) / a.nodes;
  return a.scale > 0 ? a.centre + a.scale * std::sinh(u) : u;
}

// The share of the posterior where the criterion is out of reach is a
// probability: nil where hardly any node misses it, and at the criterion of 0.9
// the brute force's P(lapse > 0.1).  The engine counts it by nodes, each
// with its cell's mass, so that it may miss by the mass of the one lapse
// cell that straddles 0.1, and no more.
TEST(BayesBruteForce, UndefinedShareIsTheBruteForcesProbability) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const Computed& r = computed(c);
    const brute::ThresholdSummary t =
        brute::threshold_summary(brute_model_of(c), c.criterion, r.posterior, PROBABILITIES);
    if (c.criterion != 0.9) {
      // (A 2AFC lapse rate above 0.25 has a posterior mass of some 1e-16.)
      EXPECT_LT(t.undefined, 1e-9);
      EXPECT_LT(r.fit.threshold_undefined, 1e-9);
      EXPECT_LT(r.fine_fit.threshold_undefined, 1e-9);
      continue;
    }
    EXPECT_NEAR(t.undefined, 1.0 - brute::axis_cdf(r.posterior, 2, 0.1), 1e-12);
    EXPECT_GT(t.undefined, 0.1);
    for (const BayesFit* f : {&r.fit, &r.fine_fit}) {
      const BayesGridAxis& lapse = f->grid[2];
      int straddling = 0;
      while (lapse_edge(lapse, straddling + 1) < 0.1) ++straddling;
      const double cell_mass = brute::axis_cdf(r.posterior, 2, lapse_edge(lapse, straddling + 1)) -
                               brute::axis_cdf(r.posterior, 2, lapse_edge(lapse, straddling));
      EXPECT_GT(f->threshold_undefined, 0.0) << lapse.nodes << " lapse nodes";
      EXPECT_LT(f->threshold_undefined, 1.0) << lapse.nodes << " lapse nodes";
      EXPECT_NEAR(f->threshold_undefined, t.undefined, cell_mass + 1e-3)
          << lapse.nodes << " lapse nodes";
    }
  }
}

// The reconstruction of a marginal from cell masses shaped as steps (a
// uniform law, and a density that jumps from 1 to 3 within it): the limited
// slopes leave a constant density constant up to each jump, so the quantiles
// are the exact ones of the step law, to within rounding and the 512 bins'
// interpolation.
TEST(BayesBruteForce, StepShapedMarginalsKeepTheirExactQuantiles) {
  struct Step {
    const char* name;
    std::vector<double> masses;  // on 24 cells of width 1 over [0, 24]
  };
  std::vector<double> uniform(24, 0.0), jump(24, 0.0);
  for (int k = 6; k < 18; ++k) uniform[static_cast<std::size_t>(k)] = 1.0;
  for (int k = 4; k < 12; ++k) jump[static_cast<std::size_t>(k)] = 1.0;
  for (int k = 12; k < 20; ++k) jump[static_cast<std::size_t>(k)] = 3.0;
  for (const Step& s : {Step{"uniform on [6, 18]", uniform}, Step{"1 on [4, 12], 3 on [12, 20]", jump}}) {
    SCOPED_TRACE(s.name);
    const CellDensity cells = cell_density(s.masses, 0.0, 24.0);
    const Marginal m = marginal_from_cdf(0.0, 24.0, MARGINAL_BINS,
                                         [&](double x) { return cell_density_cdf(cells, x); });
    for (double p : {0.01, 0.025, 0.05, 0.2, 0.24, 0.26, 0.5, 0.95, 0.975, 0.99}) {
      // The exact quantile of the step law: the masses' distribution
      // function is linear within each cell.
      const double exact = brute::cell_quantile(s.masses, 0.0, 24.0, p);
      EXPECT_NEAR(marginal_quantile(m, p), exact, 1e-9) << "at " << p;
    }
  }
}

}  // namespace
