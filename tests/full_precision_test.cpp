// The levels and the criterion as written: the maximum-likelihood and
// Bayesian methods read every number of the data in double precision (the
// classic method keeps its floats and its limit of levels).  Checked against
// R's glm on psyphy's ecc2, whose levels (0.059, 0.088, ...) no float holds,
// and on levels that one float holds two of.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_test.h"
#include "reference_data.h"

namespace {
using Json = nlohmann::json;

const std::string REFERENCE = TARNWICK_REFERENCE_DIR;

class FullPrecision : public ProgramTest {
 protected:
  Json document(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--json", "results.json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProgramResult r = run(all);
    EXPECT_EQ(r.exit_status, 0) << r.output << r.errors;
    return r.exit_status == 0 ? Json::parse(read_file(path("results.json"))) : Json();
  }
};

// The reference's rows of one sigmoid against the document's conditions
// (or data sets) of the same names.
void expect_reference(const Json& sets, const std::string& sigmoid, bool by_name,
                      std::size_t expected_rows) {
  std::size_t compared = 0;
  for (const auto& row : read_csv(REFERENCE + "/ml_full_precision.csv")) {
    if (row.at("sigmoid") != sigmoid) continue;
    for (std::size_t k = 0; k < sets.size(); ++k) {
      const Json& set = sets[k];
      if (by_name ? set["name"] != row.at("condition") : set["file"] != row.at("condition") + ".txt")
        continue;
      SCOPED_TRACE(sigmoid + " " + row.at("condition"));
      const double threshold = std::stod(row.at("threshold"));
      const double deviance = std::stod(row.at("deviance"));
      EXPECT_NEAR(set["fit"]["threshold"].get<double>(), threshold, 1e-9 * threshold);
      EXPECT_NEAR(set["fit"]["deviance"].get<double>(), deviance, 1e-8);
      EXPECT_EQ(set["fit"]["df"].get<int>(), std::stoi(row.at("df")));
      ++compared;
    }
  }
  EXPECT_EQ(compared, expected_rows);
}

// Each of ecc2's eight conditions, fitted alone by maximum likelihood, as R
// fits it: the thresholds to 1e-9 relative and the deviances to 1e-8 (the
// levels rounded to single precision put them 5e-9 and 1e-6 away).
TEST_F(FullPrecision, MaximumLikelihoodAgreesWithROnEcc2) {
  for (const char* sigmoid : {"probit", "logit", "weibull"}) {
    const Json d = document({"--method", "ml", "--afc", "4", "--sigmoid", sigmoid, "--table",
                             REFERENCE + "/data/ecc2.csv", "20"});
    ASSERT_TRUE(d.is_object());
    expect_reference(d["conditions"], sigmoid, true, 8);
  }
}

// The same levels from data files: the header's criterion and each level
// read in double precision.
TEST_F(FullPrecision, DataFilesAreReadInDoublePrecision) {
  const auto table = read_csv(REFERENCE + "/data/ecc2.csv");
  for (const std::string condition : {"DET_12.4", "ID_83.0"}) {
    std::string rows;
    int count = 0;
    for (const auto& row : table)
      if (row.at("condition") == condition) {
        rows += row.at("contrast") + " " + row.at("trials") + " " + row.at("correct") + "\n";
        ++count;
      }
    write_file(path(condition + ".txt"), std::to_string(count) + " 0.625\n" + rows);
  }
  const Json d = document(
      {"--method", "ml", "--afc", "4", "--sigmoid", "logit", "DET_12.4.txt", "ID_83.0.txt", "20"});
  ASSERT_TRUE(d.is_object());
  expect_reference(d["data_sets"], "logit", false, 2);
}

// 4.0000001 is no float: it reads as 4.  The classic method sees 4 and a
// table's rows at 4 and at 4.0000001 as one level; the other methods see
// two levels, and the document gives each as written.
TEST_F(FullPrecision, LevelsThatShareAFloatAreTwoLevelsInDoublePrecision) {
  write_file(path("data.txt"), "4 0.75\n1 20 11\n2 20 13\n3 20 16\n4.0000001 20 19\n");
  std::string table = "condition,level,trials,positives\n";
  for (const char* condition : {"a", "b"})
    table += std::string(condition) + ",1,20,11\n" + condition + ",2,20,13\n" + condition +
             ",3,20,16\n" + condition + ",4,20,18\n" + condition + ",4.0000001,20,19\n";
  write_file(path("table.csv"), table);
  struct Case {
    std::vector<std::string> method;
    double top_level;
    std::size_t table_levels;
  };
  const Case cases[] = {
      {{}, 4.0, 4},
      {{"--method", "ml", "--afc", "2"}, 4.0000001, 5},
      {{"--method", "bayes", "--afc", "2"}, 4.0000001, 5},
  };
  for (const Case& c : cases) {
    const bool bootstrap = c.method.empty() || c.method[1] == "ml";
    SCOPED_TRACE(c.method.empty() ? "classic" : c.method[1]);
    std::vector<std::string> files = c.method;
    files.insert(files.end(), {"data.txt", "data.txt"});
    if (bootstrap) files.push_back("20");
    const Json d = document(files);
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["data_sets"][0]["levels"][3]["level"].get<double>(), c.top_level);
    std::vector<std::string> tabled = c.method;
    tabled.insert(tabled.end(), {"--table", "table.csv"});
    if (bootstrap) tabled.push_back("20");
    const Json t = document(tabled);
    ASSERT_TRUE(t.is_object());
    const Json& levels = t["conditions"][0]["levels"];
    ASSERT_EQ(levels.size(), c.table_levels);
    EXPECT_EQ(levels.back()["level"].get<double>(), c.top_level);
    // The classic method adds up the two rows of its one level.
    EXPECT_EQ(levels.back()["trials"].get<int>(), c.table_levels == 4 ? 40 : 20);
  }
}

