// Intervals at the levels of the user's choice: the BCa intervals of the
// maximum-likelihood bootstrap against reference/bca_reference.R (R's glm
// for the estimates and the jackknife, on the run's own replicates), the
// BCa functions at their edges, and the chosen intervals through the
// program (the 95 % and 90 % levels as the report's own columns, nothing
// new without the options, the refusals that need the replication count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bootstrap/bca.h"
#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;
using tarnwick::bca_acceleration;
using tarnwick::bca_bias;
using tarnwick::bca_fractions;
using tarnwick::bca_interval;

// The rows of a CSV file of the reference directory, each as its columns'
// texts by name.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& name) {
  std::ifstream in(std::string(TARNWICK_REFERENCE_DIR) + "/" + name);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream header(line);
  for (std::string field; std::getline(header, field, ',');) names.push_back(field);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    std::map<std::string, std::string> row;
    std::stringstream fields(line);
    std::string field;
    for (std::size_t k = 0; k < names.size() && std::getline(fields, field, ','); ++k)
      row[names[k]] = field;
    rows.push_back(std::move(row));
  }
  EXPECT_FALSE(rows.empty()) << "no rows in " << name;
  return rows;
}

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  return std::strtod(row.at(column).c_str(), nullptr);
}

// The interval of kind at level among a spread's chosen intervals.
Json interval_at(const Json& spread, const std::string& kind, double level) {
  for (const Json& i : spread.at("intervals"))
    if (i.at("kind") == kind && std::fabs(i.at("level").get<double>() - level) < 1e-12)
      return i.at("bounds");
  ADD_FAILURE() << "no " << kind << " interval at " << level;
  return Json();
}

class ChosenIntervals : public ProgramTest {
 protected:
  // The run whose replicates reference/bca_replicates.csv holds.
  Json reference_run() {
    const ProgramResult r =
        run({"--method", "ml", "--sigmoid", "logit", "--interval", "bca", "--ci",
             "0.68,0.95,0.99", "--json", path("run.json"), example("baseline.txt"),
             example("adapted.txt"), "500", "--threads", "3"});
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(schema_objections(path("run.json")), "");
    return Json::parse(read_file(path("run.json")));
  }
};

