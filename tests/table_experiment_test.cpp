// Tables as experiments are run, through the program: a per-trial file as
// an experiment program writes it and its table of counts give the same
// results with the same signs; observers are compared within themselves
// only; a condition without an estimate is reported as such while the rest
// is reported in full (exit status 4); a failed run replaces no file; rows
// are selected; small values keep their digits; threshold ratios.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

class TableExperiment : public ProgramTest {
 protected:
  Json document(const std::string& name) { return Json::parse(read_file(path(name))); }
};

std::string table_fixture(const std::string& name) { return fixture("table/" + name); }

// The number of times text holds piece.
std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size())
    ++n;
  return n;
}

// The per-trial file (practice trials left out; rows between blocks
// skipped) and its counts table, whose rows are in another order: the same
// conditions in the same order, so the same differences with the same
// signs, for the bootstrap and the posterior.  --order reverses every sign.
TEST_F(TableExperiment, ShuffledTrialsAndTheirCountsGiveTheSameSigns) {
  const std::vector<std::string> trials = {"--table", table_fixture("psychopy_trials.csv"),
                                           "--response", "key_resp.corr", "--exclude",
                                           "condition=practice"};
  const std::vector<std::string> counts = {"--table", table_fixture("psychopy_counts.csv")};
  for (const std::vector<std::string>& method :
       {std::vector<std::string>{"--method", "ml"}, std::vector<std::string>{"--method", "bayes"}}) {
    SCOPED_TRACE(method[1]);
    const bool ml = method[1] == "ml";
    const auto run_on = [&](std::vector<std::string> table, const std::string& json,
                            const std::vector<std::string>& more) {
      std::vector<std::string> arguments = method;
      arguments.insert(arguments.end(), {"--json", json});
      arguments.insert(arguments.end(), table.begin(), table.end());
      arguments.insert(arguments.end(), more.begin(), more.end());
      if (ml) arguments.push_back("200");
      return run(arguments);
    };
    const ProgramResult t = run_on(trials, "trials.json", {});
    const ProgramResult c = run_on(counts, "counts.json", {});
    const ProgramResult o = run_on(counts, "ordered.json", {"--order", "pre,post"});
    ASSERT_EQ(t.exit_status, 0) << t.output << t.errors;
    ASSERT_EQ(c.exit_status, 0) << c.output << c.errors;
    ASSERT_EQ(o.exit_status, 0) << o.output << o.errors;
    const Json dt = document("trials.json"), dc = document("counts.json"),
               dorder = document("ordered.json");
    ASSERT_EQ(dt["comparisons"].size(), 2u);  // one per observer
    for (std::size_t k = 0; k < 2; ++k) {
      const Json& a = dt["comparisons"][k];
      const Json& b = dc["comparisons"][k];
      EXPECT_EQ(a["first"], "post");
      EXPECT_EQ(a["second"], "pre");
      EXPECT_EQ(a["observer"], k == 0 ? "p1" : "p2");
      EXPECT_EQ(a["first"], b["first"]);
      EXPECT_EQ(a["observer"], b["observer"]);
      EXPECT_EQ(a["differences"], b["differences"]);
      EXPECT_EQ(a[ml ? "bootstrap" : "posterior"], b[ml ? "bootstrap" : "posterior"]);
      // The other order: the same pair the other way round.
      const Json& r = dorder["comparisons"][k];
      EXPECT_EQ(r["first"], "pre");
      for (const char* key : {"threshold", "gradient", "inverse_gradient"})
        EXPECT_EQ(r["differences"][key].get<double>(), -a["differences"][key].get<double>())
            << key;
    }
    // The report says which columns it used, what it skipped and left
    // out, the order, and which condition is subtracted from which.
    EXPECT_NE(t.output.find("Columns used: observer \"participant\", condition \"condition\", "
                            "level \"contrast\", response \"key_resp.corr\"\n"),
              std::string::npos)
        << t.output;
    EXPECT_NE(t.output.find("Rows left out by --where and --exclude: 8\n"), std::string::npos);
    EXPECT_NE(t.output.find("Note: 6 rows with no condition, level or response (the first on "
                            "line 6) were skipped.\n"),
              std::string::npos);
    EXPECT_NE(c.output.find("Order of the conditions: \"post\", \"pre\"; each difference is the "
                            "later condition minus the earlier, within each observer.\n"),
              std::string::npos);
    EXPECT_EQ(count_of(c.output, "\nDIFFERENCES: pre - post (\"post\" subtracted from \"pre\", "
                                 "observer p"),
              2u);
    // Each condition's data echoed: p2's post block as its counts give it.
    EXPECT_NE(c.output.find("Input data of condition 3 (\"post\") of observer \"p2\":\n"
                            "  number of levels: 5, criterion level of performance: 0.5\n"
                            "       level  trials  positive\n"
                            "       0.005      10         0\n"
                            "        0.01      10         0\n"
                            "        0.02      10         1\n"
                            "        0.04      10         7\n"
                            "        0.08      10         8\n"),
              std::string::npos)
        << c.output;
    EXPECT_EQ(dt["input"]["observers"], (Json::array({"p1", "p2"})));
    EXPECT_EQ(dt["input"]["blank_rows"], 6);
    EXPECT_EQ(dt["input"]["filtered_rows"], 8);
    EXPECT_EQ(schema_objections(path("trials.json")), "");
  }
}

