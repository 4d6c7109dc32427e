// The decisions of the maximum-likelihood method at their boundaries,
// through the program, each on the smallest data set that shows it: data
// with no finite maximum or no threshold, the p-values of the deviance, the
// ends of the fitted curve and the start of a fit with a fixed lapse rate.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "distributions/sigmoid.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace {
using Json = nlohmann::json;

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + " ";
  return text;
}

class MlMethodDecisions : public ProgramTest {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    write_file(path(name), text);
    return name;
  }

  // --method ml with the model options on data-1 and data-2; the document
  // on standard output.
  ProgramResult run(const std::vector<std::string>& model, const std::string& data1,
                    const std::string& data2, const std::string& replications = "20") {
    std::vector<std::string> arguments = {"--method", "ml", "--json", "-"};
    arguments.insert(arguments.end(), model.begin(), model.end());
    for (const std::string& a : {data1, data2, replications}) arguments.push_back(a);
    return ProgramTest::run(arguments, 120);
  }
};

const std::string kObserverB = example("2afc_observer_b.txt");
const std::string kNoFit = "tarnwick: data.txt: No maximum-likelihood fit of data set 1: ";

// Data on either side of each rule: refused with the cause, or fitted.
TEST_F(MlMethodDecisions, EachRuleForDataWithoutAFitHoldsAtItsBoundary) {
  const std::string separated =
      "the levels are separated by a step, those on one side at or below the guess rate and "
      "those on the other at or above 1 - the lapse rate (all responses positive, with no "
      "lapse); one side may be empty, and only levels at the step itself lie in between, so the "
      "best fit is a step with no finite slope (--bias-reduction gives finite estimates, and "
      "so does --method bayes)!\n";
  const std::string observer_a =
      "-2.6 60 31\n-2.4 60 35\n-2.2 60 38\n-2.0 60 47\n-1.8 60 52\n-1.6 60 58\n-1.4 60 60\n";
  // Yes/no data whose proportions stay below 0.875.
  const std::string low_top = "1 50 2\n2 50 8\n3 50 20\n4 50 33\n5 50 40\n6 50 42\n";
  struct Case {
    const char* what;
    std::vector<std::string> model;
    std::string data;
    std::string cause;  // empty: fitted, with a finite threshold
  };
  const Case cases[] = {
      // In 2AFC the fit converges to a local maximum (log-likelihood -13.142)
      // below the step at level 2: level 1 at 0.5, level 2 at its own 0.7 and
      // level 3 at 1, 20 log 0.5 + 7 log 0.7 + 3 log 0.3 = -13.040.
      {"local maximum below the step", {"--afc", "2"}, "3 0.75\n1 10 7\n2 10 7\n3 10 10\n",
       separated},
      {"the same with the top level short of all positive", {"--afc", "2"},
       "3 0.75\n1 10 7\n2 10 7\n3 10 9\n", ""},
      // The levels at chance reach up to the level where those at the top
      // begin: a step there fits every line as well as any function can.
      {"at chance and at the top meeting at one level", {"--afc", "2"},
       "3 0.75\n1 10 5\n2 10 10\n2 10 0\n", separated},
      {"the same falling", {"--afc", "2"}, "3 0.75\n2 10 5\n1 10 10\n1 10 0\n", separated},
      // The criterion must lie strictly between g and 1 - l.
      {"criterion at the guess rate", {"--afc", "2"}, "7 0.5\n" + observer_a,
       "the criterion 0.5 is not strictly between the guess rate 0.5 and 1 - the lapse rate, 1, "
       "so the function never reaches it!\n"},
      {"criterion just above the guess rate", {"--afc", "2"}, "7 0.501\n" + observer_a, ""},
      {"criterion at 1 - the lapse rate", {"--lapse", "0.125"}, "6 0.875\n" + low_top,
       "the criterion 0.875 is not strictly between the guess rate 0 and 1 - the lapse rate, "
       "0.875, so the function never reaches it!\n"},
      {"criterion just below 1 - the lapse rate", {"--lapse", "0.125"}, "6 0.874\n" + low_top,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = run(c.model, file("data.txt", c.data), kObserverB);
    if (!c.cause.empty()) {
      EXPECT_EQ(r.exit_status, 1);
      // The message ends standard error, after any cautions of the run
      // (different criteria of the two files).
      const std::string message = kNoFit + c.cause;
      ASSERT_GE(r.errors.size(), message.size()) << r.errors;
      EXPECT_EQ(r.errors.substr(r.errors.size() - message.size()), message);
      EXPECT_EQ(not_cautions(r.errors.substr(0, r.errors.size() - message.size())), "");
      EXPECT_EQ(r.output, "");
      continue;
    }
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json fit = Json::parse(r.output)["data_sets"][0]["fit"];
    EXPECT_TRUE(fit["threshold"].is_number()) << fit;
    EXPECT_EQ(fit["converged"], true);
  }
}

// The p-value of the deviance against the closed forms of the chi-squared
// upper tail, for every df from 0 (none) to 3, with a fixed and a fitted
// lapse rate.
TEST_F(MlMethodDecisions, DevianceHasThePValueOfItsDegreesOfFreedom) {
  struct Case {
    std::vector<std::string> model;
    std::string data;
    int df;
  };
  const Case cases[] = {
      {{}, "2 0.5\n1 20 5\n2 20 14\n", 0},
      {{}, "3 0.5\n1 20 5\n2 20 9\n3 20 17\n", 1},
      {{"--lapse", "fit"}, "4 0.5\n1 20 2\n2 20 9\n3 20 16\n4 20 18\n", 1},
      {{"--afc", "2", "--lapse", "0.02"}, "4 0.75\n1 20 11\n2 20 12\n3 20 17\n4 20 19\n", 2},
      {{"--sigmoid", "logit"}, "5 0.5\n1 20 3\n2 20 7\n3 20 8\n4 20 15\n5 20 18\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.model) + c.data);
    const ProgramResult r = run(c.model, file("data.txt", c.data), file("same.txt", c.data));
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json fit = Json::parse(r.output)["data_sets"][0]["fit"];
    ASSERT_EQ(fit["df"], c.df);
    const double x = fit["deviance"].get<double>();
    if (c.df == 0) {
      EXPECT_TRUE(fit["p_value"].is_null()) << fit;
      continue;
    }
    const double tail[] = {0, std::erfc(std::sqrt(x / 2)), std::exp(-x / 2),
                           std::erfc(std::sqrt(x / 2)) + std::sqrt(2 * x / M_PI) * std::exp(-x / 2)};
    ASSERT_TRUE(fit["p_value"].is_number()) << fit;
    EXPECT_NEAR(fit["p_value"].get<double>(), tail[c.df], 1e-12) << "deviance " << x;
  }
  // The report gives the p-value where there is one.
  const std::string data = file("data.txt", "3 0.5\n1 20 5\n2 20 9\n3 20 17\n");
  const ProgramResult report = run_program({"--method", "ml", data, data, "20"}, dir_);
  EXPECT_NE(report.output.find(" with df = 1 (p = "), std::string::npos) << report.output;
}

// A data set that the model fits exactly has deviance 0, and every
// simulated data set's deviance is at least that: the bootstrap p-value is
// 1, the replicates that give back the data themselves counted too.
TEST_F(MlMethodDecisions, ExactFitHasBootstrapPValueOne) {
  const std::string exact = file("exact.txt", "2 0.5\n0 8 2\n1 8 6\n");
  for (const char* sigmoid : {"probit", "logit"}) {
    SCOPED_TRACE(sigmoid);
    const ProgramResult r = run({"--sigmoid", sigmoid}, exact, exact, "300");
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json d = Json::parse(r.output);
    ASSERT_EQ(d["data_sets"].size(), 2u);
    for (const Json& set : d["data_sets"]) {
      ASSERT_EQ(set["fit"]["deviance"], 0.0);
      EXPECT_EQ(set["fit"]["bootstrap_p_value"], 1.0);
    }
  }
}

// The curve runs from the level where F is 0.01 to the level where it is
// 0.99, widened to take in the first and the last level (the levels in
// rising order where the range would run backwards); its first and last
// points are those ends exactly.
TEST_F(MlMethodDecisions, CurveEndsExactlyAtTheEndsOfItsRange) {
  struct Case {
    const char* what;
    std::vector<std::string> model;
    std::string data;
  };
  const Case cases[] = {
      {"rising, inside the levels", {}, "5 0.5\n-4 20 0\n-1 20 4\n0 20 10\n1 20 16\n4 20 20\n"},
      {"rising, beyond the levels", {}, "4 0.5\n0.1 20 6\n0.2 20 9\n0.3 20 11\n0.4 20 15\n"},
      {"falling", {"--sigmoid", "logit"}, "4 0.5\n0.1 20 15\n0.2 20 11\n0.3 20 9\n0.4 20 6\n"},
      {"falling, listed falling", {}, "4 0.5\n0.4 20 6\n0.3 20 9\n0.2 20 11\n0.1 20 15\n"},
      {"2AFC, beyond the levels", {"--afc", "2", "--lapse", "0.03"},
       "4 0.75\n-2 40 23\n-1.7 40 28\n-1.3 40 33\n-1.1 40 36\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = run(c.model, file("data.txt", c.data), kObserverB);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json set = Json::parse(r.output)["data_sets"][0];
    const Sigmoid sigmoid =
        !c.model.empty() && c.model[1] == "logit" ? Sigmoid::logit : Sigmoid::probit;
    const double a = set["fit"]["intercept"].get<double>();
    const double b = set["fit"]["slope"].get<double>();
    const double at_low = (sigmoid_quantile(sigmoid, 0.01) - a) / b;
    const double at_high = (sigmoid_quantile(sigmoid, 0.99) - a) / b;
    const Json& levels = set["levels"];
    double lo = std::fmin(at_low, levels.front()["level"].get<double>());
    double hi = std::fmax(at_high, levels.back()["level"].get<double>());
    if (lo > hi) {
      // A falling function over levels listed falling: the range of the
      // same levels in rising order.
      double smallest = INFINITY, largest = -INFINITY;
      for (const Json& level : levels) {
        smallest = std::fmin(smallest, level["level"].get<double>());
        largest = std::fmax(largest, level["level"].get<double>());
      }
      lo = std::fmin(at_low, smallest);
      hi = std::fmax(at_high, largest);
    }
    const Json& points = set["curve"]["points"];
    ASSERT_EQ(points.size(), 51u);
    EXPECT_EQ(points.front()[0].get<double>(), lo);
    EXPECT_EQ(points.back()[0].get<double>(), hi);
  }
}

// The fit starts from the line of the model itself: on data that lie on
// the curve of a fixed lapse rate, giving that rate costs no more
// iterations than data without lapses at lapse rate 0.
TEST_F(MlMethodDecisions, FixedLapseRateFitsDataOnItsCurveAsFastAsNoLapse) {
  auto on_curve = [](double g, double l) {
    std::string text = "6 0.6\n";
    for (int i = -2; i <= 3; ++i) {
      const double p = g + (1 - g - l) * 0.5 * std::erfc(-(i - 0.3) / std::sqrt(2.0));
      text += std::to_string(i) + " 1000 " + std::to_string(std::lround(1000 * p)) + "\n";
    }
    return text;
  };
  for (const double g : {0.0, 0.5}) {
    const std::string guess = std::to_string(g);
    const ProgramResult plain = run({"--guess", guess}, file("plain.txt", on_curve(g, 0)),
                                    file("plain.txt", on_curve(g, 0)));
    ASSERT_EQ(plain.exit_status, 0) << plain.errors;
    const int without = Json::parse(plain.output)["data_sets"][0]["fit"]["iterations"];
    for (const double l : {0.05, 0.2}) {
      SCOPED_TRACE("g " + guess + ", l " + std::to_string(l));
      const std::string data = file("lapse.txt", on_curve(g, l));
      const ProgramResult r = run({"--guess", guess, "--lapse", std::to_string(l)}, data, data);
      ASSERT_EQ(r.exit_status, 0) << r.errors;
      const Json fit = Json::parse(r.output)["data_sets"][0]["fit"];
      EXPECT_LE(fit["iterations"].get<int>(), without);
      // The curve of the data: a = -0.3, b = 1.
      EXPECT_NEAR(fit["slope"].get<double>(), 1.0, 0.05);
      EXPECT_NEAR(fit["intercept"].get<double>(), -0.3, 0.05);
    }
  }
}
}  // namespace
