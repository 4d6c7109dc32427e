// The maximum-likelihood method through the program: its report against
// reference values from R, its results document, its bootstrap for any
// number of threads, its messages, and the classic method left as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "reference_data.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

// A row of reference/ml_expected.csv (written by reference/ml_reference.R).
std::map<std::string, double> reference(const std::string& case_name) {
  std::ifstream in(std::string(TARNWICK_REFERENCE_DIR) + "/ml_expected.csv");
  std::string header, line;
  std::getline(in, header);
  std::vector<std::string> names;
  std::stringstream h(header);
  for (std::string name; std::getline(h, name, ',');) names.push_back(name);
  while (std::getline(in, line)) {
    if (line.rfind(case_name + ",", 0) != 0) continue;
    std::map<std::string, double> row;
    std::stringstream l(line);
    std::string field;
    for (std::size_t k = 0; k < names.size() && std::getline(l, field, ','); ++k)
      row[names[k]] = std::strtod(field.c_str(), nullptr);
    return row;
  }
  ADD_FAILURE() << "no reference " << case_name;
  return {};
}

std::string reference_data(const std::string& name) {
  return std::string(TARNWICK_REFERENCE_DIR) + "/data/" + name;
}

// The value of a report line "<label>%9.4f" of data set k (1 or 2).
double printed(const std::string& report, int k, const std::string& label) {
  const std::string heading = "FIT FOR DATA SET " + std::to_string(k) + "\n";
  std::size_t at = report.find(heading);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no block for data set " << k;
    return NAN;
  }
  at = report.find("\n" + label, at);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line " << label;
    return NAN;
  }
  return std::strtod(report.c_str() + at + 1 + label.size(), nullptr);
}

std::string format4(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%9.4f", x);
  return text;
}

class MlMethod : public ProgramTest {};

// The 2AFC example: thresholds at the 75 % points of its data, as R's glm
// with psyphy's 2AFC link finds them, printed to the digit.
TEST_F(MlMethod, TwoAlternativeExampleGivesThePsyphyThresholds) {
  const ProgramResult r = run({"--method", "ml", "--afc", "2", example("2afc_observer_a.txt"),
                               example("2afc_observer_b.txt"), "200"});
  ASSERT_EQ(r.exit_status, 0) << r.output;
  const char* cases[2] = {"afc2_observer_a probit", "afc2_observer_b probit"};
  for (int k = 1; k <= 2; ++k) {
    const std::map<std::string, double> want = reference(cases[k - 1]);
    EXPECT_EQ(format4(printed(r.output, k, "threshold:  ")), format4(want.at("threshold")));
    EXPECT_EQ(format4(printed(r.output, k, "gradient:   ")), format4(want.at("slope")));
  }
  EXPECT_NE(r.output.find("  guess rate g:  0.5\n"), std::string::npos);
  EXPECT_NE(r.output.find("For a criterion performance level of 75%:"), std::string::npos);
}

// The data on which the classic iteration oscillates and cautions: the
// maximum-likelihood method gives the threshold of R's glm, 1.1759.
TEST_F(MlMethod, FitsWhereTheClassicIterationFails) {
  const std::string data = reference_data("classic_failure.txt");
  const ProgramResult classic = run({data, data, "10"});
  EXPECT_NE(classic.output.find("CAUTION: probit fit inadequate!"), std::string::npos);
  EXPECT_EQ(format4(printed(classic.output, 1, "threshold:  ")), format4(1.8212));
  const ProgramResult ml = run({"--method", "ml", data, data, "10"});
  ASSERT_EQ(ml.exit_status, 0) << ml.output;
  // The iteration settles; the data's lack of fit (p = 0.007) is what the
  // method cautions on.
  EXPECT_EQ(ml.output.find("CAUTION: probit fit inadequate"), std::string::npos);
  EXPECT_NE(ml.output.find("the lack of fit is significant (p = 0.0072)"), std::string::npos);
  const double want = reference("classic_failure probit").at("threshold");
  EXPECT_EQ(format4(printed(ml.output, 1, "threshold:  ")), format4(want));
  EXPECT_EQ(format4(want), format4(1.1759));
}

