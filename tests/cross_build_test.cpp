// The program built with other compilers and build types prints the same
// bytes and writes the same plot data as this build: every rounding of the
// fit and of the bootstrap is fixed by the code, not by the optimiser.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "program_runner.h"
#include "program_test.h"

namespace {
// TARNWICK_OTHER_PROGRAMS_JOINED: the other programs' paths, separated by '|'.
std::vector<std::string> other_programs() {
  std::vector<std::string> programs;
  std::string all = TARNWICK_OTHER_PROGRAMS_JOINED;
  std::string::size_type start = 0;
  while (start <= all.size()) {
    const std::string::size_type bar = all.find('|', start);
    const std::string path =
        all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!path.empty()) programs.push_back(path);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return programs;
}

struct Case {
  const char* name;
  std::vector<std::string> arguments;
};

std::vector<Case> cases() {
  const std::string a = fixture("bootstrap/small_a.txt"), b = fixture("bootstrap/small_b.txt");
  const std::string base = example("baseline.txt"), adapted = example("adapted.txt");
  return {
      {"examples_default", {base, adapted}},
      {"examples_1", {base, adapted, "1"}},
      {"examples_999", {base, adapted, "999"}},
      {"examples_5000", {base, adapted, "5000"}},
      {"fixture_1", {a, b, "1"}},
      {"fixture_1000", {a, b, "1000"}},
      {"fixture_5000", {a, b, "5000"}},
      {"fixture_same_file_twice", {a, a, "1000"}},
      {"different_criteria", {fixture("bootstrap/criteria_a.txt"),
                              fixture("bootstrap/criteria_b.txt"), "1000"}},
      {"large_trial_counts",
       {fixture("bootstrap/large_a.txt"), fixture("bootstrap/large_b.txt"), "1000"}},
      {"a_billion_trials_twice",
       {fixture("bootstrap/huge_trials.txt"), fixture("bootstrap/huge_trials.txt"), "1000"}},
      // The results document, every float of the run in its shortest decimal.
      {"results_document", {"--json", "-", base, adapted, "1000"}},
      // The maximum-likelihood method, in double precision on several threads.
      {"ml_2afc",
       {"--method", "ml", "--afc", "2", example("2afc_observer_a.txt"),
        example("2afc_observer_b.txt"), "2000"}},
      {"bayes_2afc_document",
       {"--method", "bayes", "--afc", "2", "--json", "-", example("2afc_observer_a.txt"),
        example("2afc_observer_b.txt")}},
      {"bayes_logit_free_guess_table",
       {"--method", "bayes", "--sigmoid", "logit", "--table",
        example("masking_2afc_levels.csv")}},
      {"ml_table_document",
       {"--method", "ml", "--afc", "2", "--json", "-", "--table",
        example("masking_2afc_trials.csv"), "300"}},
      {"ml_logit_fitted_lapse_document",
       {"--method", "ml", "--sigmoid", "logit", "--lapse", "fit", "--json", "-", base, adapted,
        "1000"}},
      // The chosen intervals: BCa with its jackknife, highest-density ones.
      {"ml_bca_document",
       {"--method", "ml", "--sigmoid", "logit", "--lapse", "fit", "--interval", "bca", "--ci",
        "0.68,0.95,0.99", "--json", "-", base, adapted, "1000"}},
      {"bayes_hdi_document",
       {"--method", "bayes", "--interval", "hdi", "--ci", "0.5,0.99", "--json", "-", base,
        adapted}},
  };
}

struct Output {
  int status;
  std::string text, curve1, curve2;
};

class CrossBuild : public ProgramTest, public testing::WithParamInterface<std::string> {
 protected:
  // A run of program (this build's if empty) in an empty directory of its
  // own.
  Output run_build(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string directory = fresh_directory();
    const ProgramResult result = run_in(directory, arguments, 120, program);
    EXPECT_FALSE(result.timed_out) << program;
    return Output{result.exit_status, result.output, read_file(directory + "/fitted_curve1.txt"),
                  read_file(directory + "/fitted_curve2.txt")};
  }
};

TEST_P(CrossBuild, SameBytesAsThisBuild) {
  const std::string& program = GetParam();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Output ours = run_build("", c.arguments);
    const Output theirs = run_build(program, c.arguments);
    ASSERT_EQ(ours.status, 0);
    EXPECT_FALSE(ours.curve1.empty());
    EXPECT_EQ(theirs.status, ours.status);
    EXPECT_EQ(theirs.text, ours.text);
    EXPECT_EQ(theirs.curve1, ours.curve1);
    EXPECT_EQ(theirs.curve2, ours.curve2);
  }
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  // The last three components of the path (build directory, src, program),
  // made a valid test name.
  const std::string& path = info.param;
  std::string::size_type from = path.size();
  for (int k = 0; k < 3 && from != std::string::npos && from > 0; ++k)
    from = path.find_last_of('/', from - 1);
  const std::string tail = from == std::string::npos ? path : path.substr(from + 1);
  std::string name = std::to_string(info.index) + "_";
  for (const char ch : tail) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(OtherBuilds, CrossBuild, testing::ValuesIn(other_programs()),
                         test_name);
}  // namespace