// The document's replicates are those that R read, and its BCa bounds,
// formed from its own estimates and jackknife, are R's from glm's: exact,
// since both read the same sorted replicate at the same adjusted fraction.
// The jackknife's acceleration and the fractions agree closely, and boot's
// interpolated bounds lie between the replicates next to them.
TEST_F(ChosenIntervals, BcaIntervalsAgreeWithRsOnTheSameReplicates) {
  const Json d = reference_run();
  const Json* quantities[3] = {&d.at("data_sets")[0], &d.at("data_sets")[1], &d.at("bootstrap")};
  const std::map<std::string, int> source{{"set1", 0}, {"set2", 1}, {"difference", 2}};
  const auto replicates = csv_rows("bca_replicates.csv");
  for (const auto& [who, k] : source)
    for (const std::string quantity : {"threshold", "gradient"}) {
      const Json& values = quantities[k]->at("replicates").at(quantity);
      ASSERT_EQ(values.size(), replicates.size());
      for (std::size_t r = 0; r < replicates.size(); ++r)
        ASSERT_DOUBLE_EQ(values[r].get<double>(), number(replicates[r], who + "_" + quantity))
            << who << " " << quantity << " replicate " << r;
    }
  for (const auto& row : csv_rows("bca_expected.csv")) {
    const std::string name = row.at("case");
    const std::string who = name.substr(0, name.find('_'));
    const std::string quantity = name.substr(name.find('_') + 1);
    const double level = number(row, "level");
    SCOPED_TRACE(name + " at " + row.at("level"));
    const int k = source.at(who);
    const Json& spread = k < 2 ? quantities[k]->at("spread").at(quantity)
                               : quantities[k]->at(quantity);
    const Json bounds = interval_at(spread, "bca", level);
    EXPECT_DOUBLE_EQ(bounds[0].get<double>(), number(row, "lower"));
    EXPECT_DOUBLE_EQ(bounds[1].get<double>(), number(row, "upper"));
    // The functions themselves, on the replicates and the jackknife the
    // document gives (of a difference: a level of either set left out).
    std::vector<double> values;
    for (const auto& r : replicates) values.push_back(number(r, name));
    std::vector<double> jackknife;
    if (k < 2) {
      for (const Json& t : quantities[k]->at("fit").at("jackknife").at(quantity))
        jackknife.push_back(t.get<double>());
    } else {
      const Json& f1 = d.at("data_sets")[0].at("fit");
      const Json& f2 = d.at("data_sets")[1].at("fit");
      for (const Json& t : f1.at("jackknife").at(quantity))
        jackknife.push_back(f2.at(quantity).get<double>() - t.get<double>());
      for (const Json& t : f2.at("jackknife").at(quantity))
        jackknife.push_back(t.get<double>() - f1.at(quantity).get<double>());
    }
    const double estimate = k < 2 ? quantities[k]->at("fit").at(quantity).get<double>()
                                  : d.at("data_sets")[1].at("fit").at(quantity).get<double>() -
                                        d.at("data_sets")[0].at("fit").at(quantity).get<double>();
    EXPECT_NEAR(estimate, number(row, "estimate"), 1e-8 * std::fabs(number(row, "estimate")));
    const double bias = bca_bias(values, estimate);
    const double acceleration = bca_acceleration(jackknife);
    EXPECT_NEAR(bias, number(row, "bias"), 1e-12);
    EXPECT_NEAR(acceleration, number(row, "acceleration"),
                1e-6 * std::fabs(number(row, "acceleration")));
    const auto fractions = bca_fractions(bias, acceleration, level);
    EXPECT_NEAR(fractions.lower, number(row, "lower_fraction"), 1e-8);
    EXPECT_NEAR(fractions.upper, number(row, "upper_fraction"), 1e-8);
    // boot interpolates between the order statistics next to (n + 1) f
    // (the extreme ones at the ends), the program takes the one at n f: boot's
    // bound lies between the neighbours of the program's: the next values
    // below and above it, past the replicates equal to it (data sets of the
    // same sufficient statistics, sum y and sum x y of the logistic fit,
    // give the same estimate, so that equal replicates are common).
    std::sort(values.begin(), values.end());
    const std::pair<double, double> ends[2] = {
        {bounds[0].get<double>(), number(row, "boot_lower")},
        {bounds[1].get<double>(), number(row, "boot_upper")}};
    for (const auto& [bound, boot] : ends) {
      const auto first = std::lower_bound(values.begin(), values.end(), bound);
      const auto past = std::upper_bound(values.begin(), values.end(), bound);
      ASSERT_NE(first, values.end());
      const double below = first == values.begin() ? *first : *(first - 1);
      const double above = past == values.end() ? values.back() : *past;
      const double slack = 1e-12 * std::fabs(boot);
      EXPECT_GE(boot, below - slack);
      EXPECT_LE(boot, above + slack);
    }
  }
}

