// The joint models of --shared and --test-equal through the program: the
// likelihood-ratio statistics of whole runs (two files, and each observer
// of a table) against R's nested glm fits (reference/ml_joint_tests.csv);
// conditions with the same data, whose joint model is the one condition's
// own fit and whose test finds no difference; a shared fitted lapse rate
// with the widths' test and the Weibull function; the same document on any
// number of threads; the documents against the schema; an observer with
// too few conditions to model together; the Bayesian posterior
// probability of a threshold difference within --rope W against the
// difference's own interval; and the Bayes factors of equal thresholds and
// widths of each observer of a table against a brute-force quadrature in
// numpy (reference/bayes_equality_expected.csv), and the Bayesian joint
// posterior with a shared width against the same quadrature
// (reference/bayes_shared_expected.csv).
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

std::string data_file(const std::string& name) { return REFERENCE + "/data/" + name + ".txt"; }

// The statistic that R gives for a case of ml_joint_tests.csv.
double r_statistic(const std::string& case_name, const std::string& link, const std::string& test) {
  for (const auto& row : read_csv(REFERENCE + "/ml_joint_tests.csv"))
    if (row.at("case") == case_name && row.at("link") == link && row.at("test") == test)
      return std::stod(row.at("statistic"));
  ADD_FAILURE() << "no reference row " << case_name << " " << link << " " << test;
  return NAN;
}

// The rows of a table of data files, each as a condition of an observer.
std::string table_row_lines(const std::string& observer, const std::string& condition,
                            const std::string& name) {
  const CountsFile f = read_counts_file(data_file(name));
  std::string rows;
  for (std::size_t i = 0; i < f.levels.size(); ++i)
    rows += observer + "," + condition + "," + std::to_string(f.levels[i]) + "," +
            std::to_string(f.trials[i]) + "," + std::to_string(f.positives[i]) + "\n";
  return rows;
}

using JointRun = ProgramTest;

TEST_F(JointRun, TwoFilesGiveRsStatisticOnAnyThreads) {
  std::vector<std::string> documents;
  for (const char* threads : {"1", "3"}) {
    const std::string json = std::string("joint") + threads + ".json";
    const ProgramResult r =
        run({"--method", "ml", "--shared", "width", "--test-equal", "thresholds", "--threads",
             threads, "--json", json, data_file("budworm_male"), data_file("budworm_female"),
             "200"});
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find("\nTEST THAT THE CONDITIONS DIFFER IN THRESHOLDS\n"), std::string::npos);
    EXPECT_NE(r.output.find("Shared by every condition (one value for all): width"),
              std::string::npos);
    documents.push_back(read_file(path(json)));
    EXPECT_EQ(schema_objections(path(json)), "");
  }
  EXPECT_EQ(documents[0], documents[1]);
  const Json d = Json::parse(documents[0]);
  ASSERT_EQ(d["joint_models"].size(), 1u);
  const Json& joint = d["joint_models"][0];
  EXPECT_EQ(joint["data_sets"], Json::parse("[1, 2]"));
  const Json& test = joint["tests"][0];
  EXPECT_EQ(test["equal"], "thresholds");
  EXPECT_NEAR(test["statistic"].get<double>(), r_statistic("budworm", "probit", "thresholds"), 1e-8);
  // The bootstrap p-value takes at least 1000 simulations, whatever the
  // run's replications.
  EXPECT_EQ(test["replications"], 1000);
  EXPECT_EQ(joint["replications"], 200);
  EXPECT_EQ(d["method"]["shared"], Json::parse("[\"width\"]"));
}

TEST_F(JointRun, EachObserverOfATableIsModelledOnItsOwn) {
  // Observer "p" has the four conditions of the reference, "q" the two
  // budworm sets, the rows of the two interleaved.
  std::string table = "observer,condition,level,trials,positives\n";
  const char* four[] = {"joint_a", "joint_b", "joint_c", "joint_d"};
  for (int c = 0; c < 4; ++c) {
    table += table_row_lines("p", std::string(1, static_cast<char>('a' + c)), four[c]);
    if (c < 2) table += table_row_lines("q", c == 0 ? "male" : "female", c == 0 ? "budworm_male" : "budworm_female");
  }
  write_file(path("observers.csv"), table);
  const ProgramResult r =
      run({"--method", "ml", "--shared", "width", "--test-equal", "thresholds", "--threads", "3",
           "--json", "t.json", "--table", "observers.csv", "100"});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(schema_objections(path("t.json")), "");
  const Json d = Json::parse(read_file(path("t.json")));
  ASSERT_EQ(d["joint_models"].size(), 2u);
  const Json& p = d["joint_models"][0];
  const Json& q = d["joint_models"][1];
  EXPECT_EQ(p["observer"], "p");
  EXPECT_EQ(p["conditions"].size(), 4u);
  EXPECT_EQ(q["observer"], "q");
  EXPECT_NEAR(p["tests"][0]["statistic"].get<double>(), r_statistic("four", "probit", "thresholds"), 1e-8);
  EXPECT_EQ(p["tests"][0]["df"], 3);
  EXPECT_NEAR(q["tests"][0]["statistic"].get<double>(), r_statistic("budworm", "probit", "thresholds"), 1e-8);
  EXPECT_NE(r.output.find("\nTEST THAT THE CONDITIONS OF OBSERVER p DIFFER IN THRESHOLDS\n"),
            std::string::npos);
}