// Five observers of two conditions each: five comparisons for every
// method, each within one observer, the observers in numeric order.
TEST_F(TableExperiment, FiveObserversOfTwoConditionsGiveFiveComparisonsPerMethod) {
  std::string table = "subject,adaptation,intensity,trials,correct\n";
  for (const int observer : {2, 10, 1, 3, 4})
    for (const char* condition : {"adapted", "baseline"})
      for (int level = 1; level <= 6; ++level) {
        const double shift = std::string(condition) == "adapted" ? 0.8 : 0.0;
        const double p = 1 / (1 + std::exp(-(level - 3.0 - shift - 0.1 * observer) / 0.8));
        table += std::to_string(observer) + "," + condition + "," + std::to_string(level) +
                 ",40," + std::to_string(static_cast<int>(std::lround(40 * p))) + "\n";
      }
  write_file(path("five.csv"), table);
  for (const char* method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> arguments = {"--method", method, "--json", "five.json", "--table",
                                          "five.csv", "--condition", "adaptation", "--order",
                                          "baseline"};
    if (std::string(method) != "bayes") arguments.push_back("100");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    const Json d = document("five.json");
    ASSERT_EQ(d["conditions"].size(), 10u);
    ASSERT_EQ(d["comparisons"].size(), 5u);
    EXPECT_EQ(d["input"]["observers"], (Json::array({"1", "2", "3", "4", "10"})));
    EXPECT_EQ(d["input"]["columns"]["observer"], "subject");
    std::map<std::string, std::string> observer_of;
    for (const Json& c : d["conditions"])
      observer_of[c["observer"].get<std::string>() + "/" + c["name"].get<std::string>()] =
          c["observer"];
    for (std::size_t k = 0; k < 5; ++k) {
      const Json& c = d["comparisons"][k];
      EXPECT_EQ(c["observer"], d["input"]["observers"][k]);
      EXPECT_EQ(c["first"], "baseline");
      EXPECT_EQ(c["second"], "adapted");
      // Adaptation raises every observer's threshold.
      EXPECT_GT(c["differences"]["threshold"].get<double>(), 0);
    }
    EXPECT_EQ(count_of(r.output, "\nOBSERVER \""), 10u);  // before its fits and its pair
    EXPECT_EQ(count_of(r.output, "\nDIFFERENCES: adapted - baseline"), 5u);
    EXPECT_EQ(schema_objections(path("five.json")), "");
  }
}

