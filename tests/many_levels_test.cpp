// An adaptive procedure's data: a table of single trials, each at a level
// of its own, in the order the trials were run.  The maximum-likelihood and
// Bayesian methods take any number of levels (time linear in them); the
// classic method's storage holds 500 and refuses more in its own words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_test.h"

namespace {
using Json = nlohmann::json;

constexpr int TRIALS = 20000;  // of each condition, each at a distinct level
// Each condition's true 2AFC function: 0.5 + 0.5 Phi(x - threshold), so
// that the threshold at 0.75 is the shift.
const std::pair<const char*, double> CONDITIONS[] = {{"a", 0.0}, {"b", 0.3}};

// The table: levels spread over [-3, 3], one trial each, the responses
// drawn from the true function, the rows of both conditions shuffled
// together as the trials of interleaved staircases would come.
std::string staircase_table() {
  std::mt19937_64 random(20240104);
  auto uniform = [&] { return static_cast<double>(random() >> 11) * 0x1.0p-53; };
  std::vector<std::string> rows;
  for (const auto& [name, threshold] : CONDITIONS)
    for (int i = 0; i < TRIALS; ++i) {
      const double x = -3.0 + 6.0 * (i + uniform()) / TRIALS;
      const double p = 0.5 + 0.25 * std::erfc(-(x - threshold) / std::sqrt(2.0));
      char row[64];
      std::snprintf(row, sizeof row, "%s,%.9f,%d\n", name, x, uniform() < p ? 1 : 0);
      rows.push_back(row);
    }
  for (std::size_t k = rows.size() - 1; k > 0; --k)
    std::swap(rows[k], rows[static_cast<std::size_t>(random() % (k + 1))]);
  std::string table = "condition,level,response\n";
  for (const std::string& row : rows) table += row;
  return table;
}

class ManyLevels : public ProgramTest {};

TEST_F(ManyLevels, TwentyThousandTrialsEachAtItsOwnLevel) {
  write_file(path("staircase.csv"), staircase_table());
  const ProgramResult classic = run({"--table", "staircase.csv", "20"});
  EXPECT_EQ(classic.exit_status, 1);
  EXPECT_NE(classic.errors.find("has more than 500 stimulus levels (line "), std::string::npos)
      << classic.errors;
  EXPECT_NE(classic.errors.find("Increase source code limit NLEVEL."), std::string::npos);

  double thresholds[2][2];
  const std::vector<std::string> methods[] = {{"--method", "ml", "--afc", "2"},
                                              {"--method", "bayes", "--afc", "2"}};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(methods[m][1]);
    const std::string directory = fresh_directory();
    std::vector<std::string> arguments = methods[m];
    arguments.insert(arguments.end(),
                     {"--threads", "3", "--json", "results.json", "--table", path("staircase.csv")});
    if (m == 0) arguments.push_back("200");
    const ProgramResult r = run_in(directory, arguments, 300);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json d = Json::parse(read_file(directory + "/results.json"));
    ASSERT_EQ(d["conditions"].size(), 2u);
    for (int k = 0; k < 2; ++k) {
      const Json& condition = d["conditions"][k];
      EXPECT_EQ(condition["name"], CONDITIONS[k].first);
      const Json& levels = condition["levels"];
      ASSERT_EQ(levels.size(), static_cast<std::size_t>(TRIALS));
      for (std::size_t i = 1; i < levels.size(); ++i)
        ASSERT_LT(levels[i - 1]["level"].get<double>(), levels[i]["level"].get<double>());
      // 20000 trials put the threshold within about 0.03 (one standard
      // error) of the truth.
      const double threshold = condition["fit"]["threshold"].get<double>();
      EXPECT_NEAR(threshold, CONDITIONS[k].second, 0.1);
      thresholds[m][k] = threshold;
      // The curve's plot-data file, whole: one line a point.
      const Json& curve = condition["curve"];
      EXPECT_TRUE(curve["written"].get<bool>());
      const std::string plot = read_file(directory + "/" + curve["file"].get<std::string>());
      std::size_t lines = 0;
      for (char c : plot) lines += c == '\n';
      EXPECT_EQ(lines, curve["points"].size());
    }
    // The difference b - a: its 95 % interval (the ML bootstrap's, every
    // replicate refitted; the posterior's) covers the true 0.3.
    const Json& pair = d["comparisons"][0];
    if (m == 0) {
      EXPECT_EQ(pair["bootstrap"]["no_estimate"], 0);
    }
    const Json& ci95 = pair[m == 0 ? "bootstrap" : "posterior"]["threshold"]["ci95"];
    EXPECT_LT(ci95[0].get<double>(), 0.3);
    EXPECT_GT(ci95[1].get<double>(), 0.3);
  }
  // The two methods agree to well within the standard error.
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(thresholds[0][k], thresholds[1][k], 0.02);
}

}  // namespace