// The functions at their edges: no bias and no acceleration give the
// percentile interval; replicates all on one side, an adjustment that
// breaks down, or a jackknife of one value give no bounds; equal jackknife
// values give no acceleration; a replicate equal to the estimate counts as
// half, and one within the fit's accuracy of it as equal.
TEST(BcaFunctions, EdgesOfTheAdjustment) {
  std::vector<double> sorted;
  for (int r = 0; r < 999; ++r) sorted.push_back(r * 0.5);
  const auto plain = bca_interval(sorted, 0.0, 0.0, 0.8);
  EXPECT_EQ(plain.lower, sorted[99]);   // floor(0.1 * 999)
  EXPECT_EQ(plain.upper, sorted[899]);  // floor(0.9 * 999)
  // A positive acceleration moves both bounds up, a positive bias too.
  const auto accelerated = bca_interval(sorted, 0.0, 0.1, 0.8);
  EXPECT_GT(accelerated.lower, plain.lower);
  EXPECT_GT(accelerated.upper, plain.upper);
  const auto biased = bca_interval(sorted, 0.2, 0.0, 0.8);
  EXPECT_GT(biased.lower, plain.lower);
  EXPECT_GT(biased.upper, plain.upper);

  EXPECT_TRUE(std::isinf(bca_bias(sorted, -1.0)));
  EXPECT_TRUE(std::isinf(bca_bias(sorted, 1000.0)));
  EXPECT_TRUE(std::isnan(bca_interval(sorted, bca_bias(sorted, -1.0), 0.0, 0.8).lower));
  // 1 - a (z0 + z) <= 0 at the upper bound: z = 1.28, a = 1.
  EXPECT_TRUE(std::isnan(bca_interval(sorted, 0.0, 1.0, 0.8).upper));
  EXPECT_TRUE(std::isnan(bca_acceleration(std::vector<double>{1.0})));
  EXPECT_TRUE(std::isnan(bca_acceleration(std::vector<double>{1.0, NAN, 2.0})));
  EXPECT_EQ(bca_acceleration(std::vector<double>{2.0, 2.0, 2.0}), 0.0);
  // Skewed jackknife values: one far below the rest gives a positive
  // acceleration (Efron and Tibshirani's sign: sum (mean - t)^3).
  EXPECT_GT(bca_acceleration(std::vector<double>{0.0, 1.0, 1.0, 1.0}), 0.0);

  const std::vector<double> three{1.0, 2.0, 3.0};
  EXPECT_DOUBLE_EQ(bca_bias(three, 2.0), 0.0);  // 1.5 of 3 below
  EXPECT_DOUBLE_EQ(bca_bias(three, 2.0 + 1e-12), 0.0);
  EXPECT_GT(bca_bias(three, 2.0 + 1e-6), 0.0);
  EXPECT_EQ(tarnwick::bca_fewest_replicates(0.95), 80);
  EXPECT_EQ(tarnwick::bca_fewest_replicates(0.99), 400);
}