// A condition whose data a step separates has no maximum-likelihood
// estimate: its block says why and names the method that answers such
// data, its pairs have no comparison, the other pair is complete, and the
// exit status is 4.  The Bayesian method answers the same table in full.
// An earlier run's plot-data files beyond this run's are removed, a file
// there that is no plot-data file is left as it was and named.
TEST_F(TableExperiment, OneSeparableConditionLeavesTheOthersReportedInFull) {
  const std::string rows_a = "a,0.01,20,2\na,0.02,20,6\na,0.04,20,14\na,0.08,20,19\n";
  const std::string rows_b = "b,0.01,20,0\nb,0.02,20,0\nb,0.04,20,20\nb,0.08,20,20\n";
  const std::string rows_c = "c,0.01,20,1\nc,0.02,20,4\nc,0.04,20,11\nc,0.08,20,18\n";
  const std::string header = "condition,contrast,n,k\n";
  write_file(path("three.csv"), header + rows_a + rows_b + rows_c);
  write_file(path("two.csv"), header + rows_a + rows_c);
  for (const char* name : {"fitted_curve2.txt", "fitted_curve4.txt", "fitted_curve5.txt"})
    write_file(path(name), "0.100000 0.500000\n0.200000 0.700000\n");
  write_file(path("fitted_curve6.txt"), "notes of my own\n");
  write_file(path("fitted_curve8.txt"), "0.1 0.5\n");  // after a gap: not looked at
  const std::vector<std::string> model = {"--method", "ml", "--sigmoid", "weibull", "--lapse",
                                          "fit"};
  std::vector<std::string> arguments = model;
  arguments.insert(arguments.end(), {"--json", "three.json", "--table", "three.csv", "200"});
  const ProgramResult r = run(arguments);
  ASSERT_EQ(r.exit_status, 4) << r.output << r.errors;
  EXPECT_NE(r.output.find("\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR CONDITION 2 (b)\n"
                          "No estimate: the levels are separated by a step, those on one side "
                          "at or below the guess rate and those on the other at or above 1 - "
                          "the fitted lapse rate"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("What to do: add levels within the step, or more trials there; "
                          "--method bayes gives estimates for such data"),
            std::string::npos);
  EXPECT_EQ(r.output.find("with no lapse"), std::string::npos);
  EXPECT_EQ(r.output.find("data set 2"), std::string::npos);
  EXPECT_NE(r.output.find("\nDIFFERENCES: b - a (\"a\" subtracted from \"b\")\n"
                          "No comparison: condition 2 (\"b\") has no estimate.\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("\nDIFFERENCES: c - b (\"b\" subtracted from \"c\")\n"
                          "No comparison: condition 2 (\"b\") has no estimate.\n"),
            std::string::npos);
  const Json d = document("three.json");
  EXPECT_EQ(d["exit_status"], 4);
  EXPECT_TRUE(d["conditions"][1]["fit"].is_null());
  EXPECT_NE(d["conditions"][1]["no_estimate"]["what_to_do"].get<std::string>().find(
                "--method bayes"),
            std::string::npos);
  EXPECT_TRUE(d["comparisons"][0].contains("no_comparison"));
  EXPECT_TRUE(d["comparisons"][2].contains("no_comparison"));
  ASSERT_TRUE(d["comparisons"][1].contains("bootstrap"));
  EXPECT_EQ(schema_objections(path("three.json")), "");
  // The run's three plot-data files, b's empty; 4 and 5 removed, 6 kept.
  EXPECT_EQ(read_file(path("fitted_curve2.txt")), "");
  EXPECT_FALSE(read_file(path("fitted_curve3.txt")).empty());
  EXPECT_FALSE(std::filesystem::exists(path("fitted_curve4.txt")));
  EXPECT_FALSE(std::filesystem::exists(path("fitted_curve5.txt")));
  EXPECT_EQ(read_file(path("fitted_curve6.txt")), "notes of my own\n");
  EXPECT_TRUE(std::filesystem::exists(path("fitted_curve8.txt")));
  EXPECT_EQ(d["input"]["removed_plot_files"], (Json::array({"fitted_curve4.txt",
                                                             "fitted_curve5.txt"})));
  EXPECT_NE(r.output.find("Note: fitted_curve4.txt and fitted_curve5.txt, plot-data files of an "
                          "earlier run with more conditions, were removed."),
            std::string::npos);
  EXPECT_NE(r.errors.find("tarnwick: fitted_curve6.txt, beyond this run's conditions, is not "
                          "this run's and was left as it was"),
            std::string::npos)
      << r.errors;
  // The pair c - a has the differences of the table without b.
  arguments = model;
  arguments.insert(arguments.end(), {"--json", "two.json", "--table", "two.csv", "200"});
  ASSERT_EQ(run(arguments).exit_status, 0);
  EXPECT_EQ(d["comparisons"][1]["differences"], document("two.json")["comparisons"][0]["differences"]);
  // The posterior answers every condition.
  const ProgramResult b =
      run({"--method", "bayes", "--sigmoid", "weibull", "--table", "three.csv"});
  EXPECT_EQ(b.exit_status, 0) << b.output << b.errors;
  EXPECT_EQ(b.output.find("No estimate"), std::string::npos);
}

// A run that ends with status 1 replaces no output file: the plot-data
// files and the document are written only once the run is complete.
TEST_F(TableExperiment, AFailedRunReplacesNoOutputFile) {
  write_file(path("a.txt"), "4 0.5\n1 40 5\n2 40 15\n3 40 28\n4 40 37\n");
  write_file(path("step.txt"), "4 0.5\n1 40 0\n2 40 0\n3 40 40\n4 40 40\n");
  for (const char* name : {"fitted_curve1.txt", "fitted_curve2.txt", "out.json"})
    write_file(path(name), "kept\n");
  const ProgramResult r =
      run({"--method", "ml", "--json", "out.json", "a.txt", "step.txt", "100"});
  ASSERT_EQ(r.exit_status, 1) << r.output;
  EXPECT_NE(r.output.find("No maximum-likelihood fit of data set 2"), std::string::npos);
  for (const char* name : {"fitted_curve1.txt", "fitted_curve2.txt", "out.json"})
    EXPECT_EQ(read_file(path(name)), "kept\n") << name;
}

// --where keeps the rows of one observer; its conditions alone are fitted.
TEST_F(TableExperiment, WhereSelectsTheRowsOfOneObserver) {
  const ProgramResult r =
      run({"--method", "ml", "--json", "p1.json", "--table", table_fixture("psychopy_trials.csv"),
           "--response", "key_resp.corr", "--where", "participant=p1", "--where",
           "condition=pre,post", "100"});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  const Json d = document("p1.json");
  ASSERT_EQ(d["conditions"].size(), 2u);
  ASSERT_EQ(d["comparisons"].size(), 1u);
  EXPECT_EQ(d["input"]["observers"], Json::array({"p1"}));
  // p2's 107 rows (4 practice trials, 100 trials and 3 rows between blocks),
  // and p1's 4 practice trials and 3 rows between blocks, whose condition
  // is neither pre nor post.
  EXPECT_EQ(d["input"]["filtered_rows"], 107 + 4 + 3);
  EXPECT_FALSE(d["input"].contains("blank_rows"));
  EXPECT_EQ(d["input"]["filters"][0], (Json{{"column", "participant"}, {"where", {"p1"}}}));
  EXPECT_EQ(schema_objections(path("p1.json")), "");
}

// Names with bytes that are not UTF-8, or a line break, stay distinct in
// the document and print on one line.
TEST_F(TableExperiment, DistinctNamesStayDistinctAndOnOneLine) {
  write_file(path("names.csv"),
             "condition,level,n,k\n\xff,1,40,5\n\xff,2,40,30\n\xfe,1,40,8\n\xfe,2,40,33\n"
             "\"a\nb\",1,40,4\n\"a\nb\",2,40,20\n");
  const ProgramResult r = run({"--method", "ml", "--json", "names.json", "--table", "names.csv",
                               "--reference", "\xfe", "50"});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  const Json d = document("names.json");
  ASSERT_EQ(d["comparisons"].size(), 2u);
  EXPECT_EQ(d["input"]["reference"], "\\xFE");
  EXPECT_EQ(d["comparisons"][0]["first"], "\\xFE");
  EXPECT_EQ(d["comparisons"][0]["second"], "\\xFF");
  EXPECT_EQ(d["comparisons"][1]["second"], "a\\x0Ab");
  EXPECT_NE(r.output.find("\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR CONDITION 3 (a\\x0Ab)\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\nDIFFERENCES: a\\x0Ab - \\xFE"), std::string::npos);
}

// The reports of ml and bayes give a small value at least three
// significant digits (the classic report keeps its four decimals): the
// printed thresholds agree with the document's to those digits.
TEST_F(TableExperiment, SmallValuesKeepTheirDigits) {
  std::string table = "condition,contrast,trials,positives\n";
  const int positives[2][5] = {{1, 3, 11, 18, 20}, {0, 2, 6, 15, 19}};
  const char* const levels[5] = {"0.001", "0.002", "0.004", "0.008", "0.016"};
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 5; ++i)
      table += std::string(c == 0 ? "a," : "b,") + levels[i] + ",20," +
               std::to_string(positives[c][i]) + "\n";
  write_file(path("small.csv"), table);
  for (const char* method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> arguments = {"--method", method, "--json", "small.json", "--table",
                                          "small.csv"};
    if (std::string(method) != "bayes") arguments.push_back("100");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    const Json d = document("small.json");
    const std::regex row(R"(\nthreshold:  +(\S+)\n)");
    std::size_t k = 0;
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), row);
         it != std::sregex_iterator(); ++it, ++k) {
      ASSERT_LT(k, 2u);
      const std::string printed = (*it)[1];
      const double value = d["conditions"][k]["fit"]["threshold"];
      ASSERT_LT(value, 0.01);
      if (std::string(method) == "classic") {
        EXPECT_EQ(printed.size(), 6u) << printed;  // 0.00dd
      } else {
        // Six decimals: three or four significant digits, as the value rounds.
        EXPECT_EQ(printed.size(), 8u) << printed;
        EXPECT_NEAR(std::stod(printed), value, 5e-7) << printed;
      }
    }
    EXPECT_EQ(k, 2u);
  }
}