// Each replicate draws from its own stream: every byte of the report, the
// plot files and the document is the same for any number of threads.
TEST_F(MlMethod, SameResultsForAnyNumberOfThreads) {
  const std::vector<std::vector<std::string>> models = {
      {"--method", "ml"},
      {"--method", "ml", "--sigmoid", "logit", "--afc", "2"},
      {"--method", "ml", "--guess", "0.5", "--lapse", "fit"},
      {"--method", "ml", "--afc", "2", "--lapse", "0.02", "--seed", "7"},
      {"--method", "ml", "--afc", "2", "--overdispersion", "on", "--bias-reduction"},
      {"--method", "ml", "--guess", "0.5", "--lapse", "fit", "--overdispersion", "on"},
  };
  for (const auto& model : models) {
    std::string trace;
    for (const std::string& m : model) trace += m + " ";
    SCOPED_TRACE(trace);
    std::string first_report, first_document;
    for (const char* threads : {"1", "2", "7"}) {
      std::vector<std::string> arguments = model;
      for (const std::string& a :
           {std::string("--threads"), std::string(threads), std::string("--json"),
            std::string("out.json"), example("2afc_observer_a.txt"),
            example("2afc_observer_b.txt"), std::string("300")})
        arguments.push_back(a);
      const ProgramResult r = run(arguments);
      ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
      const std::string document = read_file(path("out.json"));
      if (first_report.empty()) {
        first_report = r.output;
        first_document = document;
        continue;
      }
      EXPECT_EQ(r.output, first_report) << threads << " threads";
      EXPECT_EQ(document, first_document) << threads << " threads";
    }
  }
}

// The document of the method: its settings, the fitted lapse rate, the
// deviance with both p-values, the iterations, and the count of replicates
// without an estimate, which together with the replicates make up the count.
TEST_F(MlMethod, DocumentCarriesTheMethodAndItsGoodnessOfFit) {
  const ProgramResult r =
      run({"--method", "ml", "--sigmoid", "logit", "--afc", "2", "--lapse", "fit", "--json", "-",
           reference_data("afc2_lapse.txt"), example("2afc_observer_b.txt"), "400"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  write_file(path("doc.json"), r.output);
  const std::string validate = std::string("/usr/bin/python3 ") + TARNWICK_SOURCE +
                               "/tests/validate_documents.py " + TARNWICK_SOURCE +
                               "/doc/tarnwick-results.schema.json " + path("doc.json");
  const int status = std::system(validate.c_str());
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 77));
  const Json d = Json::parse(r.output);
  EXPECT_EQ(d["method"]["name"], "ml");
  EXPECT_EQ(d["method"]["sigmoid"], "logit");
  EXPECT_EQ(d["method"]["guess"], 0.5);
  EXPECT_EQ(d["method"]["lapse"]["fitted"], true);
  const std::map<std::string, double> want = reference("afc2_lapse logit fitted lapse");
  const Json& fit = d["data_sets"][0]["fit"];
  EXPECT_NEAR(fit["lapse"].get<double>(), want.at("lapse_estimate"), 1e-7);
  EXPECT_NEAR(fit["threshold"].get<double>(), want.at("threshold"),
              1e-7 * std::fabs(want.at("threshold")));
  EXPECT_NEAR(fit["deviance"].get<double>(), want.at("deviance"), 1e-6);
  EXPECT_GT(fit["iterations"].get<int>(), 0);
  const double p = fit["bootstrap_p_value"].get<double>();
  EXPECT_TRUE(p >= 0 && p <= 1) << p;
  const Json& b = d["bootstrap"];
  EXPECT_EQ(b["replicates"]["threshold"].size() + b["no_estimate"].get<std::size_t>(), 400u);
  // The report names the fitted lapse rate of each set.
  const ProgramResult text =
      run({"--method", "ml", "--sigmoid", "logit", "--afc", "2", "--lapse", "fit",
           reference_data("afc2_lapse.txt"), example("2afc_observer_b.txt"), "400"});
  EXPECT_EQ(format4(printed(text.output, 1, "lapse rate: ")), format4(fit["lapse"].get<double>()));
  EXPECT_NE(text.output.find("  lapse rate l:  fitted within [0, 0.06]\n"), std::string::npos);
}