TEST_F(JointRun, ConditionsWithTheSameDataShareTheirOwnFitAndDoNotDiffer) {
  // Contrasts above 0 for the Weibull function, fitted to their logarithms.
  write_file(path("contrasts.txt"),
             "6 0.75\n0.5 40 21\n1 40 24\n2 40 29\n4 40 35\n8 40 39\n16 40 40\n");
  for (const char* sigmoid : {"probit", "weibull"}) {
    SCOPED_TRACE(sigmoid);
    const ProgramResult r =
        run({"--method", "ml", "--sigmoid", sigmoid, "--afc", "2", "--shared", "width",
             "--test-equal", "thresholds", "--json", "same.json", "contrasts.txt",
             "contrasts.txt", "100"});
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(schema_objections(path("same.json")), "");
    const Json d = Json::parse(read_file(path("same.json")));
    const Json& own = d["data_sets"][0]["fit"];
    const Json& joint = d["joint_models"][0];
    for (const Json& e : joint["estimates"]) {
      const std::string parameter = e["parameter"];
      const double expected = own[parameter].get<double>();
      EXPECT_NEAR(e["estimate"].get<double>(), expected, 1e-7 * (1 + std::fabs(expected))) << parameter;
      EXPECT_EQ(e["shared"], parameter == "gradient");
      // The interval of each estimate holds it.
      EXPECT_LE(e["spread"]["ci95"][0].get<double>(), expected);
      EXPECT_GE(e["spread"]["ci95"][1].get<double>(), expected);
    }
    const Json& test = joint["tests"][0];
    EXPECT_LT(test["statistic"].get<double>(), 1e-8);
    EXPECT_GT(test["asymptotic_p_value"].get<double>(), 0.9999);
    EXPECT_EQ(test["bootstrap_p_value"], 1.0);
    // The equal model has one parameter fewer and so the lower AIC.
    EXPECT_LT(test["models"]["equal"]["aic"].get<double>(), test["models"]["separate"]["aic"].get<double>());
  }
}

TEST_F(JointRun, SharedFittedLapseWithTheWidthsTest) {
  const ProgramResult r =
      run({"--method", "ml", "--afc", "2", "--lapse", "fit", "--shared", "lapse", "--test-equal",
           "widths,thresholds", "--json", "lapse.json", example("2afc_observer_a.txt"),
           example("2afc_observer_b.txt"), "100"});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  EXPECT_EQ(schema_objections(path("lapse.json")), "");
  const Json d = Json::parse(read_file(path("lapse.json")));
  const Json& joint = d["joint_models"][0];
  ASSERT_GE(joint["estimates"].size(), 1u);
  const Json& lapse = joint["estimates"][0];
  EXPECT_EQ(lapse["parameter"], "lapse rate");
  EXPECT_EQ(lapse["shared"], true);
  EXPECT_GE(lapse["estimate"].get<double>(), 0.0);
  EXPECT_LE(lapse["estimate"].get<double>(), 0.06);
  // Each condition's own threshold and gradient, and the tests in the
  // order thresholds, widths.
  EXPECT_EQ(joint["estimates"].size(), 5u);
  ASSERT_EQ(joint["tests"].size(), 2u);
  EXPECT_EQ(joint["tests"][0]["equal"], "thresholds");
  EXPECT_EQ(joint["tests"][1]["equal"], "widths");
  for (const Json& t : joint["tests"]) {
    EXPECT_EQ(t["df"], 1);
    // Separate: two thresholds, two gradients and the lapse rate.
    EXPECT_EQ(t["models"]["separate"]["parameters"], 5);
    EXPECT_EQ(t["models"]["equal"]["parameters"], 4);
    const double p = t["bootstrap_p_value"].get<double>();
    EXPECT_GE(p, 1.0 / 1001);
    EXPECT_LE(p, 1.0);
  }
}

