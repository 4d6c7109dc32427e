// The Bayesian method through the program: a posterior for data that the
// maximum-likelihood method refuses, the same bytes on any number of
// threads, the published maximum of the 2AFC examples in the report, the
// refusals of its options and impossible models, its cautions; where the
// posterior has no threshold, words and a share in place of a nan; the
// document's joint posterior of m and w and predictive intervals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

using BayesMethod = ProgramTest;

const std::string kA = example("2afc_observer_a.txt");
const std::string kB = example("2afc_observer_b.txt");

// Data without a finite maximum of the likelihood (a step, every level at
// the top, a single level at chance) get finite credible intervals.
TEST_F(BayesMethod, AnswersDataThatMaximumLikelihoodRefuses) {
  const char* const steps[] = {"4 0.75\n1 20 10\n2 20 10\n3 20 20\n4 20 20\n",
                               "5 0.75\n1 40 21\n2 40 19\n3 40 40\n4 40 40\n5 40 40\n",
                               "3 0.75\n1 20 20\n2 20 20\n3 20 20\n"};
  for (const char* data : steps) {
    SCOPED_TRACE(data);
    write_file(path("step.txt"), data);
    const ProgramResult ml = run({"--method", "ml", "--afc", "2", "step.txt", kB, "50"});
    EXPECT_EQ(ml.exit_status, 1) << ml.output;
    const ProgramResult b =
        run({"--method", "bayes", "--afc", "2", "--json", "b.json", "step.txt", kB});
    ASSERT_EQ(b.exit_status, 0) << b.output << b.errors;
    const Json d = Json::parse(read_file(path("b.json")));
    for (const char* key : {"threshold", "gradient", "inverse_gradient"}) {
      const Json& ci = d["data_sets"][0]["spread"][key]["ci95"];
      ASSERT_TRUE(ci[0].is_number() && ci[1].is_number()) << key;
      EXPECT_TRUE(std::isfinite(ci[0].get<double>()) && std::isfinite(ci[1].get<double>()));
      EXPECT_LT(ci[0].get<double>(), ci[1].get<double>()) << key;
      const Json& p = d["posterior"][key]["p_positive"];
      EXPECT_GE(p.get<double>(), 0.0);
      EXPECT_LE(p.get<double>(), 1.0);
    }
  }
}

// Under psignifit 4's priors the posterior's maximum is the published one
// (m = -2.0313 and -1.7623 for the two 2AFC observers, probit), printed as
// the midpoint; the report and document are the same on 1 and 5 threads
// under either priors.
TEST_F(BayesMethod, PublishedMaximumAndTheSameBytesOnAnyThreads) {
  for (const char* priors : {"mixture", "psignifit"}) {
    const ProgramResult one = run({"--method", "bayes", "--afc", "2", "--priors", priors,
                                   "--threads", "1", "--json", "1.json", kA, kB});
    const ProgramResult five = run({"--method", "bayes", "--afc", "2", "--priors", priors,
                                    "--threads", "5", "--json", "5.json", kA, kB});
    ASSERT_EQ(one.exit_status, 0) << one.output << one.errors;
    EXPECT_EQ(one.output, five.output) << priors;
    EXPECT_EQ(read_file(path("1.json")), read_file(path("5.json"))) << priors;
  }
  const ProgramResult one = run({"--method", "bayes", "--afc", "2", "--priors", "psignifit",
                                 "--threads", "1", "--json", "1.json", kA, kB});
  EXPECT_NE(one.output.find("midpoint m:   -2.031"), std::string::npos) << one.output;
  EXPECT_NE(one.output.find("midpoint m:   -1.762"), std::string::npos) << one.output;
  EXPECT_NE(one.output.find("\nPOSTERIORS OF THE DIFFERENCES"), std::string::npos);
  EXPECT_EQ(one.output.find("Bootstrap starting"), std::string::npos);
  const Json d = Json::parse(read_file(path("1.json")));
  EXPECT_NEAR(d["data_sets"][0]["fit"]["midpoint"].get<double>(), -2.0313, 2e-4);
  EXPECT_NEAR(d["data_sets"][1]["fit"]["midpoint"].get<double>(), -1.7623, 2e-4);
  EXPECT_EQ(d["method"]["name"], "bayes");
  EXPECT_EQ(d["method"]["priors"], "psignifit");
  EXPECT_TRUE(d["input"]["replications"].is_null());
  EXPECT_FALSE(d.contains("bootstrap"));
  // The threshold difference is clearly positive for these observers.
  EXPECT_GT(d["posterior"]["threshold"]["p_positive"].get<double>(), 0.99);
  const Json& band = d["data_sets"][0]["curve"]["band"];
  const Json& points = d["data_sets"][0]["curve"]["points"];
  ASSERT_EQ(band.size(), points.size());
  // A pointwise band of proportions (the curve at the maximum may leave it
  // where the posterior is skewed, as near the top).
  for (std::size_t i = 0; i < band.size(); ++i) {
    EXPECT_GE(band[i][0].get<double>(), 0.0);
    EXPECT_LE(band[i][0].get<double>(), band[i][1].get<double>());
    EXPECT_LE(band[i][1].get<double>(), 1.0);
  }
}