// The classic method's storage holds 500 levels; the others take more,
// from a data file and from a table.
TEST_F(FullPrecision, OnlyTheClassicMethodLimitsTheLevels) {
  std::string data = "501 0.5\n", table = "condition,level,trials,positives\n";
  for (int i = 0; i < 501; ++i) {
    const std::string level = std::to_string(-2.5 + 0.01 * i);
    const std::string counts = " 4 " + std::to_string(i * 4 / 501);
    data += level + counts + "\n";
    for (const char* condition : {"a", "b"})
      table += std::string(condition) + "," + level + ",4," + std::to_string(i * 4 / 501) + "\n";
  }
  write_file(path("many.txt"), data);
  write_file(path("many.csv"), table);
  struct Input {
    std::vector<std::string> operands;
    const char* refusal;
    const char* sets;
  };
  const Input inputs[] = {
      {{"many.txt", "many.txt"}, "Number of stimulus levels > 500.  Increase source code limit "
                                 "NLEVEL.\n",
       "data_sets"},
      {{"--table", "many.csv"},
       "Condition \"a\" of table \"many.csv\" has more than 500 stimulus levels (line 1002).  "
       "Increase source code limit NLEVEL.",
       "conditions"},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.sets);
    std::vector<std::string> classic = input.operands;
    classic.push_back("20");
    const ProgramResult refused = run(classic);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.output.find(input.refusal), std::string::npos) << refused.output;
    for (const char* method : {"ml", "bayes"}) {
      SCOPED_TRACE(method);
      std::vector<std::string> arguments = {"--method", method};
      arguments.insert(arguments.end(), input.operands.begin(), input.operands.end());
      if (std::string(method) == "ml") arguments.push_back("20");
      const Json d = document(arguments);
      ASSERT_TRUE(d.is_object());
      EXPECT_EQ(d[input.sets][1]["levels"].size(), 501u);
      EXPECT_TRUE(d[input.sets][1]["fit"]["threshold"].is_number());
    }
  }
}

}  // namespace