// Data whose likelihood has no finite maximum, and a criterion the model
// cannot reach: a message that names the cause, status 1, no document.
TEST_F(MlMethod, RefusesDataWithoutAFiniteMaximumNamingTheCause) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> model;
    const char* cause;
  };
  const Case cases[] = {
      {"all responses positive", "3 0.75\n1 20 20\n2 20 20\n3 20 20\n", {},
       "every level has all its responses positive"},
      {"separation", "4 0.5\n1 20 0\n2 20 0\n3 20 20\n4 20 20\n", {}, "are separated"},
      {"at chance in 2AFC", "3 0.75\n1 20 8\n2 20 10\n3 20 9\n", {"--afc", "2"},
       "at or below the guess rate"},
      {"criterion below the guess rate", "4 0.4\n1 40 22\n2 40 27\n3 40 33\n4 40 38\n",
       {"--afc", "2"}, "is not strictly between the guess rate 0.5"},
      // All positive at both ends, almost none between: the best slope is 0
      // (the fuzzer found it reported with an infinite threshold).
      {"an even valley", "3 0.5\n1 10 10\n2 21464810 10750\n3 10 10\n", {},
       "the data show no trend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path("data.txt"), c.data);
    std::vector<std::string> arguments = {"--method", "ml", "--json", "out.json"};
    arguments.insert(arguments.end(), c.model.begin(), c.model.end());
    arguments.push_back("data.txt");
    arguments.push_back(example("2afc_observer_b.txt"));
    const ProgramResult r = run(arguments);
    EXPECT_EQ(r.exit_status, 1);
    const std::string message = "\nNo maximum-likelihood fit of data set 1: ";
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.cause), std::string::npos) << r.output;
    // On standard error the message follows the run's cautions (here the
    // two files' different criteria), if any.
    const std::size_t at = r.errors.find("tarnwick: data.txt: No maximum-likelihood fit of data set 1: ");
    ASSERT_NE(at, std::string::npos) << r.errors;
    EXPECT_EQ(not_cautions(r.errors.substr(0, at)), "") << r.errors;
    EXPECT_FALSE(std::filesystem::exists(path("out.json")));
  }
}

TEST_F(MlMethod, RefusesOptionValuesOutOfRange) {
  const std::string a = example("2afc_observer_a.txt"), b = example("2afc_observer_b.txt");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--method", "best"}, "Option --method: \"best\" is not a method: classic, ml or bayes!"},
      {{"--method", "ml", "--guess", "1"}, "Option --guess: \"1\" is not a guess rate"},
      {{"--method", "ml", "--guess", "-0.1"}, "Option --guess: \"-0.1\" is not a guess rate"},
      {{"--method", "ml", "--guess", "half"}, "Option --guess: \"half\" is not a guess rate"},
      {{"--method", "ml", "--guess", "nan"}, "Option --guess: \"nan\" is not a guess rate"},
      {{"--method", "ml", "--afc", "1"}, "Option --afc: \"1\" is not a whole number"},
      {{"--method", "ml", "--afc", "2.5"}, "Option --afc: \"2.5\" is not a whole number"},
      {{"--method", "ml", "--guess", "0.5", "--lapse", "0.5"},
       "The lapse rate 0.5 leaves no room above the guess rate 0.5"},
      {{"--method", "ml", "--guess", "0.95", "--lapse", "fit"},
       "A lapse rate fitted up to 0.06 leaves no room above the guess rate 0.95"},
      {{"--method", "ml", "--lapse", "-1"}, "Option --lapse: \"-1\" is not a lapse rate"},
      {{"--method", "ml", "--sigmoid", "weibul"}, "Option --sigmoid: \"weibul\" is not a sigmoid"},
      {{"--method", "ml", "--guess", "0.5", "--afc", "2"}, "Options --guess and --afc both"},
      {{"--threads", "0"}, "Option --threads: \"0\" is not a whole number of threads"},
      {{"--threads", "many"}, "Option --threads: \"many\" is not a whole number of threads"},
      {{"--seed", "-1"}, "Option --seed: \"-1\" is not a whole number from 0 to 2147483647"},
      {{"--seed", "1.5"}, "Option --seed: \"1.5\" is not a whole number from 0 to 2147483647"},
      // The model options belong to the maximum-likelihood method.
      {{"--guess", "0.5"}, "Option \"--guess\" belongs to the methods ml and bayes"},
      {{"--method", "classic", "--lapse", "fit"}, "Option \"--lapse\" belongs to"},
      {{"--afc", "2", "--method", "classic"}, "Option \"--afc\" belongs to"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back(a);
    arguments.push_back(b);
    std::string trace;
    for (const std::string& o : c.options) trace += o + " ";
    SCOPED_TRACE(trace);
    const ProgramResult r = run(arguments);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find("\n" + c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.errors.rfind("tarnwick: " + c.message, 0), 0u) << r.errors;
    EXPECT_EQ(r.output.find("Input data:"), std::string::npos) << "read the data anyway";
  }
  // An option's value is the next argument; at the end there is none.
  const ProgramResult r = run({a, b, "--seed"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("\nOption \"--seed\" needs a value!\n"), std::string::npos);
}