// --stimulus-range takes LO HI as two words or as LO,HI; a criterion of 0.7
// is 70 per cent here, not truncated to 69 as the classic report has it.
TEST_F(BayesMethod, StimulusRangeInEitherFormAndThePerCentOfTheCriterion) {
  write_file(path("seventy.txt"), "5 0.7\n1 40 21\n2 40 26\n3 40 31\n4 40 36\n5 40 39\n");
  for (const std::vector<std::string>& range :
       {std::vector<std::string>{"--stimulus-range", "0.5", "6"},
        std::vector<std::string>{"--stimulus-range", "0.5,6"},
        std::vector<std::string>{"--stimulus-range=0.5,6"}}) {
    std::vector<std::string> arguments = {"--method", "bayes", "--afc", "2", "--json", "r.json"};
    arguments.insert(arguments.end(), range.begin(), range.end());
    arguments.push_back("seventy.txt");
    arguments.push_back("seventy.txt");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const Json d = Json::parse(read_file(path("r.json")));
    EXPECT_EQ(d["method"]["stimulus_range"][0], 0.5);
    EXPECT_EQ(d["method"]["stimulus_range"][1], 6);
    EXPECT_NE(r.output.find("For a criterion performance level of 70%:"), std::string::npos);
  }
}

TEST_F(BayesMethod, RefusesWhatItCannotDo) {
  write_file(path("negative.txt"), "3 0.5\n-1 20 2\n0 20 10\n1 20 18\n");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--method", "bayes", kA, kB, "1000"}, "takes no number of replications"},
      {{"--method", "bayes", "--guess", "0.6", "--lapse", "0.5", kA, kB},
       "leaves no room above the guess rate"},
      {{"--method", "bayes", "--overdispersion", "maybe", kA, kB},
       "Option --overdispersion: \"maybe\" is not on or off!"},
      {{"--method", "bayes", "--priors", "psignifit4", kA, kB},
       "Option --priors: \"psignifit4\" is not mixture or psignifit!"},
      {{"--priors", "mixture", kA, kB}, "belongs to the Bayesian method"},
      {{"--method", "bayes", "--stimulus-range", "2", "1", kA, kB},
       "is not two stimulus levels LO HI with LO below HI"},
      {{"--overdispersion", "off", kA, kB},
       "Option \"--overdispersion\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      {{"--method", "bayes", "--sigmoid", "weibull", "negative.txt", kB},
       "is not above 0"},
      {{"--method", "bayes", "--afc", "2", "--stimulus-range", "-2.05", "-2", kA, kB},
       "No posterior of data set 1: the range of --stimulus-range is too narrow"},
      {{"--method", "bayes", "--afc", "2", "--stimulus-range", "-1e10", "1e10", kA, kB},
       "No posterior of data set 1: the range of --stimulus-range is more than 100000 times"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run(c.arguments);
    EXPECT_EQ(r.exit_status, 1) << c.message << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// The document's views for figures: each set's joint posterior of m and w,
// 40 x 40 masses summing to 1 over a rectangle within the grid's box that
// holds both 95 % intervals; each level's posterior predictive intervals,
// proportions of whole counts of its trials, the 90 % within the 95 %, and
// for these data, which the model fits, each observed proportion within its
// 95 % interval.  Both match the schema; a document of maximum likelihood has
// neither.
TEST_F(BayesMethod, TheDocumentGivesTheJointOfMAndWAndThePredictiveIntervals) {
  const ProgramResult r = run({"--method", "bayes", "--afc", "2", "--json", "b.json", kA, kB});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  const Json d = Json::parse(read_file(path("b.json")));
  for (const Json& set : d["data_sets"]) {
    const Json& joint = set["posterior"]["midpoint_width"];
    ASSERT_EQ(joint["mass"].size(), 40u);
    double total = 0.0;
    for (const Json& row : joint["mass"]) {
      ASSERT_EQ(row.size(), 40u);
      for (const Json& v : row) {
        EXPECT_GE(v.get<double>(), 0.0);
        total += v.get<double>();
      }
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    for (const char* p : {"midpoint", "width"}) {
      const Json& axis = set["grid"]["axes"][p];
      const Json& ci = set["posterior"][p]["ci95"];
      EXPECT_LE(axis["low"].get<double>(), joint[p]["low"].get<double>()) << p;
      EXPECT_LT(joint[p]["low"].get<double>(), ci[0].get<double>()) << p;
      EXPECT_LT(ci[1].get<double>(), joint[p]["high"].get<double>()) << p;
      EXPECT_LE(joint[p]["high"].get<double>(), axis["high"].get<double>()) << p;
    }
    for (const Json& level : set["levels"]) {
      const double n = level["trials"].get<double>();
      const Json& p = level["predictive"];
      const double lo95 = p["ci95"][0], hi95 = p["ci95"][1], lo90 = p["ci90"][0],
                   hi90 = p["ci90"][1];
      for (double end : {lo95, hi95, lo90, hi90}) {
        EXPECT_GE(end, 0.0);
        EXPECT_LE(end, 1.0);
        EXPECT_NEAR(end * n, std::round(end * n), 1e-9);
      }
      EXPECT_LE(lo95, lo90);
      EXPECT_LT(lo90, hi90);
      EXPECT_LE(hi90, hi95);
      const double observed = level["positives"].get<double>() / n;
      EXPECT_LE(lo95, observed) << level;
      EXPECT_LE(observed, hi95) << level;
    }
  }
  const std::string command = std::string("/usr/bin/python3 ") + TARNWICK_SOURCE +
                              "/tests/validate_documents.py " + TARNWICK_SOURCE +
                              "/doc/tarnwick-results.schema.json " + path("b.json") + " > " +
                              path("objections.txt") + " 2>&1";
  const int status = std::system(command.c_str());
  const bool no_jsonschema = WIFEXITED(status) && WEXITSTATUS(status) == 77;
  if (!no_jsonschema) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(path("objections.txt"));
  }

  const ProgramResult ml = run({"--method", "ml", "--afc", "2", "--json", "m.json", kA, kB, "50"});
  ASSERT_EQ(ml.exit_status, 0) << ml.output;
  const Json m = Json::parse(read_file(path("m.json")));
  for (const Json& set : m["data_sets"]) {
    EXPECT_FALSE(set.contains("posterior"));
    for (const Json& level : set["levels"]) EXPECT_FALSE(level.contains("predictive"));
  }
}

// The options of the model: a fixed lapse rate, no overdispersion, a
// stimulus range and each sigmoid are taken and named in the document.
TEST_F(BayesMethod, TheModelsOptionsAreTaken) {
  write_file(path("positive.txt"), "6 0.75\n1 40 21\n2 40 24\n4 40 29\n8 40 35\n16 40 39\n32 40 40\n");
  for (const char* sigmoid : {"probit", "logit", "gumbel", "reverse-gumbel", "weibull", "cauchy"}) {
    SCOPED_TRACE(sigmoid);
    const ProgramResult r =
        run({"--method", "bayes", "--afc", "2", "--lapse", "0.01", "--overdispersion", "off",
             "--stimulus-range", "0.5", "40", "--sigmoid", sigmoid, "--json", "m.json",
             "positive.txt", "positive.txt"});
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    const Json d = Json::parse(read_file(path("m.json")));
    EXPECT_EQ(d["method"]["sigmoid"], sigmoid);
    EXPECT_EQ(d["method"]["lapse"]["value"], 0.01);
    EXPECT_EQ(d["method"]["overdispersion"], false);
    EXPECT_EQ(d["method"]["stimulus_range"][1], 40);
    EXPECT_EQ(d["data_sets"][0]["fit"]["eta"], 0);
    // Identical sets: the difference's posterior is centred on 0.
    EXPECT_NEAR(d["posterior"]["threshold"]["p_positive"].get<double>(), 0.5, 0.02);
    // The priors from the stimulus range (on the logarithms with the
    // Weibull function) and the levels' smallest step; the fixed rates and
    // eta without one, each a single node of the grid at its value.
    const bool logs = std::string(sigmoid) == "weibull";
    const Json& prior = d["data_sets"][0]["prior"];
    auto x = [&](double level) { return logs ? std::log(level) : level; };
    EXPECT_EQ(prior["scale"], logs ? "log level" : "level");
    EXPECT_DOUBLE_EQ(prior["midpoint"]["uniform"][0].get<double>(), x(0.5));
    EXPECT_DOUBLE_EQ(prior["midpoint"]["uniform"][1].get<double>(), x(40));
    const double step = logs ? std::log(2.0) : 1.0, spread = x(40) - x(0.5);
    EXPECT_NEAR(prior["width"]["uniform"][0].get<double>(), 2 * step, 1e-12);
    EXPECT_NEAR(prior["width"]["uniform"][1].get<double>(), spread, 1e-12);
    EXPECT_NEAR(prior["width"]["support"][1].get<double>(), 3 * spread, 1e-12);
    for (const char* fixed : {"lapse", "guess", "eta"}) EXPECT_TRUE(prior[fixed].is_null()) << fixed;
    const Json& grid = d["data_sets"][0]["grid"];
    long long points = 1;
    for (const char* axis : {"midpoint", "width", "lapse", "guess", "eta"})
      points *= grid["axes"][axis]["nodes"].get<long long>();
    EXPECT_EQ(grid["points"].get<long long>(), points);
    EXPECT_EQ(grid["points"], d["data_sets"][0]["fit"]["grid_points"]);
    EXPECT_EQ(grid["axes"]["lapse"]["nodes"], 1);
    EXPECT_EQ(grid["axes"]["lapse"]["low"], 0.01);
    EXPECT_EQ(grid["axes"]["guess"]["high"], 0.5);
    EXPECT_EQ(grid["axes"]["eta"]["low"], 0);
  }
}
// Where the function never crosses the criterion the posterior has no
// threshold.  A falling set with criterion 0.8 (a rising function reaches 80 %
// only in 44 % of its posterior, and not at its maximum), a flat set of 500
// levels (nowhere), a criterion of 0.2 below a floor of 30 % (the function
// at the maximum lies above it everywhere), a rising set at 0.88 (17 %
// without one; its maximum has one) and at 0.8 (1.5 %, just above the
// caution's 1 %), and the 2AFC examples (none without): no run prints nan;
// a threshold that the maximum
// lacks, and a difference resting on it, read "none" with the reason in the
// report and null with the reason in the document; the share is said in the
// report, on standard error and in the document's cautions above 1 %, and
// agrees with the document's threshold_undefined; every document keeps to the
// schema.
TEST_F(BayesMethod, SaysWhatShareOfThePosteriorHasNoThreshold) {
  const std::string rising = "1 40 5\n2 40 9\n3 40 16\n4 40 25\n5 40 32\n6 40 36\n";
  write_file(path("rising_88.txt"), "6 0.88\n" + rising);
  write_file(path("floor_20.txt"),
             "8 0.2\n1 40 12\n2 40 12\n3 40 12\n4 40 12\n5 40 13\n6 40 25\n7 40 36\n8 40 38\n");
  const char* const below = "the function at the posterior's maximum does not reach the criterion";
  const char* const above = "the function at the posterior's maximum lies above the criterion at "
                            "every level";
  const struct {
    std::vector<std::string> arguments;
    const char* none_at_maximum;  // why data set 1's maximum has no threshold, or nullptr
    bool none_in_posterior;       // no part of data set 1's posterior has one
    const char* share;            // the share said of data set 1, or nullptr for no caution
  } cases[] = {
      {{fixture("bayes/falling_80.txt"), fixture("bayes/rising_80.txt")}, below, false, "55.6 %"},
      {{fixture("bayes/flat_500.txt"), fixture("bayes/rising_80.txt")}, below, true, nullptr},
      {{"floor_20.txt", fixture("bayes/rising_80.txt")}, above, false, "98.1 %"},
      {{"rising_88.txt", "rising_88.txt"}, nullptr, false, "17.4 %"},
      {{fixture("bayes/rising_80.txt"), kA}, nullptr, false, "1.5 %"},
      {{"--afc", "2", kA, kB}, nullptr, false, nullptr},
  };
  // Under psignifit 4's priors, whose shares these are (the default's
  // differ by its binomial model's: 55.6, 99.1, 16.5 and 1.2 %).
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--method", "bayes", "--priors", "psignifit", "--json",
                                          "d.json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(arguments[arguments.size() - 2]);
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    std::string all = r.output + r.errors;
    std::transform(all.begin(), all.end(), all.begin(),
                   [](unsigned char x) { return std::tolower(x); });
    EXPECT_EQ(all.find("nan"), std::string::npos) << r.output;
    EXPECT_EQ(all.find(" inf"), std::string::npos) << r.output;
    EXPECT_EQ(all.find("-inf"), std::string::npos) << r.output;
    const bool none_at_maximum = c.none_at_maximum != nullptr;
    EXPECT_EQ(r.output.find(std::string("threshold:       none (") +
                            (none_at_maximum ? c.none_at_maximum : "") + ")\n") !=
                  std::string::npos,
              none_at_maximum)
        << r.output;
    EXPECT_EQ(r.output.find("threshold difference:       none (data set 1 has no threshold at "
                            "its posterior's maximum)\n") != std::string::npos,
              none_at_maximum)
        << r.output;
    EXPECT_EQ(r.output.find("threshold difference:       none (no part of the posterior of data "
                            "set 1 has a threshold)\n") != std::string::npos,
              c.none_in_posterior)
        << r.output;
    EXPECT_EQ(r.output.find("  threshold:                 none (no part of the posterior has a "
                            "threshold)\n") != std::string::npos,
              c.none_in_posterior)
        << r.output;

    const Json d = Json::parse(read_file(path("d.json")));
    const Json& set = d["data_sets"][0];
    const Json& fit = set["fit"];
    EXPECT_EQ(fit["threshold"].is_null(), none_at_maximum);
    EXPECT_EQ(fit.value("threshold_reason", ""), none_at_maximum ? c.none_at_maximum : "");
    EXPECT_EQ(d["differences"]["threshold"].is_null(), none_at_maximum);
    EXPECT_EQ(d["differences"].contains("threshold_reason"), none_at_maximum);
    EXPECT_EQ(d["posterior"]["threshold"]["median"].is_null(), c.none_in_posterior);
    EXPECT_EQ(d["posterior"]["threshold"].contains("reason"), c.none_in_posterior);
    EXPECT_EQ(set["posterior"]["threshold"].contains("reason"), c.none_in_posterior);
    const double undefined = fit["threshold_undefined"].get<double>();
    if (c.none_in_posterior) {
      EXPECT_EQ(undefined, 1.0);
    }
    // The caution, with the share the document gives, in the report, on
    // standard error and among the set's cautions.
    std::string caution;
    for (const Json& text : set["cautions"])
      if (text.get<std::string>().find("of the posterior has no threshold") != std::string::npos ||
          text.get<std::string>().find("no part of the posterior has a threshold") !=
              std::string::npos)
        caution = text.get<std::string>();
    EXPECT_EQ(!caution.empty(), undefined > 0.01) << undefined;
    if (!caution.empty()) {
      EXPECT_NE(r.output.find("\nCAUTION: " + caution + "!\n"), std::string::npos) << r.output;
      EXPECT_NE(r.errors.find("tarnwick: " + caution + "\n"), std::string::npos) << r.errors;
    }
    if (c.share) {
      EXPECT_NE(caution.find(std::string(": ") + c.share + " of the posterior has no threshold"),
                std::string::npos)
          << caution;
      char share[32];
      std::snprintf(share, sizeof share, "%.1f %%", 100 * undefined);
      EXPECT_EQ(std::string(share), c.share);
    }
    const std::string validate = std::string("/usr/bin/python3 ") + TARNWICK_SOURCE +
                                 "/tests/validate_documents.py " + TARNWICK_SOURCE +
                                 "/doc/tarnwick-results.schema.json " + path("d.json");
    const int status = std::system(validate.c_str());
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 77));
  }
}