TEST_F(JointRun, AnObserverWithOneConditionIsNotModelled) {
  std::string table = "observer,condition,level,trials,positives\n";
  table += table_row_lines("p", "a", "joint_a") + table_row_lines("p", "b", "joint_b") +
           table_row_lines("q", "a", "joint_c");
  write_file(path("one.csv"), table);
  const ProgramResult r = run({"--method", "ml", "--test-equal", "thresholds", "--json",
                               "one.json", "--table", "one.csv", "100"});
  ASSERT_NE(r.exit_status, 1) << r.output << r.errors;
  const Json d = Json::parse(read_file(path("one.json")));
  ASSERT_EQ(d["joint_models"].size(), 2u);
  EXPECT_TRUE(d["joint_models"][1].contains("no_fit"));
  EXPECT_NE(r.errors.find("observer \"q\": fewer than two conditions have estimates"),
            std::string::npos)
      << r.errors;
  // Without --shared the test alone: no estimates of a joint model.
  EXPECT_EQ(d["joint_models"][0]["estimates"].size(), 0u);
  EXPECT_EQ(schema_objections(path("one.json")), "");
}

// P(-W <= D <= W) of the posterior of the threshold difference D, against
// D's own 95 % interval [L, U] with L > 0: P(L < D <= U) is 0.95, and the
// mass below -L and -U lies below 0, at most 1 - P(D > 0); so the
// probabilities within U and within L differ by 0.95 up to that mass,
// and the one within L is 0.025 less up to it.  It grows with W, and the
// heading and the report say W.
TEST_F(JointRun, RopeProbabilityAgreesWithTheDifferencesInterval) {
  auto run_rope = [&](const std::string& w) {
    const ProgramResult r = run({"--method", "bayes", "--afc", "2", "--rope", w, "--json",
                                 "rope.json", example("2afc_observer_a.txt"),
                                 example("2afc_observer_b.txt")});
    EXPECT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(schema_objections(path("rope.json")), "");
    return std::pair{r.output, Json::parse(read_file(path("rope.json")))};
  };
  const auto [report, first] = run_rope("0.05");
  EXPECT_NE(report.find("\nP(threshold difference within [-0.05, 0.05]) = "), std::string::npos);
  EXPECT_NE(report.find("threshold differences within [-0.05, 0.05] (--rope)"), std::string::npos);
  EXPECT_EQ(first["method"]["rope"], 0.05);
  const Json& threshold = first["posterior"]["threshold"];
  const double lower = threshold["ci95"][0].get<double>(), upper = threshold["ci95"][1].get<double>();
  ASSERT_GT(lower, 0.0);
  const double below_zero = 1.0 - threshold["p_positive"].get<double>();
  auto inside = [&](double w) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", w);
    const Json d = run_rope(text).second;
    EXPECT_EQ(d["posterior"]["threshold"]["rope"]["half_width"], w);
    return d["posterior"]["threshold"]["rope"]["p_inside"].get<double>();
  };
  const double at_lower = inside(lower), at_upper = inside(upper);
  const double tolerance = 1e-9;  // the quantiles' accuracy in probability, and more
  EXPECT_GE(at_upper - at_lower, 0.95 - below_zero - tolerance);
  EXPECT_LE(at_upper - at_lower, 0.95 + below_zero + tolerance);
  EXPECT_GE(at_lower, 0.025 - below_zero - tolerance);
  EXPECT_LE(at_lower, 0.025 + tolerance);
  const double small = threshold["rope"]["p_inside"].get<double>();
  EXPECT_LE(small, at_lower);
  EXPECT_GE(small, 0.0);
}

