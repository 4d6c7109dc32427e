// The rules of the cautions at their boundaries and in their whole words,
// through the program: one table of fixture runs, each asserting exactly
// which cautions the run and each data set get (in the results document,
// and the same lines on standard error).  The boundaries: the forced-choice
// caution with a guess rate of 0 and above it, and with the Bayesian
// method's free guess rate (not on yes/no data); a fitted lapse rate at its
// lower bound (0) and its upper one (0.06); the lack of fit at one degree
// of freedom; a fixed lapse rate that leaves the top levels no room, one
// that a level passes by chance alone, and a lapse rate of 0; dropped
// replicates just above 5 % and at exactly 5 %; one value and three values
// after the levels a header counts; 999 replications (the other runs have
// 1000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

struct Case {
  const char* what;
  std::vector<std::string> options;     // before the two data files
  std::string first, second;            // fixtures (cautions/... or examples/...), copied to a.txt, b.txt
  std::string replications;             // none for the Bayesian method
  std::vector<std::string> run;         // the run's cautions
  std::vector<std::string> set1, set2;  // each set's
};

const std::string A = "data set 1 (\"a.txt\"): ";
const std::string B = "data set 2 (\"b.txt\"): ";
const std::string FORCED_2 =
    "the proportions at the lowest levels lie near a common floor of 1/2, as in a "
    "2-alternative forced-choice task; without a guess rate the threshold and gradient are "
    "biased: use --method ml --afc 2";
const std::string FORCED_FREE_2 =
    "the proportions at the lowest levels lie near a common floor of 1/2, as in a "
    "2-alternative forced-choice task; with the guess rate free the fit can put it far below "
    "1/2 and the threshold with it: give --afc 2";
const std::string FEW = "fewer than 1000 bootstrap replications: the result is approximate";
std::string no_room(const char* ceiling) {
  return std::string("some levels lie above 1 - the lapse rate, ") + ceiling +
         ", where the model cannot reach them, so the lack of fit is large and the estimates are "
         "strained: fix a smaller lapse rate or fit it with --lapse fit";
}
std::string dropped(const char* per_cent) {
  return std::string(per_cent) +
         " % of the bootstrap replicates had no finite estimate and were left out, so the "
         "intervals may be too narrow (in simulations of 2AFC data, the 95 % intervals covered "
         "the truth in only 64-93 % of the runs that left out 5-10 %)";
}

using CautionRules = ProgramTest;

