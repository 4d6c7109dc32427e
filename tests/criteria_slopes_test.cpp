// Thresholds at several criteria (--criterion P1,P2,...) and the slope
// dP/dx at each threshold (--slope), of the maximum-likelihood and Bayesian
// methods: against R's glm on psyphy's ecc2 (reference/ml_criteria_slopes.R),
// against runs at each criterion alone, and the Bayesian slope's posterior
// against the gradient's, of which it is a fixed multiple where the rates
// are fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"
#include "reference_data.h"

namespace {
using Json = nlohmann::json;

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

class CriteriaSlopes : public ProgramTest {
 protected:
  Json document(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--json", "results.json"});
    const ProgramResult r = run(arguments);
    EXPECT_EQ(r.exit_status, 0) << r.output << r.errors;
    last_report = r.output;
    return r.exit_status == 0 ? Json::parse(read_file(path("results.json"))) : Json();
  }
  std::string last_report;
};

double real(const Json& value) { return value.is_null() ? NAN : value.get<double>(); }

// The thresholds and slopes at 0.4, 0.625 and 0.85 of each of ecc2's eight
// conditions (4AFC, no lapse), as R's glm with psyphy's links gives them
// in closed form: the thresholds to 1e-9 and the slopes to 1e-8 relative,
// the Weibull's slope on the contrast itself.
TEST_F(CriteriaSlopes, MaximumLikelihoodAgreesWithROnEcc2) {
  const auto reference = read_csv(REFERENCE + "/ml_criteria_slopes.csv");
  for (const char* sigmoid : {"probit", "logit", "weibull"}) {
    const Json d = document({"--method", "ml", "--afc", "4", "--sigmoid", sigmoid, "--criterion",
                             "0.625,0.4,0.85", "--slope", "--table",
                             REFERENCE + "/data/ecc2.csv", "20"});
    ASSERT_TRUE(d.is_object());
    std::size_t compared = 0;
    for (const auto& row : reference) {
      if (row.at("sigmoid") != sigmoid) continue;
      for (const Json& set : d["conditions"]) {
        if (set["name"] != row.at("condition")) continue;
        const double criterion = std::stod(row.at("criterion"));
        for (const Json& at : set["fit"]["at_criteria"]) {
          if (std::fabs(at["criterion"].get<double>() - criterion) > 1e-15) continue;
          SCOPED_TRACE(std::string(sigmoid) + " " + row.at("condition") + " " +
                       row.at("criterion"));
          const double threshold = std::stod(row.at("threshold"));
          const double slope = std::stod(row.at("slope"));
          EXPECT_NEAR(real(at["threshold"]), threshold, 1e-9 * std::fabs(threshold));
          EXPECT_NEAR(real(at["slope"]), slope, 1e-8 * std::fabs(slope));
          ++compared;
        }
      }
    }
    EXPECT_EQ(compared, 24u) << sigmoid;
  }
}

// The second criterion of a list gives what a run at that criterion alone
// gives: the fit's threshold, the set's spread and the difference's, from
// the same replicates (ml) or the same posterior (bayes); the list's first
// criterion the run's own estimates.  A run of one criterion has none of
// the new keys.
TEST_F(CriteriaSlopes, EachCriterionOfAListAgreesWithARunAtItAlone) {
  const std::string a = example("baseline.txt"), b = example("adapted.txt");
  struct Case {
    const char* method;
    std::vector<std::string> extra;
    const char* comparison;  // the document's object of the differences
    double tolerance;        // of the spreads: the bootstrap's thresholds formed otherwise
  };
  const Case cases[] = {
      {"ml", {"400"}, "bootstrap", 1e-9},
      {"ml", {"--lapse", "fit", "300"}, "bootstrap", 1e-9},
      {"bayes", {}, "posterior", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + (c.extra.size() > 1 ? c.extra[1] : ""));
    std::vector<std::string> listed = {"--method", c.method, "--criterion", "0.5,0.8", a, b};
    std::vector<std::string> alone = {"--method", c.method, "--criterion", "0.8", a, b};
    for (const std::string& e : c.extra) {
      listed.push_back(e);
      alone.push_back(e);
    }
    const Json l = document(listed);
    const std::string listed_report = last_report;
    const Json s = document(alone);
    ASSERT_TRUE(l.is_object() && s.is_object());
    EXPECT_NE(listed_report.find("\nDIFFERENCES AT THE CRITERIA: DATA SET 2 - 1\n"),
              std::string::npos);
    EXPECT_EQ(last_report.find("AT THE CRITERIA"), std::string::npos);
    EXPECT_EQ(s.dump().find("at_criteria"), std::string::npos);
    for (int k = 0; k < 2; ++k) {
      const Json& set = l["data_sets"][k];
      const Json& at = set["fit"]["at_criteria"];
      ASSERT_EQ(at.size(), 2u);
      EXPECT_EQ(real(at[0]["threshold"]), real(set["fit"]["threshold"]));
      const Json& own = s["data_sets"][k];
      EXPECT_NEAR(real(at[1]["threshold"]), real(own["fit"]["threshold"]), 1e-12);
      const Json& spread = set["spread"]["at_criteria"][1]["threshold"];
      const Json& expected = own["spread"]["threshold"];
      EXPECT_NEAR(real(spread["sd"]), real(expected["sd"]), c.tolerance);
      for (const char* interval : {"ci95", "ci90"})
        for (int bound = 0; bound < 2; ++bound)
          EXPECT_NEAR(real(spread[interval][bound]), real(expected[interval][bound]),
                      c.tolerance);
    }
    const Json& difference = l[c.comparison]["at_criteria"][1]["threshold"];
    const Json& expected = s[c.comparison]["threshold"];
    for (const char* interval : {"ci95", "ci90"})
      for (int bound = 0; bound < 2; ++bound)
        EXPECT_NEAR(real(difference[interval][bound]), real(expected[interval][bound]),
                    c.tolerance);
  }
}

// With the guess and lapse rates fixed, the slope at the threshold is
// (1 - g - l) F'(F^-1(q)) times the gradient b: its posterior is the
// gradient's scaled, although formed otherwise (the value at each node of
// the grid, not the width's reconstructed density), so that its intervals
// are the gradient's scaled to within 0.2 % of their width (0.03 % on these
// data); the ML
// slope's bootstrap percentiles are those of the gradient, exactly scaled.
TEST_F(CriteriaSlopes, TheSlopeIsTheGradientScaledWhereTheRatesAreFixed) {
  const std::string a = example("2afc_observer_a.txt"), b = example("2afc_observer_b.txt");
  // probit, g = 0.5, l = 0.02, at 0.75: q = 0.25 / 0.48.
  const double q = 0.25 / 0.48;
  // F^-1(q) by bisection on the normal distribution function.
  double lo = -1.0, hi = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < q ? lo : hi) = mid;
  }
  const double zq = 0.5 * (lo + hi);
  const double factor = 0.48 * std::exp(-0.5 * zq * zq) / std::sqrt(2.0 * M_PI);
  struct Case {
    const char* method;
    std::vector<std::string> extra;
    double share;  // of the interval's width
  };
  const Case cases[] = {{"ml", {"300"}, 1e-12}, {"bayes", {"--overdispersion", "off"}, 0.002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::vector<std::string> arguments = {"--method", c.method, "--guess", "0.5", "--lapse",
                                          "0.02", "--slope", a, b};
    for (const std::string& e : c.extra) arguments.push_back(e);
    const Json d = document(arguments);
    ASSERT_TRUE(d.is_object());
    for (int k = 0; k < 2; ++k) {
      const Json& set = d["data_sets"][k];
      const Json& slope = set["spread"]["at_criteria"][0]["slope"];
      const Json& gradient = set["spread"]["gradient"];
      EXPECT_NEAR(real(set["fit"]["at_criteria"][0]["slope"]),
                  factor * real(set["fit"]["gradient"]),
                  1e-12 * std::fabs(real(set["fit"]["gradient"])));
      const double width = factor * (real(gradient["ci95"][1]) - real(gradient["ci95"][0]));
      for (const char* interval : {"ci95", "ci90"})
        for (int bound = 0; bound < 2; ++bound)
          EXPECT_NEAR(real(slope[interval][bound]), factor * real(gradient[interval][bound]),
                      c.share * width)
              << interval << " " << bound;
    }
  }
}

}  // namespace

