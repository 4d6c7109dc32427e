// The groups of observers through the program: a table with an observer
// column and at least three observers gives, for the maximum-likelihood and
// the Bayesian method, each comparison of two conditions across the
// observers that have it, in the report and the document; observers
// without a comparison are left out and named, a comparison of fewer than
// three observers has no group estimate; the classic method and tables of
// fewer observers give no groups; the groups are the same on any number
// of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

class ObserverGroupRun : public ProgramTest {
 protected:
  Json document(const std::string& name) { return Json::parse(read_file(path(name))); }
};

// A table of observers 1..count, each with the conditions given: a logistic
// function whose threshold the condition raises (adapted by 0.8, strong by
// 1.6) and the observer shifts (by 0.1 per observer, the adaptation's
// effect by 0.3 of it per observer more, a spread between observers well
// beyond each one's SD of some 0.2), 40 trials at six levels.
std::string table_of(int count, const std::vector<std::string>& conditions,
                     const std::string& missing_observer = "", const std::string& missing = "") {
  std::string table = "subject,adaptation,intensity,trials,correct\n";
  for (int observer = 1; observer <= count; ++observer)
    for (const std::string& condition : conditions) {
      if (std::to_string(observer) == missing_observer && condition == missing) continue;
      const double effect = condition == "adapted" ? 0.8 : condition == "strong" ? 1.6 : 0.0;
      const double shift = effect * (1 + 0.3 * (observer - 3)) + 0.1 * observer;
      for (int level = 1; level <= 6; ++level) {
        const double p = 1 / (1 + std::exp(-(level - 3.0 - shift) / 0.8));
        table += std::to_string(observer) + "," + condition + "," + std::to_string(level) +
                 ",40," + std::to_string(static_cast<int>(std::lround(40 * p))) + "\n";
      }
    }
  return table;
}

// The comparison of the document of observer's second - first.
const Json& comparison_of(const Json& d, const std::string& observer, const std::string& first,
                          const std::string& second) {
  for (const Json& c : d["comparisons"])
    if (c["observer"] == observer && c["first"] == first && c["second"] == second) return c;
  throw std::runtime_error("no comparison of observer " + observer);
}

TEST_F(ObserverGroupRun, EachComparisonAcrossTheObserversByEitherMethod) {
  write_file(path("five.csv"), table_of(5, {"baseline", "adapted", "strong"}));
  for (const char* method : {"ml", "bayes"}) {
    SCOPED_TRACE(method);
    const bool ml = std::string(method) == "ml";
    std::vector<std::string> arguments = {"--method", method, "--json", "five.json", "--table",
                                          "five.csv", "--condition", "adaptation", "--order",
                                          "baseline,adapted"};
    if (ml) arguments.push_back("200");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(schema_objections(path("five.json")), "");
    const Json d = document("five.json");
    ASSERT_TRUE(d.contains("groups"));
    const Json& groups = d["groups"];
    ASSERT_EQ(groups.size(), 3u);
    const std::pair<const char*, const char*> names[] = {
        {"baseline", "adapted"}, {"baseline", "strong"}, {"adapted", "strong"}};
    for (std::size_t q = 0; q < 3; ++q) {
      const Json& g = groups[q];
      SCOPED_TRACE(std::string(names[q].second) + " - " + names[q].first);
      EXPECT_EQ(g["first"], names[q].first);
      EXPECT_EQ(g["second"], names[q].second);
      EXPECT_EQ(g["model"], ml ? "random_effects" : "hierarchical");
      EXPECT_TRUE(g["left_out"].empty());
      ASSERT_EQ(g["observers"].size(), 5u);
      EXPECT_NE(r.output.find(std::string("\nGROUP: ") + names[q].second + " - " + names[q].first +
                              " (threshold differences of 5 observers)\n"),
                std::string::npos);
      // Each observer's part is its own comparison's.
      double sum = 0, least = INFINITY, most = -INFINITY;
      for (const Json& m : g["observers"]) {
        const Json& c = comparison_of(d, m["observer"], names[q].first, names[q].second);
        const double own = ml ? c["differences"]["threshold"].get<double>()
                              : c["posterior"]["threshold"]["median"].get<double>();
        const double sd = ml ? c["bootstrap"]["threshold"]["sd"].get<double>()
                             : c["posterior"]["threshold"]["sd"].get<double>();
        EXPECT_NEAR(m["difference"].get<double>(), own, 1e-6 * std::fabs(own));
        EXPECT_NEAR(m["sd"].get<double>(), sd, 1e-12 * sd);
        sum += own;
        least = std::min(least, own);
        most = std::max(most, own);
      }
      // The effect grows from observer to observer: a spread between them.
      if (ml) {
        EXPECT_NEAR(g["plain_mean"]["estimate"].get<double>(), sum / 5, 1e-9);
        EXPECT_EQ(g["plain_mean"]["df"], 4);
        EXPECT_EQ(g["random_effects"]["df"], 4);
        const double estimate = g["random_effects"]["estimate"].get<double>();
        EXPECT_GT(estimate, least);
        EXPECT_LT(estimate, most);
        EXPECT_LT(g["random_effects"]["ci95"][0].get<double>(), estimate);
        EXPECT_GT(g["random_effects"]["ci95"][1].get<double>(), estimate);
        EXPECT_GT(g["tau2"].get<double>(), 0);
        EXPECT_NEAR(g["tau"].get<double>(), std::sqrt(g["tau2"].get<double>()), 1e-12);
      } else {
        const double median = g["mu"]["median"].get<double>();
        EXPECT_GT(median, least);
        EXPECT_LT(median, most);
        // P(mu > 0) as the interval has it: above 0.975 where the 95 %
        // interval lies above 0 (every observer's effect is positive).
        EXPECT_GT(g["mu"]["ci95"][0].get<double>(), 0);
        EXPECT_GT(g["mu"]["p_positive"].get<double>(), 0.975);
        EXPECT_GT(g["tau"]["median"].get<double>(), 0);
        // Shrunken towards the group: the shrunken differences spread less
        // about mu than the observers' own.
        double own_squares = 0, shrunken_squares = 0;
        for (const Json& m : g["observers"]) {
          const double own = m["difference"].get<double>(), shrunken = m["shrunken"].get<double>();
          own_squares += (own - median) * (own - median);
          shrunken_squares += (shrunken - median) * (shrunken - median);
          EXPECT_LT(m["shrunken_ci95"][0].get<double>(), shrunken);
          EXPECT_GT(m["shrunken_ci95"][1].get<double>(), shrunken);
        }
        EXPECT_LT(shrunken_squares, own_squares);
      }
    }
  }
}