TEST_F(CautionRules, EachRuleAtItsBoundaryWithItsWholeText) {
  const std::vector<std::string> ml = {"--method", "ml"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = ml;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Case cases[] = {
      {"forced-choice data analysed with a guess rate of 0", ml,
       "examples/2afc_observer_a.txt", "examples/2afc_observer_b.txt", "1000", {},
       {A + FORCED_2}, {B + FORCED_2}},
      {"the same with a guess rate of 0.05: no forced-choice caution", with({"--guess", "0.05"}),
       "examples/2afc_observer_a.txt", "examples/2afc_observer_b.txt", "1000", {}, {}, {}},
      {"the same as 2AFC", with({"--afc", "2"}), "examples/2afc_observer_a.txt",
       "examples/2afc_observer_b.txt", "1000", {}, {}, {}},
      {"fitted lapse rates at the upper and at the lower bound",
       with({"--afc", "2", "--lapse", "fit"}), "cautions/lapse_high.txt",
       "examples/2afc_observer_a.txt", "1000", {},
       {A + "the fitted lapse rate is at its upper bound, 0.06"},
       {B + "the fitted lapse rate is at its lower bound, 0"}},
      // (P_1 stands for the document's p-value of the first set, as %.2g.)
      {"lack of fit at one degree of freedom", ml, "cautions/three_levels_mistyped.txt",
       "cautions/yes_no.txt", "1000", {},
       {A + "the lack of fit is significant (p = P_1): the data vary more than the binomial "
            "model allows, so the intervals are too narrow; check the data for a mistyped count, "
            "or give --overdispersion on for a bootstrap that allows for the extra variation"},
       {}},
      {"the same with --overdispersion on, which allows for it: no caution",
       with({"--overdispersion", "on"}), "cautions/three_levels_mistyped.txt",
       "cautions/yes_no.txt", "1000", {}, {}, {}},
      {"the same with a fitted lapse rate: no degree of freedom, no p-value",
       with({"--lapse", "fit"}), "cautions/three_levels_mistyped.txt", "cautions/yes_no.txt",
       "1000", {}, {A + "the fitted lapse rate is at its lower bound, 0"},
       {B + "the fitted lapse rate is at its lower bound, 0"}},
      // A fitted function pressed against its ceiling makes many simulated
      // sets steps: the share of replicates dropped is the bootstrap's at
      // the default seed, on any number of threads.
      {"a fixed lapse rate that leaves the top level no room",
       with({"--afc", "2", "--lapse", "0.2"}), "cautions/no_room_at_top.txt",
       "cautions/within_ceiling.txt", "1000", {dropped("23.0")}, {A + no_room("0.8")}, {}},
      {"a top level above the ceiling by chance alone", with({"--afc", "2", "--lapse", "0.2"}),
       "cautions/top_above_ceiling_by_chance.txt", "cautions/within_ceiling.txt", "1000",
       {dropped("20.1")}, {}, {}},
      {"a lapse rate of 0: no caution on room", with({"--afc", "2", "--lapse", "0"}),
       "cautions/no_room_at_top.txt", "cautions/within_ceiling.txt", "1000", {}, {}, {}},
      {"5.2 % of the replicates dropped", with({"--afc", "2"}),
       "cautions/dropped_above_5_percent.txt", "examples/2afc_observer_a.txt", "1000",
       {dropped("5.2")}, {}, {}},
      {"exactly 5 % of the replicates dropped", with({"--afc", "2"}),
       "cautions/dropped_5_percent.txt", "examples/2afc_observer_a.txt", "1000", {}, {}, {}},
      {"one value after the levels", ml, "cautions/one_value_after.txt", "cautions/yes_no.txt",
       "1000",
       {"data file \"a.txt\": its header counts 6 levels, and the 1 value after them was not "
        "read"},
       {}, {}},
      {"three values after the levels", ml, "cautions/seventh_level.txt", "cautions/yes_no.txt",
       "1000",
       {"data file \"a.txt\": its header counts 6 levels, and the 3 values after them were not "
        "read"},
       {}, {}},
      // The Bayesian method fits the guess rate without --guess or --afc:
      // on 2AFC data the fit puts it near 0 (its prior's mode).
      {"forced-choice data, by the Bayesian method with a free guess rate", {"--method", "bayes"},
       "examples/2afc_observer_a.txt", "examples/2afc_observer_b.txt", "", {},
       {A + FORCED_FREE_2}, {B + FORCED_FREE_2}},
      {"the same with the guess rate fixed at 0", {"--method", "bayes", "--guess", "0"},
       "examples/2afc_observer_a.txt", "examples/2afc_observer_b.txt", "", {}, {A + FORCED_2},
       {B + FORCED_2}},
      {"the same as 2AFC: no forced-choice caution", {"--method", "bayes", "--afc", "2"},
       "examples/2afc_observer_a.txt", "examples/2afc_observer_b.txt", "", {}, {}, {}},
      {"yes/no data with a free guess rate: no forced-choice caution", {"--method", "bayes"},
       "cautions/yes_no.txt", "cautions/yes_no.txt", "", {}, {}, {}},
      {"999 replications", ml, "cautions/yes_no.txt", "cautions/yes_no.txt", "999", {FEW}, {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [from, to] : {std::pair{c.first, "a.txt"}, std::pair{c.second, "b.txt"}}) {
      const std::string source =
          from.rfind("examples/", 0) == 0 ? example(from.substr(9)) : fixture(from);
      std::filesystem::copy_file(source, path(to),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> arguments = {"--json", "out.json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    for (const char* operand : {"a.txt", "b.txt"}) arguments.push_back(operand);
    if (!c.replications.empty()) arguments.push_back(c.replications);
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    const Json d = Json::parse(read_file(path("out.json")));
    std::vector<std::string> set1 = c.set1;
    for (std::string& text : set1) {
      const std::size_t at = text.find("P_1");
      if (at == std::string::npos) continue;
      const Json& fit = d["data_sets"][0]["fit"];
      EXPECT_EQ(fit["df"], 1);
      ASSERT_LT(fit["p_value"].get<double>(), 0.05);
      char p[32];
      std::snprintf(p, sizeof p, "%.2g", fit["p_value"].get<double>());
      text.replace(at, 3, p);
    }
    EXPECT_EQ(d["cautions"].get<std::vector<std::string>>(), c.run);
    EXPECT_EQ(d["data_sets"][0]["cautions"].get<std::vector<std::string>>(), set1);
    EXPECT_EQ(d["data_sets"][1]["cautions"].get<std::vector<std::string>>(), c.set2);
    // Standard error has each of them as a line of its own, but for the
    // caution on few replications, which the report prints.
    std::vector<std::string> lines, expected;
    const std::vector<std::string>* lists[] = {&c.run, &set1, &c.set2};
    for (const std::vector<std::string>* list : lists)
      for (const std::string& caution : *list)
        if (caution != FEW) expected.push_back("tarnwick: " + caution);
    std::size_t start = 0;
    for (std::size_t end; (end = r.errors.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(r.errors.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