namespace {

// A fitted lapse rate leaves some refits below a high criterion: they are
// counted, in the report and the document, at that criterion alone.
TEST_F(CriteriaSlopes, ReplicatesThatDoNotReachACriterionAreCounted) {
  const Json d = document({"--method", "ml", "--lapse", "fit", "--criterion", "0.75,0.96",
                           example("baseline.txt"), example("adapted.txt"), "200"});
  ASSERT_TRUE(d.is_object());
  const Json& at = d["data_sets"][0]["spread"]["at_criteria"];
  ASSERT_EQ(at.size(), 2u);
  EXPECT_FALSE(at[0].contains("left_out"));
  ASSERT_TRUE(at[1].contains("left_out"));
  const int left_out = at[1]["left_out"].get<int>();
  EXPECT_GT(left_out, 0);
  EXPECT_LT(left_out, 200);
  EXPECT_NE(last_report.find("  (" + std::to_string(left_out) +
                             " replicates left out at 96%: a function that does not reach it)\n"),
            std::string::npos)
      << last_report;
}

}  // namespace

namespace {

// With --slope alone each set is at its own criterion: two data files of
// different criteria give each set's slope at its own, and no difference
// at a criterion, since none is both sets'.
TEST_F(CriteriaSlopes, SetsOfDifferentCriteriaHaveNoDifferencesAtACriterion) {
  write_file(path("at75.txt"), "6 0.75\n-2.2 50 3\n-2.0 50 8\n-1.8 50 19\n-1.6 50 32\n"
                               "-1.4 50 43\n-1.2 50 48\n");
  for (const char* method : {"ml", "bayes"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> arguments = {"--method", method, "--slope",
                                          example("baseline.txt"), "at75.txt"};
    if (std::string(method) == "ml") arguments.push_back("100");
    const Json d = document(arguments);
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["data_sets"][0]["spread"]["at_criteria"][0]["criterion"].get<double>(), 0.5);
    EXPECT_EQ(d["data_sets"][1]["spread"]["at_criteria"][0]["criterion"].get<double>(), 0.75);
    EXPECT_EQ(last_report.find("DIFFERENCES AT THE CRITERIA"), std::string::npos);
    EXPECT_NE(last_report.find("AT THE CRITERIA: DATA SET 2"), std::string::npos);
  }
}

}  // namespace