TEST_F(ObserverGroupRun, ObserversWithoutTheComparisonAreLeftOutAndNamed) {
  struct Case {
    const char* what;
    int observers;
    bool group;  // whether three are left to form the group
  };
  const Case cases[] = {{"four observers, one without the condition", 4, true},
                        {"three observers, one without the condition", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path("table.csv"), table_of(c.observers, {"baseline", "adapted"}, "2", "adapted"));
    const ProgramResult r = run({"--method", "ml", "--json", "table.json", "--table", "table.csv",
                                 "--condition", "adaptation", "--order", "baseline", "100"});
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(schema_objections(path("table.json")), "");
    const Json d = document("table.json");
    ASSERT_EQ(d["groups"].size(), 1u);
    const Json& g = d["groups"][0];
    ASSERT_EQ(g["left_out"].size(), 1u);
    EXPECT_EQ(g["left_out"][0]["observer"], "2");
    EXPECT_EQ(g["left_out"][0]["reason"], "it does not have both conditions");
    EXPECT_NE(r.output.find("left out: observer 2 (it does not have both conditions)"),
              std::string::npos);
    EXPECT_EQ(g["observers"].size(), static_cast<std::size_t>(c.observers - 1));
    EXPECT_EQ(g.contains("random_effects"), c.group);
    EXPECT_EQ(g.contains("no_group"), !c.group);
    EXPECT_EQ(r.output.find("no group estimate: fewer than 3 observers") != std::string::npos,
              !c.group);
  }
}

// The table with each condition named after its observer besides
// ("adapted 3"): no two observers share a comparison.
std::string with_distinct_names(const std::string& table) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = table.substr(start, end - start);
    const std::size_t first = line.find(','), second = line.find(',', first + 1);
    if (start == 0)
      out += line + "\n";
    else
      out += line.substr(0, second) + " " + line.substr(0, first) + line.substr(second) + "\n";
  }
  return out;
}

TEST_F(ObserverGroupRun, NoGroupsFromTheClassicMethodFewerThanThreeObserversOrNoneShared) {
  struct Case {
    const char* method;
    int observers;
    bool distinct = false;  // no comparison shared by two observers
  };
  for (const Case& c : {Case{"classic", 5}, Case{"ml", 2}, Case{"bayes", 2}, Case{"ml", 4, true}}) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.observers));
    const std::string table = table_of(c.observers, {"baseline", "adapted"});
    write_file(path("table.csv"), c.distinct ? with_distinct_names(table) : table);
    std::vector<std::string> arguments = {"--method", c.method, "--json", "table.json",
                                          "--table", "table.csv", "--condition", "adaptation"};
    if (std::string(c.method) != "bayes") arguments.push_back("100");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_EQ(r.output.find("GROUP"), std::string::npos);
    const Json d = document("table.json");
    EXPECT_FALSE(d.contains("groups"));
    EXPECT_EQ(d["comparisons"].size(), static_cast<std::size_t>(c.observers));
  }
}

TEST_F(ObserverGroupRun, TheGroupsAreTheSameOnAnyNumberOfThreads) {
  write_file(path("five.csv"), table_of(5, {"baseline", "adapted", "strong"}));
  for (const char* method : {"ml", "bayes"}) {
    SCOPED_TRACE(method);
    Json groups[2];
    for (const int threads : {1, 3}) {
      std::vector<std::string> arguments = {"--method", method, "--json", "five.json", "--table",
                                            "five.csv", "--condition", "adaptation",
                                            "--threads", std::to_string(threads)};
      if (std::string(method) == "ml") arguments.push_back("100");
      const ProgramResult r = run(arguments);
      ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
      groups[threads == 1 ? 0 : 1] = document("five.json")["groups"];
    }
    ASSERT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[0], groups[1]);
  }
}

}  // namespace
