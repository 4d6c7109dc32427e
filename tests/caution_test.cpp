// The cautions that say what the numbers are worth, through the program:
// each on standard error and in the results document, in the report of the
// maximum-likelihood method, and never in the classic report, whose text
// is fixed.  One small fixture shows each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

std::string caution_fixture(const std::string& name) { return fixture("cautions/" + name); }

// Every caution of a document, the run's and each set's.
std::string all_cautions(const Json& d) {
  std::string all;
  for (const Json& c : d["cautions"]) all += c.get<std::string>() + "\n";
  for (const Json& set : d["data_sets"])
    for (const Json& c : set["cautions"]) all += c.get<std::string>() + "\n";
  return all;
}

using Cautions = ProgramTest;

struct Case {
  const char* what;
  std::vector<std::string> arguments;  // the options and operands, no --json
  std::string caution;                 // a piece of its words
  bool ml;                             // the report is the maximum-likelihood method's
};

TEST_F(Cautions, EachGoesToStandardErrorAndTheDocumentAndTheNewerReports) {
  const std::string yes_no = caution_fixture("yes_no.txt");
  const std::string two_afc = example("2afc_observer_a.txt");
  const Case cases[] = {
      {"the classic iteration did not settle",
       {fixture("../reference/data/classic_failure.txt"), yes_no, "100"},
       "the probit fit did not converge, so its estimates and the intervals built on them are "
       "unreliable",
       false},
      {"a count of 400 trials where 40 were run",
       {caution_fixture("mistyped_trials.txt"), yes_no, "100"},
       "(\"" + caution_fixture("mistyped_trials.txt") + "\"): the lack of fit is significant",
       false},
      {"different criteria", {yes_no, two_afc, "100"}, "different criteria (0.5 and 0.75)",
       false},
      {"a level after those the header counts",
       {caution_fixture("seventh_level.txt"), yes_no, "100"},
       "its header counts 6 levels, and the 3 values after them were not read", false},
      {"a replication count followed by more arguments",
       {yes_no, yes_no, "2000", "extra"},
       "\"2000\", \"extra\" were ignored", false},
      {"forced-choice data without a guess rate",
       {two_afc, example("2afc_observer_b.txt"), "100"},
       "as in a 2-alternative forced-choice task; without a guess rate", false},
      {"forced-choice data without a guess rate, by maximum likelihood",
       {"--method", "ml", two_afc, example("2afc_observer_b.txt"), "100"},
       "use --method ml --afc 2", true},
      {"forced-choice data with a free guess rate, by the Bayesian method",
       {"--method", "bayes", two_afc, example("2afc_observer_b.txt")},
       "with the guess rate free the fit can put it far below 1/2 and the threshold with it: "
       "give --afc 2",
       true},
      {"the lack of fit of a maximum-likelihood fit",
       {"--method", "ml", caution_fixture("mistyped_trials.txt"), yes_no, "100"},
       "the lack of fit is significant", true},
      {"a fitted lapse rate at its bound",
       {"--method", "ml", "--afc", "2", "--lapse", "fit", caution_fixture("lapse_high.txt"),
        two_afc, "100"},
       "the fitted lapse rate is at its upper bound, 0.06", true},
      {"a lapse rate that leaves no room",
       {"--method", "ml", "--afc", "2", "--lapse", "0.2", caution_fixture("all_correct_top.txt"),
        two_afc, "100"},
       "some levels lie above 1 - the lapse rate, 0.8", true},
      {"replicates without an estimate",
       {"--method", "ml", "--afc", "2", caution_fixture("steep_2afc.txt"), two_afc, "400"},
       "of the bootstrap replicates had no finite estimate and were left out", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"--json", "out.json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult r = run_program(arguments, dir_, 60);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    EXPECT_NE(r.errors.find(c.caution), std::string::npos) << r.errors;
    EXPECT_EQ(not_cautions(r.errors), "");
    const Json d = Json::parse(read_file(dir_ + "/out.json"));
    EXPECT_NE(all_cautions(d).find(c.caution), std::string::npos) << all_cautions(d);
    // The classic report keeps its text; the other methods' reports print
    // the caution.
    const std::size_t in_report = r.output.find(c.caution);
    if (c.ml) {
      EXPECT_NE(in_report, std::string::npos) << r.output;
    } else {
      EXPECT_EQ(in_report, std::string::npos) << r.output;
    }
  }
}

// The caution on replicates left out comes with more than 5 % of them left
// out, as its words say, and not with 5 % or less: the steep 2AFC set leaves
// out 2 of its first 39, 40 and 41 replicates (5.1, 5.0 and 4.9 %), the
// 2AFC example none.
TEST_F(Cautions, ReplicatesLeftOutFromMoreThanFivePerCent) {
  const std::string left_out = "of the bootstrap replicates had no finite estimate";
  const struct {
    const char* count;
    bool cautioned;
  } cases[] = {{"39", true}, {"40", false}, {"41", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const ProgramResult r = run_program(
        {"--json", "out.json", "--method", "ml", "--afc", "2", caution_fixture("steep_2afc.txt"),
         example("2afc_observer_a.txt"), c.count},
        dir_, 60);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    const Json d = Json::parse(read_file(dir_ + "/out.json"));
    // The boundary rests on these counts; a change of the fit or of the
    // generator that moves them calls for other replication counts.
    ASSERT_EQ(d["bootstrap"]["no_estimate"], 2);
    ASSERT_EQ(d["bootstrap"]["replications"], std::stoi(c.count));
    EXPECT_EQ(all_cautions(d).find(left_out) != std::string::npos, c.cautioned) << all_cautions(d);
    EXPECT_EQ(r.errors.find(left_out) != std::string::npos, c.cautioned) << r.errors;
    EXPECT_EQ(r.output.find(left_out) != std::string::npos, c.cautioned) << r.output;
    if (c.cautioned) {
      EXPECT_NE(r.errors.find("5.1 % " + left_out), std::string::npos) << r.errors;
    }
  }
}

// Ordinary, well-fitting data with the same criteria give no caution.
TEST_F(Cautions, NoneOnOrdinaryData) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{example("baseline.txt"), example("adapted.txt")},
        std::vector<std::string>{"--method", "ml", example("baseline.txt"), example("adapted.txt")},
        std::vector<std::string>{"--method", "ml", "--afc", "2", example("2afc_observer_a.txt"),
                                 example("2afc_observer_b.txt")}}) {
    const ProgramResult r = run_program(arguments, dir_, 60);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output.find("CAUTION"), std::string::npos) << r.output;
  }
}

// A criterion replaced by 0.5 is said on standard error with the file and
// the value read, as well as in the echo.
TEST_F(Cautions, ACriterionReplacedIsNamedWithItsFileAndValue) {
  write_file(dir_ + "/percent.txt", "4 75   the criterion written in per cent\n"
                                    "1 40 5\n2 40 15\n3 40 28\n4 40 37\n");
  const ProgramResult r =
      run_program({"percent.txt", caution_fixture("yes_no.txt"), "100"}, dir_, 60);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.output.find("assuming that criterion p = 0.5\n"), std::string::npos);
  EXPECT_NE(r.errors.find("tarnwick: data file \"percent.txt\": the criterion 75 of its header "
                          "is not a proportion strictly between 0 and 1, so 0.5 is used "
                          "(did you mean 0.75?)\n"),
            std::string::npos)
      << r.errors;
}
}  // namespace