// The classic method keeps its seed unless one is given, and --method
// classic is the default; the maximum-likelihood method runs more than
// 5000 replications.
TEST_F(MlMethod, SeedsAndReplicationLimits) {
  const std::string a = example("baseline.txt"), b = example("adapted.txt");
  const ProgramResult plain = run({a, b, "50"});
  EXPECT_EQ(run({"--method", "classic", a, b, "50"}).output, plain.output);
  EXPECT_EQ(run({"--seed", "19961996", a, b, "50"}).output, plain.output);
  const ProgramResult seeded = run({"--seed", "1", a, b, "50"});
  EXPECT_EQ(seeded.exit_status, 0);
  EXPECT_NE(seeded.output, plain.output);
  // Only the bootstrap moves.
  const std::size_t summary = plain.output.find("BOOTSTRAP ESTIMATES");
  EXPECT_EQ(seeded.output.substr(0, summary), plain.output.substr(0, summary));

  const ProgramResult many = run({"--method", "ml", a, b, "6000"});
  EXPECT_EQ(many.exit_status, 0) << many.output;
  EXPECT_NE(many.output.find("(based on 6000 bootstrap replications"), std::string::npos);
  const ProgramResult too_many = run({"--method", "ml", a, b, "1000001"});
  EXPECT_EQ(too_many.exit_status, 1);
  EXPECT_NE(too_many.output.find(
                "\nNumber of bootstrap replications > 1000000, the most that --method ml runs!\n"),
            std::string::npos);
}
// Counts of 2^31 trials: the deviance, a sum of terms of either sign, is
// never reported below 0 (the fuzzer found it rounded to -7e-9), so the
// document keeps to its schema.
// Counts of the order of the int range; the fuzzer's file has one trial
// count just beyond it, which is refused, and the same file with that count
// at the bound is the one that was fitted before such counts were refused.
TEST_F(MlMethod, DevianceOfHugeCountsIsNotNegative) {
  const std::string beyond = fixture("fuzz/data_file/ml_deviance_below_zero");
  const ProgramResult refused = run({"--method", "ml", beyond, beyond, "5"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.errors.find("has a count of trials or positive responses outside"),
            std::string::npos)
      << refused.errors;
  const std::string data = fixture("cli/ml_huge_counts.txt");
  const ProgramResult r = run({"--method", "ml", "--json", "-", data, data, "5"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  const Json d = Json::parse(r.output);
  for (const Json& set : d["data_sets"]) EXPECT_GE(set["fit"]["deviance"].get<double>(), 0.0);
}
}  // namespace

// The Weibull function by maximum likelihood is the Gumbel form on the
// levels' logarithms: the same fit as --sigmoid gumbel of a file of those
// logarithms, its threshold given back as a level; levels at or below 0
// are refused.
TEST_F(MlMethod, WeibullIsTheGumbelFormOnTheLogarithmOfTheLevel) {
  const double levels[] = {0.5, 1, 2, 4, 8, 16};
  const int positives[] = {21, 24, 29, 35, 39, 40};
  std::string plain = "6 0.75\n", logged = "6 0.75\n";
  for (int i = 0; i < 6; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%g 40 %d\n", levels[i], positives[i]);
    plain += line;
    // The logarithm of the level in double precision, written so that it
    // reads back as the same double.
    std::snprintf(line, sizeof line, "%.17g 40 %d\n", std::log(levels[i]), positives[i]);
    logged += line;
  }
  write_file(path("plain.txt"), plain);
  write_file(path("logged.txt"), logged);
  const ProgramResult w = run({"--method", "ml", "--afc", "2", "--sigmoid", "weibull", "--json",
                               "w.json", "plain.txt", "plain.txt", "50"});
  const ProgramResult g = run({"--method", "ml", "--afc", "2", "--sigmoid", "gumbel", "--json",
                               "g.json", "logged.txt", "logged.txt", "50"});
  ASSERT_EQ(w.exit_status, 0) << w.output << w.errors;
  ASSERT_EQ(g.exit_status, 0) << g.output << g.errors;
  const nlohmann::json dw = nlohmann::json::parse(read_file(path("w.json")));
  const nlohmann::json dg = nlohmann::json::parse(read_file(path("g.json")));
  EXPECT_EQ(dw["method"]["sigmoid"], "weibull");
  const auto& fw = dw["data_sets"][0]["fit"];
  const auto& fg = dg["data_sets"][0]["fit"];
  EXPECT_EQ(fw["gradient"], fg["gradient"]);
  EXPECT_EQ(fw["lapse"], fg["lapse"]);
  EXPECT_DOUBLE_EQ(fw["threshold"].get<double>(), std::exp(fg["threshold"].get<double>()));
  write_file(path("zero.txt"), "3 0.75\n0 40 21\n1 40 30\n2 40 38\n");
  const ProgramResult z =
      run({"--method", "ml", "--afc", "2", "--sigmoid", "weibull", "zero.txt", "plain.txt", "50"});
  EXPECT_EQ(z.exit_status, 1);
  EXPECT_NE(z.output.find("is not above 0"), std::string::npos) << z.output;
}

namespace {
// A document's array of numbers.
std::vector<double> numbers(const Json& array) {
  std::vector<double> values;
  for (const Json& v : array) values.push_back(v.get<double>());
  return values;
}
}  // namespace

// --overdispersion on: the replicates are those of the binomial bootstrap,
// each moved from the estimate by one factor for both sets and every
// quantity, whose square times the chi-squared variate of the replicate is
// the run's Pearson statistic; the factor's law is that of X^2 / W with W
// chi-squared on the run's degrees of freedom.  The lack-of-fit caution
// names the option, and is not given with it.
TEST_F(MlMethod, OverdispersionMovesEachReplicateByOneFactorOfTheRun) {
  const std::vector<std::string> data = {fixture("cautions/overdispersed_a.txt"),
                                         fixture("cautions/overdispersed_b.txt"), "4000"};
  auto document = [&](std::vector<std::string> options) {
    options.insert(options.begin(), {"--method", "ml", "--threads", "3", "--json", "-"});
    options.insert(options.end(), data.begin(), data.end());
    const ProgramResult r = run(options);
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    return Json::parse(r.output);
  };
  const Json binomial = document({});
  const Json moved = document({"--overdispersion", "on"});
  EXPECT_FALSE(binomial["method"].contains("overdispersion"));
  EXPECT_EQ(moved["method"]["overdispersion"], true);
  const Json& pooled = moved["data_sets"][0]["fit"]["bootstrap_dispersion"];
  EXPECT_EQ(pooled, moved["data_sets"][1]["fit"]["bootstrap_dispersion"]);
  double pearson = 0, df = 0;
  for (const Json& set : moved["data_sets"]) {
    const Json& own = set["fit"]["dispersion"];
    ASSERT_EQ(own["estimated"], true);
    EXPECT_EQ(own["levels"], 7);
    // Every level read: the degrees of freedom are the fit's.
    EXPECT_NEAR(own["df"].get<double>(), set["fit"]["df"].get<double>(), 1e-12);
    EXPECT_NEAR(own["phi"].get<double>(),
                own["pearson_chi_squared"].get<double>() / own["df"].get<double>(), 1e-15);
    EXPECT_GT(own["phi"].get<double>(), 3.0);
    pearson += own["pearson_chi_squared"].get<double>();
    df += own["df"].get<double>();
  }
  EXPECT_DOUBLE_EQ(pooled["pearson_chi_squared"].get<double>(), pearson);
  EXPECT_DOUBLE_EQ(pooled["df"].get<double>(), df);

  // The estimates are those of the fit; the replicates of each difference
  // are the binomial ones moved from the estimates' difference.
  const Json& b0 = binomial["bootstrap"];
  const Json& b1 = moved["bootstrap"];
  EXPECT_EQ(b0["no_estimate"], b1["no_estimate"]);
  const auto t0 = numbers(b0["replicates"]["threshold"]);
  const auto t1 = numbers(b1["replicates"]["threshold"]);
  const auto g0 = numbers(b0["replicates"]["gradient"]), g1 = numbers(b1["replicates"]["gradient"]);
  ASSERT_EQ(t0.size(), 4000u);
  ASSERT_EQ(t1.size(), t0.size());
  auto difference = [&](const char* quantity) {
    return moved["data_sets"][1]["fit"][quantity].get<double>() -
           moved["data_sets"][0]["fit"][quantity].get<double>();
  };
  const double dt = difference("threshold"), dg = difference("gradient");
  double sum = 0;
  for (std::size_t r = 0; r < t0.size(); ++r) {
    const double factor = (t1[r] - dt) / (t0[r] - dt);
    ASSERT_GT(factor, 0) << r;
    EXPECT_NEAR((g1[r] - dg) / (g0[r] - dg), factor, 1e-7 * factor) << r;
    sum += pearson / (factor * factor);
  }
  // The mean of W = X^2 / factor^2 is df (its standard error here 0.07).
  EXPECT_NEAR(sum / static_cast<double>(t0.size()), df, 0.3);
  // Wider by about sqrt(phi) = 2.
  const double ratio = b1["threshold"]["sd"].get<double>() / b0["threshold"]["sd"].get<double>();
  EXPECT_GT(ratio, 1.6);
  EXPECT_LT(ratio, 2.8);

  const ProgramResult plain = run({"--method", "ml", data[0], data[1], "200"});
  EXPECT_NE(plain.output.find("check the data for a mistyped count, or give --overdispersion on"),
            std::string::npos)
      << plain.output;
  const ProgramResult on =
      run({"--method", "ml", "--overdispersion", "on", data[0], data[1], "200"});
  EXPECT_EQ(on.output.find("the lack of fit is significant"), std::string::npos) << on.output;
  EXPECT_NE(on.output.find("\ndispersion:    4.4150\n"), std::string::npos) << on.output;
}

// --bias-reduction: the data set separated by a step, which the maximum of
// the likelihood refuses in words that name the option, has the
// median-bias-reduced estimates of reference/ml_bias_reduction.csv, and
// every replicate of its bootstrap an estimate.
TEST_F(MlMethod, BiasReductionAnswersSeparatedData) {
  const std::string separated = reference_data("br_afc2_separated.txt");
  const std::string ordinary = reference_data("br_afc2_ordinary.txt");
  const ProgramResult refused = run({"--method", "ml", "--afc", "2", separated, ordinary, "100"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.errors.find("(--bias-reduction gives finite estimates, and so does --method "
                                "bayes)!"),
            std::string::npos)
      << refused.errors;
  const ProgramResult r = run({"--method", "ml", "--afc", "2", "--bias-reduction", "--json", "-",
                               separated, ordinary, "500"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  const Json d = Json::parse(r.output);
  EXPECT_EQ(d["method"]["bias_reduction"], "median");
  auto expected = [](const std::string& name) {
    for (auto& row : read_csv(std::string(TARNWICK_REFERENCE_DIR) + "/ml_bias_reduction.csv"))
      if (row["case"] == name)
        return std::pair{std::stod(row["intercept"]), std::stod(row["slope"])};
    ADD_FAILURE() << "no case " << name;
    return std::pair<double, double>{NAN, NAN};
  };
  const auto [a, b] = expected("br_afc2_separated probit AS_median");
  const Json& fit = d["data_sets"][0]["fit"];
  EXPECT_NEAR(fit["slope"].get<double>(), b, 1e-8 * b);
  // P = 0.75 at z = 0 in 2AFC.
  EXPECT_NEAR(fit["threshold"].get<double>(), -a / b, 1e-8);
  EXPECT_EQ(d["bootstrap"]["no_estimate"], 0);
}