// Observer p's conditions differ in threshold, observer q's are the same
// data twice: the factors of each against the brute force, on any number
// of threads, the report's lines and the document's fields.
TEST_F(JointRun, BayesFactorsOfEachObserverMatchTheBruteForce) {
  auto reference = [](const std::string& case_name, const std::string& test) -> double {
    for (const auto& row : read_csv(REFERENCE + "/bayes_equality_expected.csv"))
      if (row.at("case") == case_name && row.at("test") == test)
        return std::stod(row.at("log10_bayes_factor"));
    ADD_FAILURE() << "no reference row " << case_name << " " << test;
    return NAN;
  };
  std::string table = "observer,condition,level,trials,positives\n";
  table += table_row_lines("p", "a", "afc2_observer_a") + table_row_lines("p", "b", "afc2_observer_b") +
           table_row_lines("q", "a", "afc2_observer_a") + table_row_lines("q", "b", "afc2_observer_a");
  write_file(path("bf.csv"), table);
  std::vector<std::string> documents;
  std::string report;
  for (const char* threads : {"1", "3"}) {
    const std::string json = std::string("bf") + threads + ".json";
    const ProgramResult r =
        run({"--method", "bayes", "--afc", "2", "--lapse", "0", "--overdispersion", "off",
             "--criterion", "0.75", "--test-equal", "thresholds,widths", "--threads", threads,
             "--json", json, "--table", "bf.csv"});
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(schema_objections(path(json)), "");
    documents.push_back(read_file(path(json)));
    report = r.output;
  }
  EXPECT_EQ(documents[0], documents[1]);
  EXPECT_NE(report.find("tests:"), std::string::npos);
  EXPECT_NE(report.find("\nTEST THAT THE CONDITIONS OF OBSERVER q DIFFER IN THRESHOLDS\n"
                        "Bayes factor of equal thresholds against different: log10 BF "),
            std::string::npos)
      << report;
  const Json d = Json::parse(documents[0]);
  EXPECT_EQ(d["method"]["equality_tests"], Json::parse("[\"thresholds\", \"widths\"]"));
  ASSERT_EQ(d["joint_models"].size(), 2u);
  const char* cases[2] = {"a_b_fixed_lapse", "a_a_fixed_lapse"};
  for (int o = 0; o < 2; ++o) {
    const Json& joint = d["joint_models"][static_cast<std::size_t>(o)];
    SCOPED_TRACE(cases[o]);
    EXPECT_FALSE(joint.contains("log_likelihood"));
    ASSERT_EQ(joint["tests"].size(), 2u);
    for (const Json& t : joint["tests"]) {
      const std::string test = t["equal"].get<std::string>();
      const double bf = t["log10_bayes_factor"].get<double>();
      // As the unit test of the factors says: to 0.04 where the thresholds
      // differ decisively, to 0.001 elsewhere.
      EXPECT_NEAR(bf, reference(cases[o], test), o == 0 && test == "thresholds" ? 0.05 : 0.005);
      EXPECT_NEAR(t["probability_equal"].get<double>(), 1.0 / (1.0 + std::pow(10.0, -bf)), 1e-9);
    }
  }
  // The same data twice favour equal thresholds; p's differ.
  EXPECT_GT(d["joint_models"][1]["tests"][0]["probability_equal"].get<double>(), 0.5);
  EXPECT_LT(d["joint_models"][0]["tests"][0]["probability_equal"].get<double>(), 0.05);
}

// The shared gradient and each threshold of two 2AFC conditions (a fixed
// lapse rate, the binomial law), and of a condition with its copy, against
// the brute force: each median and 95 % bound to 1 % of its interval's
// width; the same document on any number of threads.
TEST_F(JointRun, BayesSharedWidthMatchesTheBruteForce) {
  const auto rows = read_csv(REFERENCE + "/bayes_shared_expected.csv");
  const std::pair<const char*, const char*> cases[] = {{"a_b_fixed_lapse", "afc2_observer_b"},
                                                      {"a_a_fixed_lapse", "afc2_observer_a"}};
  for (const auto& [name, second] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::string> documents;
    for (const char* threads : {"1", "3"}) {
      const std::string json = std::string("shared") + threads + ".json";
      const ProgramResult r =
          run({"--method", "bayes", "--afc", "2", "--lapse", "0", "--overdispersion", "off",
               "--shared", "width", "--threads", threads, "--json", json,
               data_file("afc2_observer_a"), data_file(second)});
      ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
      EXPECT_NE(r.output.find("Shared by every condition (one value for all): width\n"
                              "The joint posterior: each estimate its median"),
                std::string::npos)
          << r.output;
      EXPECT_EQ(schema_objections(path(json)), "");
      documents.push_back(read_file(path(json)));
    }
    EXPECT_EQ(documents[0], documents[1]);
    const Json joint = Json::parse(documents[0])["joint_models"][0];
    EXPECT_EQ(joint["shared"], Json::parse("[\"width\"]"));
    ASSERT_EQ(joint["estimates"].size(), 3u);
    const char* quantities[3] = {"gradient", "threshold 1", "threshold 2"};
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(quantities[k]);
      const Json& e = joint["estimates"][k];
      EXPECT_EQ(e["shared"], k == 0);
      EXPECT_EQ(e["parameter"], k == 0 ? "gradient" : "threshold");
      int found = 0;
      for (const auto& row : rows) {
        if (row.at("case") != name || row.at("quantity") != quantities[k]) continue;
        ++found;
        const double lower = std::stod(row.at("lower95")), upper = std::stod(row.at("upper95"));
        const double tolerance = 0.01 * (upper - lower);
        EXPECT_NEAR(e["estimate"].get<double>(), std::stod(row.at("median")), tolerance);
        EXPECT_NEAR(e["spread"]["ci95"][0].get<double>(), lower, tolerance);
        EXPECT_NEAR(e["spread"]["ci95"][1].get<double>(), upper, tolerance);
      }
      EXPECT_EQ(found, 1);
    }
  }
}

}  // namespace