// Through the program: the 95 % and 90 % levels asked for are the report's
// own columns for the sets and the differences, both with and without BCa;
// each chosen interval is in the document with its level and kind, inside
// the interval of a higher level; and without the options the report has
// no lines of them and the document no fields.
TEST_F(ChosenIntervals, ChosenLevelsThroughTheProgram) {
  const std::vector<std::string> data{example("baseline.txt"), example("adapted.txt"), "400"};
  for (const std::string kind : {"percentile", "bca"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> arguments{"--method", "ml",  "--interval", kind, "--ci",
                                       "0.5,0.9,0.95", "--json", "-"};
    arguments.insert(arguments.end(), data.begin(), data.end());
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const Json d = Json::parse(r.output);
    std::vector<const Json*> spreads;
    for (const std::string q : {"threshold", "gradient", "inverse_gradient"}) {
      spreads.push_back(&d.at("bootstrap").at(q));
      spreads.push_back(&d.at("data_sets")[0].at("spread").at(q));
      spreads.push_back(&d.at("data_sets")[1].at("spread").at(q));
    }
    for (const Json* s : spreads) {
      EXPECT_EQ(interval_at(*s, "percentile", 0.95), s->at("ci95"));
      EXPECT_EQ(interval_at(*s, "percentile", 0.9), s->at("ci90"));
      EXPECT_EQ(s->at("intervals").size(), kind == "bca" ? 6u : 3u);
      for (const std::string& k : {std::string("percentile"), std::string(kind)}) {
        const Json narrow = interval_at(*s, k, 0.5), wide = interval_at(*s, k, 0.95);
        EXPECT_LE(wide[0].get<double>(), narrow[0].get<double>());
        EXPECT_GE(wide[1].get<double>(), narrow[1].get<double>());
        EXPECT_LT(narrow[0].get<double>(), narrow[1].get<double>());
      }
    }
    EXPECT_EQ(d.at("method").at("intervals").at("levels"), Json::parse("[0.5, 0.9, 0.95]"));
  }
  std::vector<std::string> plain{"--method", "ml", "--json", path("plain.json")};
  plain.insert(plain.end(), data.begin(), data.end());
  const ProgramResult r = run(plain);
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_EQ(r.output.find("LEVELS ASKED FOR"), std::string::npos);
  EXPECT_EQ(read_file(path("plain.json")).find("\"intervals\""), std::string::npos);
}

// The Bayesian posterior: the central intervals at 0.95 and 0.9 are its
// credible intervals to the bit, of the sets and of the differences; each
// highest-density interval is no wider than the central one of its level
// and overlaps it by most of its width; the mean is given; and
// the heading names the kinds.
TEST_F(ChosenIntervals, PosteriorCentralAndHighestDensityIntervals) {
  const ProgramResult r =
      run({"--method", "bayes", "--interval", "hdi", "--ci", "0.5,0.9,0.95", "--json",
           path("bayes.json"), example("baseline.txt"), example("adapted.txt")});
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_EQ(schema_objections(path("bayes.json")), "");
  const Json d = Json::parse(read_file(path("bayes.json")));
  std::vector<const Json*> spreads;
  for (const std::string q : {"threshold", "gradient", "inverse_gradient"}) {
    spreads.push_back(&d.at("posterior").at(q));
    spreads.push_back(&d.at("data_sets")[0].at("spread").at(q));
    spreads.push_back(&d.at("data_sets")[1].at("spread").at(q));
  }
  for (const Json* s : spreads) {
    EXPECT_EQ(interval_at(*s, "central", 0.95), s->at("ci95"));
    EXPECT_EQ(interval_at(*s, "central", 0.9), s->at("ci90"));
    EXPECT_TRUE(s->at("mean").is_number());
    for (const double level : {0.5, 0.9, 0.95}) {
      const Json central = interval_at(*s, "central", level), hdi = interval_at(*s, "hdi", level);
      const double width = central[1].get<double>() - central[0].get<double>();
      EXPECT_LE(hdi[1].get<double>() - hdi[0].get<double>(), width * (1 + 1e-9));
      EXPECT_LT(hdi[0].get<double>(), hdi[1].get<double>());
      // Of a unimodal posterior the two overlap by most of their width.
      EXPECT_GT(std::min(hdi[1].get<double>(), central[1].get<double>()) -
                    std::max(hdi[0].get<double>(), central[0].get<double>()),
                0.5 * width);
    }
  }
  EXPECT_NE(d.at("method").dump().find("\"kinds\":[\"central\",\"hdi\"]"), std::string::npos);
}

// A pair's threshold ratio has its intervals at the levels asked for, of
// either method: at 0.95 and 0.9 its own, and each of the same kinds as
// the differences'.  The data are the budworm sets with their levels above 0.
TEST_F(ChosenIntervals, ThresholdRatioAtTheLevelsAskedFor) {
  write_file(path("male.txt"), "6 0.5   budworm males, log2 dose + 1\n"
                               "1 20 1\n2 20 4\n3 20 9\n4 20 13\n5 20 18\n6 20 20\n");
  write_file(path("female.txt"), "6 0.5   budworm females, log2 dose + 1\n"
                                 "1 20 0\n2 20 2\n3 20 6\n4 20 10\n5 20 12\n6 20 16\n");
  const std::vector<std::vector<std::string>> runs{
      {"--method", "ml", "--interval", "bca", "600"},
      {"--method", "bayes", "--interval", "hdi"}};
  for (std::vector<std::string> arguments : runs) {
    SCOPED_TRACE(arguments[1]);
    const std::string count = arguments.size() == 5 ? arguments.back() : "";
    if (!count.empty()) arguments.pop_back();
    arguments.insert(arguments.end(), {"--difference", "ratio", "--ci", "0.5,0.9,0.95", "--json",
                                       path("ratio.json"), path("male.txt"), path("female.txt")});
    if (!count.empty()) arguments.push_back(count);
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(schema_objections(path("ratio.json")), "");
    const Json ratio = Json::parse(read_file(path("ratio.json"))).at("threshold_ratio");
    const std::string own = arguments[1] == "ml" ? "percentile" : "central";
    const std::string other = arguments[1] == "ml" ? "bca" : "hdi";
    EXPECT_EQ(interval_at(ratio, own, 0.95), ratio.at("ci95"));
    EXPECT_EQ(interval_at(ratio, own, 0.9), ratio.at("ci90"));
    for (const double level : {0.5, 0.9, 0.95}) {
      const Json b = interval_at(ratio, other, level);
      EXPECT_GT(b[0].get<double>(), 0.0);
      EXPECT_LT(b[0].get<double>(), b[1].get<double>());
    }
    EXPECT_NE(r.output.find("\nthreshold ratio:           50%  " + other), std::string::npos)
        << r.output;
  }
}

// The chosen intervals are the same on one thread and on several, for the
// bootstrap (BCa and its jackknife) and the posterior (highest-density).
TEST_F(ChosenIntervals, SameOnAnyNumberOfThreads) {
  const std::vector<std::vector<std::string>> runs{
      {"--method", "ml", "--lapse", "fit", "--interval", "bca", "--ci", "0.68,0.99",
       example("baseline.txt"), example("adapted.txt"), "600"},
      {"--method", "bayes", "--interval", "hdi", "--ci", "0.68,0.99", example("baseline.txt"),
       example("adapted.txt")}};
  for (const auto& arguments : runs) {
    std::string documents[2];
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> a = arguments;
      a.insert(a.begin(), {"--threads", k == 0 ? "1" : "5", "--json", "-"});
      const ProgramResult r = run(a);
      ASSERT_EQ(r.exit_status, 0) << r.output;
      documents[k] = r.output;
    }
    EXPECT_EQ(documents[0], documents[1]) << arguments[1];
    EXPECT_NE(documents[0].find("\"intervals\""), std::string::npos);
  }
}