// A table of conditions names the condition whose threshold is missing,
// and gives no ratio of thresholds where one is.
TEST_F(BayesMethod, TablesNameTheConditionWithoutAThreshold) {
  std::string table = "condition,level,trials,positives\n";
  for (const char* name : {"falling", "rising"}) {
    const std::string data = read_file(fixture(std::string("bayes/") + name + "_80.txt"));
    std::size_t at = data.find('\n') + 1;
    while (at < data.size()) {
      const std::size_t end = data.find('\n', at);
      std::string line = data.substr(at, end - at);
      std::replace(line.begin(), line.end(), ' ', ',');
      table += std::string(name) + "," + line + "\n";
      at = end + 1;
    }
  }
  write_file(path("t.csv"), table);
  const ProgramResult r = run({"--method", "bayes", "--criterion", "0.8", "--difference", "ratio",
                               "--table", "t.csv", "--json", "t.json"});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(r.output.find("nan"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  threshold:                 none    "), std::string::npos) << r.output;
  const Json d = Json::parse(read_file(path("t.json")));
  EXPECT_TRUE(d["comparisons"][0]["differences"]["threshold"].is_null());
  EXPECT_EQ(d["comparisons"][0]["differences"]["threshold_reason"],
            "condition \"falling\" has no threshold at its posterior's maximum");
  // No ratio of a threshold that is none, said as such.
  const std::string no_ratio = "no ratio: a set has no threshold, as its function at the "
                               "posterior's maximum does not cross the criterion";
  EXPECT_EQ(d["comparisons"][0]["threshold_ratio"]["no_ratio"], no_ratio);
  EXPECT_NE(r.output.find("threshold ratio: " + no_ratio + ".\n"), std::string::npos) << r.output;
  EXPECT_NE(d["conditions"][0]["cautions"].dump().find(
                "condition 1 (\\\"falling\\\"): 55.6 % of the posterior has no threshold"),
            std::string::npos)
      << d["conditions"][0]["cautions"].dump();
}
}  // namespace

namespace {

// The default priors weigh eta = 0 against a free eta, and say so: the
// method's priors, eta's prior point mass and its posterior probability in
// the document and in Note 2; eta's median is 0 exactly where that
// probability passes one half (an atom at 0), and its intervals start at 0
// where the atom holds 2.5 % or more.  On strongly overdispersed data the
// binomial model gets almost no weight; with --priors psignifit none of it
// is there, and the heading names the prior it has.
TEST_F(BayesMethod, TheDefaultPriorsWeighTheBinomialModelAndSaySo) {
  const std::string overdispersed = std::string(TARNWICK_REFERENCE_DIR) + "/bayes_data/overdispersed.txt";
  struct Case {
    std::string data;
    std::vector<std::string> model;
  };
  const Case cases[] = {{kA, {"--afc", "2"}}, {overdispersed, {"--guess", "0", "--lapse", "0"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    std::vector<std::string> arguments = {"--method", "bayes", "--json", "d.json"};
    arguments.insert(arguments.end(), c.model.begin(), c.model.end());
    arguments.push_back(c.data);
    arguments.push_back(c.data);
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find("dispersion:    eta 0 or free, prior 1/2 at 0 and 1/2 Beta(1, 10)"),
              std::string::npos)
        << r.output;
    const Json d = Json::parse(read_file(path("d.json")));
    EXPECT_EQ(d["method"]["priors"], "mixture");
    const Json& set = d["data_sets"][0];
    EXPECT_EQ(set["prior"]["eta"]["p_zero"], 0.5);
    const Json& eta = set["posterior"]["eta"];
    const double p_zero = eta["p_zero"].get<double>();
    EXPECT_GT(p_zero, 0.0);
    EXPECT_LT(p_zero, 1.0);
    char line[96];
    std::snprintf(line, sizeof line, "the posterior probability of eta = 0, the binomial law, is %.2f.",
                  p_zero);
    EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
    const double median = eta["median"].get<double>();
    EXPECT_EQ(median == 0.0, p_zero >= 0.5) << median << " " << p_zero;
    EXPECT_EQ(eta["ci95"][0].get<double>() == 0.0, p_zero >= 0.025);
    EXPECT_GE(set["fit"]["grid_points"].get<long long>(), set["grid"]["points"].get<long long>());
    if (c.data == overdispersed) {
      // Proportions that swing far beyond the binomial law's spread.
      EXPECT_LT(p_zero, 0.01);
      EXPECT_GT(median, 0.2);
    }
  }
  const ProgramResult p = run({"--method", "bayes", "--afc", "2", "--priors", "psignifit",
                               "--json", "p.json", kA, kA});
  ASSERT_EQ(p.exit_status, 0) << p.output << p.errors;
  EXPECT_NE(p.output.find("dispersion:    eta free, prior Beta(1, 10)\n"), std::string::npos);
  EXPECT_EQ(p.output.find("the posterior probability of eta = 0"), std::string::npos);
  const Json d = Json::parse(read_file(path("p.json")));
  EXPECT_FALSE(d["data_sets"][0]["prior"]["eta"].contains("p_zero"));
  EXPECT_FALSE(d["data_sets"][0]["posterior"]["eta"].contains("p_zero"));
  EXPECT_EQ(d["data_sets"][0]["grid"]["points"], d["data_sets"][0]["fit"]["grid_points"]);
}

}  // namespace