// The threshold ratio: of the bootstrap, the ratio of the estimates and
// percentile bounds that are ratios of the two conditions' own replicates;
// of the posterior, P(ratio > 1) equal to P(difference > 0).
TEST_F(TableExperiment, ThresholdRatiosFromTheReplicatesOrThePosterior) {
  const std::vector<std::string> counts = {"--table", table_fixture("psychopy_counts.csv"),
                                           "--where", "participant=p1", "--difference", "ratio"};
  std::vector<std::string> arguments = {"--method", "ml", "--json", "ml.json"};
  arguments.insert(arguments.end(), counts.begin(), counts.end());
  arguments.push_back("400");
  const ProgramResult m = run(arguments);
  ASSERT_EQ(m.exit_status, 0) << m.output << m.errors;
  const Json d = document("ml.json");
  const Json& ratio = d["comparisons"][0]["threshold_ratio"];
  const double first = d["conditions"][0]["fit"]["threshold"];
  const double second = d["conditions"][1]["fit"]["threshold"];
  EXPECT_DOUBLE_EQ(ratio["estimate"].get<double>(), second / first);
  // The two conditions' own replicates, replicate by replicate.
  const std::vector<double> a = d["conditions"][0]["replicates"]["threshold"];
  const std::vector<double> b = d["conditions"][1]["replicates"]["threshold"];
  ASSERT_EQ(a.size(), b.size());
  std::vector<double> ratios;
  for (std::size_t r = 0; r < a.size(); ++r)
    if (a[r] > 0 && b[r] > 0) ratios.push_back(b[r] / a[r]);
  EXPECT_EQ(ratio["replicates"], ratios.size());
  for (const char* key : {"ci95", "ci90"})
    for (int side = 0; side < 2; ++side) {
      const double bound = ratio[key][side];
      const bool among = std::any_of(ratios.begin(), ratios.end(), [&](double x) {
        return std::fabs(x - bound) <= 1e-12 * bound;
      });
      EXPECT_TRUE(among) << key << " " << bound;
      const double below = static_cast<double>(std::count_if(
                               ratios.begin(), ratios.end(), [&](double x) { return x < bound; })) /
                           static_cast<double>(ratios.size());
      const double expected = std::string(key) == "ci95" ? (side ? 0.975 : 0.025)
                                                         : (side ? 0.95 : 0.05);
      EXPECT_NEAR(below, expected, 2.0 / static_cast<double>(ratios.size()) + 1e-9) << key;
    }
  EXPECT_NE(m.output.find("\nTHRESHOLD RATIO\n"), std::string::npos);
  EXPECT_EQ(schema_objections(path("ml.json")), "");

  arguments = {"--method", "bayes", "--json", "bayes.json"};
  arguments.insert(arguments.end(), counts.begin(), counts.end());
  const ProgramResult p = run(arguments);
  ASSERT_EQ(p.exit_status, 0) << p.output << p.errors;
  const Json e = document("bayes.json");
  const Json& c = e["comparisons"][0];
  EXPECT_NEAR(c["threshold_ratio"]["p_above_one"].get<double>(),
              c["posterior"]["threshold"]["p_positive"].get<double>(), 0.002);
  // The median ratio lies between the ratio of the medians' neighbours: the
  // interval holds the ratio of the estimates.
  EXPECT_LT(c["threshold_ratio"]["ci95"][0].get<double>(), c["threshold_ratio"]["estimate"].get<double>());
  EXPECT_GT(c["threshold_ratio"]["ci95"][1].get<double>(), c["threshold_ratio"]["estimate"].get<double>());
  EXPECT_EQ(schema_objections(path("bayes.json")), "");
  // Not for levels at or below 0, and not for the classic method.
  write_file(path("negative.csv"), "condition,level,n,k\na,-1,20,2\na,1,20,15\nb,-1,20,5\nb,1,20,18\n");
  const ProgramResult n =
      run({"--method", "ml", "--table", "negative.csv", "--difference", "log", "50"});
  EXPECT_EQ(n.exit_status, 0);
  EXPECT_NE(n.output.find("threshold log ratio: no ratio: a threshold ratio needs levels above 0"),
            std::string::npos)
      << n.output;
  const ProgramResult classic = run({"--table", "negative.csv", "--difference", "ratio"});
  EXPECT_EQ(classic.exit_status, 1);
  EXPECT_NE(classic.output.find("Option \"--difference\" belongs to the methods ml and bayes"),
            std::string::npos)
      << classic.output;
}
}  // namespace