// A data set of two levels has no jackknife: its BCa intervals, and its
// differences', are none (null in the document), with the reason, while
// the percentile intervals are given.
TEST_F(ChosenIntervals, BcaOfTwoLevelsIsNoneWithItsReason) {
  write_file(path("two.txt"), "2 0.5 two levels\n1 40 10\n2 40 30\n");
  const ProgramResult r = run({"--method", "ml", "--interval", "bca", "--json", path("two.json"),
                               path("two.txt"), example("baseline.txt"), "200"});
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_EQ(r.output.find("nan"), std::string::npos);
  EXPECT_NE(r.output.find("\n  threshold:               95%  bca        [     none,     none]\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\n(bca none: no jackknife of the levels, as a data set has fewer"),
            std::string::npos);
  const Json d = Json::parse(read_file(path("two.json")));
  EXPECT_TRUE(d.at("data_sets")[0].at("fit").at("jackknife").at("threshold").is_null());
  EXPECT_EQ(d.at("data_sets")[1].at("fit").at("jackknife").at("threshold").size(), 6u);
  const Json own = interval_at(d.at("data_sets")[0].at("spread").at("threshold"), "bca", 0.95);
  const Json difference = interval_at(d.at("bootstrap").at("threshold"), "bca", 0.95);
  const Json other = interval_at(d.at("data_sets")[1].at("spread").at("threshold"), "bca", 0.95);
  EXPECT_TRUE(own[0].is_null() && own[1].is_null());
  EXPECT_TRUE(difference[0].is_null() && difference[1].is_null());
  EXPECT_TRUE(other[0].is_number() && other[1].is_number());
  EXPECT_TRUE(
      interval_at(d.at("data_sets")[0].at("spread").at("threshold"), "percentile", 0.95)[0]
          .is_number());
  EXPECT_EQ(schema_objections(path("two.json")), "");
}

// Refusals that rest on the replication count, after the data are read:
// BCa intervals with too few replicates in a tail of the widest level.
TEST_F(ChosenIntervals, BcaWithTooFewReplicatesIsRefused) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--interval", "bca", "79"},
       "BCa intervals at the level 0.95 need at least 80 bootstrap replications, and 79 were "
       "asked for: give 80 or more (1000 or more advised), or --interval percentile!"},
      {{"--interval", "bca", "--ci", "0.5,0.99", "399"},
       "BCa intervals at the level 0.99 need at least 400 bootstrap replications, and 399 were "
       "asked for: give 400 or more (1000 or more advised), or --interval percentile!"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--method", "ml", "--json", path("refused.json")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end() - 1);
    arguments.push_back(example("baseline.txt"));
    arguments.push_back(example("adapted.txt"));
    arguments.push_back(c.options.back());
    const ProgramResult r = run(arguments);
    EXPECT_EQ(r.exit_status, 1) << r.output;
    EXPECT_EQ(r.errors, "tarnwick: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(path("refused.json")));
  }
  // At the count itself the run goes on.
  const ProgramResult r = run({"--method", "ml", "--interval", "bca", example("baseline.txt"),
                               example("adapted.txt"), "80"});
  EXPECT_EQ(r.exit_status, 0) << r.output;
  EXPECT_NE(r.output.find("\nINTERVALS OF THE DIFFERENCES AT THE LEVELS ASKED FOR\n"),
            std::string::npos);
}

}  // namespace
