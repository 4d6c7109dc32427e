// Runs the program on data that push every stage to its limits and checks
// that each run ends in one of the two orderly ways: a complete report
// (status 0, the bootstrap summary printed) or a clear message and status 1.
// A crash, a signal, a sanitizer report on standard error or a time-out is a
// failure.  Inputs kept from fuzzing are replayed the same way; those of the
// Bayesian runs must also print no number that is none (nan, inf).
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bayes_input.h"
#include "fuzz_support.h"
#include "program_runner.h"
#include "program_test.h"
#include "run_input.h"
#include "table_run_input.h"

namespace {

// Generous for a sanitized Debug build; the worst case here takes well under
// a second in a Release build.
constexpr double TIME_LIMIT_SECONDS = 60;

// Each message that ends a run with status 1, as its last paragraph begins.
const char* const FATAL_MESSAGES[] = {
    "Failed to open data file",
    "Failed to read data file",
    "Data file ",
    "The first line of data file ",
    "Header line of data file ",
    "Number of levels or criterion performance not given",
    "Number of stimulus levels",
    "Level ",
    "Stimulus level of level ",
    "Number of bootstrap replications",
    "No bootstrap: data set ",
    "No maximum-likelihood fit of data set ",
    "Bootstrap abandoned: ",
};

constexpr char SUMMARY[] =
    "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n";

enum Ending { COMPLETE, NO_ESTIMATE, ABANDONED, BAD_INPUT, EITHER };

// The paragraph after the last blank line that begins a message.
std::string last_paragraph(const std::string& output) {
  const std::size_t at = output.rfind("\n\n");
  return at == std::string::npos ? output : output.substr(at + 2);
}

// Checks that a run ended in order, and in the expected way unless EITHER.
void expect_orderly(const ProgramResult& result, Ending expected, const std::string& where,
                    const std::string& directory) {
  SCOPED_TRACE(where);
  ASSERT_FALSE(result.timed_out) << "no end within " << TIME_LIMIT_SECONDS << " s";
  ASSERT_NE(result.exit_status, -1) << "ended by a signal\n" << result.errors;
  if (result.exit_status == 0) {
    EXPECT_EQ(not_cautions(result.errors), "") << "standard error holds more than cautions";
    EXPECT_TRUE(expected == COMPLETE || expected == EITHER) << result.output;
    const std::size_t at = result.output.find(SUMMARY);
    ASSERT_NE(at, std::string::npos) << result.output;
    // Heading, count, column heads and three rows; the maximum-likelihood
    // method adds its bootstrap p-values in four lines.
    // Its report may go on with cautions on the spread, each a blank line
    // and one "CAUTION: ...!" line.
    const bool ml = result.output.find("\nMethod: maximum likelihood") != std::string::npos;
    std::string summary = result.output.substr(at);
    // The report of a method other than the classic one then gives each
    // set's own spread.
    const std::size_t own = summary.find("\nSTANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF EACH");
    if (own != std::string::npos) summary.erase(own);
    for (std::size_t caution; (caution = summary.rfind("\n\nCAUTION: ")) != std::string::npos &&
                              summary.back() == '\n' &&
                              summary.find('\n', caution + 2) == summary.size() - 1;)
      summary.erase(caution + 1);
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), ml ? 11 : 7)
        << "a summary of heading, count, column heads and three rows";
    // The plot loop ends after 51 points or so whatever the range: even a
    // step that rounds down to one unit in the last place of x still moves
    // x by at least 2/3 of the step, so there are never more than 77.
    for (const char* name : {"/fitted_curve1.txt", "/fitted_curve2.txt"}) {
      const std::string plot = read_file(directory + name);
      EXPECT_LE(std::count(plot.begin(), plot.end(), '\n'), 77) << name;
    }
    return;
  }
  ASSERT_EQ(result.exit_status, 1) << result.output;
  EXPECT_NE(expected, COMPLETE) << result.output;
  const std::string message = last_paragraph(result.output);
  // Standard output is a pipe: the message goes to standard error too, and
  // nothing else does.
  EXPECT_EQ(result.errors.rfind("tarnwick: ", 0), 0u) << result.errors;
  EXPECT_TRUE(result.errors.size() >= message.size() &&
              result.errors.compare(result.errors.size() - message.size(), message.size(),
                                    message) == 0)
      << "standard error: " << result.errors;
  const bool known = std::any_of(std::begin(FATAL_MESSAGES), std::end(FATAL_MESSAGES),
                                 [&](const char* m) { return message.rfind(m, 0) == 0; });
  EXPECT_TRUE(known) << "no clear message at the end:\n" << result.output;
  if (expected == NO_ESTIMATE) {
    EXPECT_EQ(message.rfind("No bootstrap: data set ", 0), 0u) << result.output;
  }
  if (expected == ABANDONED) {
    EXPECT_EQ(message.rfind("Bootstrap abandoned: ", 0), 0u) << result.output;
  }
  if (expected == BAD_INPUT) {
    EXPECT_NE(message.rfind("No bootstrap: data set ", 0), 0u) << result.output;
    EXPECT_NE(message.rfind("Bootstrap abandoned: ", 0), 0u) << result.output;
  }
}

ProgramResult run_pair(const std::string& directory, const std::string& text1,
                       const std::string& text2, const std::vector<std::string>& count) {
  write_file(directory + "/data1.txt", text1);
  write_file(directory + "/data2.txt", text2);
  std::vector<std::string> arguments{"data1.txt", "data2.txt"};
  arguments.insert(arguments.end(), count.begin(), count.end());
  return run_program(arguments, directory, TIME_LIMIT_SECONDS);
}

// Each case's runs in an empty directory of its own (fresh_directory()).
using Reliability = ProgramTest;

std::string repeated_levels(int count, const std::string& row) {
  std::string text = std::to_string(count) + " 0.5\n";
  for (int i = 0; i < count; ++i) text += row;
  return text;
}

struct Case {
  const char* name;
  std::string data;
  Ending ending;
};

const std::vector<Case>& pathological_sets() {
  static const std::vector<Case> cases = {
      {"all levels equal", "3 0.5\n2 10 2\n2 10 5\n2 10 8\n", NO_ESTIMATE},
      {"two levels", "2 0.5\n1 10 3\n2 10 7\n", COMPLETE},
      {"a single level", "1 0.5\n1.0 10 5\n", NO_ESTIMATE},
      {"flat proportions", "4 0.5\n1 10 5\n2 10 5\n3 10 5\n4 10 5\n", NO_ESTIMATE},
      {"no positive response", "3 0.5\n1 10 0\n2 10 0\n3 10 0\n", NO_ESTIMATE},
      {"all responses positive", "3 0.5\n1 10 10\n2 10 10\n3 10 10\n", NO_ESTIMATE},
      {"alternating 0 and 1", "6 0.5\n1 1 0\n2 1 1\n3 1 0\n4 1 1\n5 1 0\n6 1 1\n", COMPLETE},
      {"one trial, steps 0 and 1", "2 0.5\n1 1 0\n2 1 1\n", COMPLETE},
      {"trials at the 32-bit limit",
       "4 0.5\n1 2147483647 100\n2 2147483647 1000000000\n3 2147483647 2000000000\n"
       "4 2147483647 2147483600\n",
       COMPLETE},
      {"trials at the limit, none and all positive",
       "3 0.5\n1 2147483647 0\n2 2147483647 2147483647\n3 2147483647 1\n", NO_ESTIMATE},
      {"trials beyond the limit saturate", "2 0.5\n1 99999999999 5\n2 99999999999 99999999998\n",
       EITHER},
      {"levels near the float limits", "3 0.5\n-3e38 10 1\n1e-38 10 5\n3e38 10 9\n", NO_ESTIMATE},
      {"levels all near the largest float", "3 0.5\n3e38 20 3\n3.1e38 20 10\n3.2e38 20 17\n",
       NO_ESTIMATE},
      {"levels near the smallest normal float",
       "3 0.5\n1e-38 20 3\n2e-38 20 10\n3e-38 20 17\n", NO_ESTIMATE},
      {"subnormal levels", "3 0.5\n1e-45 20 3\n2e-45 20 10\n3e-45 20 17\n", NO_ESTIMATE},
      {"a spread lost at single precision", "2 0.5\n1e7 20 5\n10000000.1 20 15\n", NO_ESTIMATE},
      {"a spread of one unit in the last place",
       "3 0.5\n10000000 20 3\n10000001 20 10\n10000002 20 17\n", EITHER},
      {"a steep function on a tiny spread",
       "3 0.5\n0 1000 0\n1e-6 1000 500\n2e-6 1000 1000\n", COMPLETE},
      {"levels in falling order", "4 0.5\n4 20 2\n3 20 8\n2 20 13\n1 20 19\n", COMPLETE},
      {"equal first and last levels, negative slope",
       "4 0.5\n2 20 15\n1 20 18\n3 20 3\n2 20 10\n", COMPLETE},
      {"criterion not a number", "3 nan\n1 20 3\n2 20 10\n3 20 17\n", COMPLETE},
      {"criterion infinite", "3 -inf\n1 20 3\n2 20 10\n3 20 17\n", COMPLETE},
      {"500 levels of identical data", repeated_levels(500, "1.5 20 10\n"), NO_ESTIMATE},
      {"500 levels at two stimulus values", repeated_levels(250, "1 20 5\n2 20 15\n"),
       COMPLETE},
      {"an infinite level", "2 0.5\n1 10 3\ninf 10 7\n", BAD_INPUT},
      {"a level beyond float range", "2 0.5\n1 10 3\n1e39 10 7\n", BAD_INPUT},
      {"a level count beyond int range", "99999999999 0.5\n", BAD_INPUT},
      {"a negative level count", "-3 0.5\n", BAD_INPUT},
      {"zero trials", "2 0.5\n1 0 0\n2 10 7\n", BAD_INPUT},
      {"more positives than trials", "2 0.5\n1 10 11\n2 10 7\n", BAD_INPUT},
      {"negative positives", "2 0.5\n1 10 -1\n2 10 7\n", BAD_INPUT},
      {"too few levels", "3 0.5\n1 10 3\n2 10 7\n", BAD_INPUT},
      {"text in place of a number", "2 0.5\n1 10 3\n2 ten 7\n", BAD_INPUT},
      {"a NUL byte among the numbers", std::string("2 0.5\n1 10 3\n2 10\0 7\n", sizeof "2 0.5\n1 10 3\n2 10\0 7\n" - 1), BAD_INPUT},
      {"an empty file", "", BAD_INPUT},
      {"a header line longer than 99 characters",
       "2 0.5 " + std::string(200, 'x') + "\n1 10 3\n2 10 7\n", COMPLETE},
      {"a first line beyond 64 KiB", "2 0.5 " + std::string(70000, 'x') + "\n1 10 3\n2 10 7\n",
       BAD_INPUT},
      {"NUL bytes without a line end", std::string(100000, '\0'), BAD_INPUT},
      {"a number of 5000 digits", "2 0.5\n1." + std::string(5000, '1') + " 10 3\n2 10 7\n",
       BAD_INPUT},
  };
  return cases;
}

TEST_F(Reliability, PathologicalDataSetsEndInOrder) {
  for (const Case& c : pathological_sets()) {
    const std::string directory = fresh_directory();
    expect_orderly(run_pair(directory, c.data, c.data, {"20"}), c.ending, c.name, directory);
    // Against a well-behaved second set, so that either position is tried.
    const std::string good = read_file(example("baseline.txt"));
    const Ending against_good = c.ending == NO_ESTIMATE ? NO_ESTIMATE : EITHER;
    expect_orderly(run_pair(directory, good, c.data, {"20"}), against_good,
                   std::string(c.name) + ", as data set 2", directory);
    // The maximum-likelihood method, with a fitted lapse rate on threads,
    // ends in order too.
    expect_orderly(run_pair(directory, good, c.data,
                            {"--method", "ml", "--afc", "2", "--lapse", "fit", "--threads", "3",
                             "20"}),
                   EITHER, std::string(c.name) + ", maximum likelihood", directory);
  }
}

TEST_F(Reliability, NeverFittingSetAbandonsTheBootstrapAtTheDefaultCount) {
  // The initial fit succeeds, but the refits of data simulated from it keep
  // failing: the bootstrap gives up after 1000 rejections instead of running
  // without end.
  const std::string directory = fresh_directory();
  const std::string data = "2 0.5\n5 5 0\n1 1000 267\n";
  const ProgramResult result = run_pair(directory, data, data, {});
  expect_orderly(result, ABANDONED, "never-fitting set", directory);
  EXPECT_NE(result.output.find("(1000 replicates rejected)"), std::string::npos)
      << result.output;
}

// Six levels of 9e8 trials at fitted proportions from 6e-9 to 8e-8 (a
// fuzzing input that ran for 84 s): the maximum-likelihood bootstrap draws
// from the exact binomial law in double precision, so a level at p just
// above 2.98e-8 (where 1 - p in single precision is 1 - 2^-24, and the
// inversion's probabilities summed to 1e-11) or just below it (1 - p
// rounds to 1, every draw 0) is drawn at once and right.
TEST_F(Reliability, TinyProportionsOfHugeTrialsBootstrapAtOnce) {
  constexpr double QUICK_SECONDS = 10;
  const std::string data = read_file(fixture("fuzz/data_file/ml_tiny_proportions_huge_trials"));
  ASSERT_FALSE(data.empty());
  const std::string directory = fresh_directory();
  write_file(directory + "/data1.txt", data);
  write_file(directory + "/data2.txt", data);
  for (const char* threads : {"1", "3"}) {
    const ProgramResult result =
        run_program({"--method", "ml", "--threads", threads, "data1.txt", "data2.txt", "200"},
                    directory, QUICK_SECONDS);
    ASSERT_FALSE(result.timed_out) << "no end within " << QUICK_SECONDS << " s";
    expect_orderly(result, COMPLETE, std::string(threads) + " threads", directory);
  }
}

// The names of the files in a fixture directory, sorted.
std::vector<std::string> fixture_files(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(fixture(directory).c_str())) {
    while (const dirent* entry = readdir(d))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Reliability, FuzzInputsAsOneDataFileEndInOrder) {
  const std::vector<std::string> names = fixture_files("fuzz/data_file");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string data = read_file(fixture("fuzz/data_file/" + name));
    const std::string directory = fresh_directory();
    expect_orderly(run_pair(directory, data, data, {"20"}), EITHER, name, directory);
    expect_orderly(run_pair(directory, data, data, {"--method", "ml", "--threads", "2", "20"}),
                   EITHER, name + ", maximum likelihood", directory);
  }
}

TEST_F(Reliability, FuzzInputsOfWholeRunsEndInOrder) {
  const std::vector<std::string> names = fixture_files("fuzz/run");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string bytes = read_file(fixture("fuzz/run/" + name));
    const RunInput input = split_run_input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
    const std::string directory = fresh_directory();
    std::vector<std::string> arguments = input.options;
    arguments.push_back(std::to_string(input.replications));
    expect_orderly(run_pair(directory, input.file1, input.file2, arguments), EITHER, name,
                   directory);
  }
}

// The Bayesian whole-run target's inputs (layout in bayes_input.h), with the
// results document: a complete run gives the posteriors of the differences
// and prints no nan or inf, in the report or as a number of the document; a
// run that ends early says why on standard error.
TEST_F(Reliability, FuzzInputsOfBayesianRunsEndInOrder) {
  const std::vector<std::string> names = fixture_files("fuzz/bayes");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file(fixture("fuzz/bayes/" + name));
    const BayesInput input = split_bayes_input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size());
    const std::string directory = fresh_directory();
    std::vector<std::string> arguments = input.options;
    arguments.insert(arguments.end(), {"--json", "results.json"});
    const ProgramResult result = run_pair(directory, input.file1, input.file2, arguments);
    ASSERT_FALSE(result.timed_out);
    if (result.exit_status == 0) {
      EXPECT_NE(result.output.find("\nPOSTERIORS OF THE DIFFERENCES"), std::string::npos)
          << result.output;
      EXPECT_FALSE(prints_no_number(result.output)) << result.output;
      EXPECT_FALSE(json_has_bare_word(read_file(directory + "/results.json")));
      EXPECT_EQ(not_cautions(result.errors), "");
    } else {
      EXPECT_EQ(result.exit_status, 1) << result.output;
      EXPECT_EQ(result.errors.rfind("tarnwick: ", 0), 0u) << result.errors;
    }
  }
}

// The table-run target's inputs (layout in table_run_input.h), with the
// results document: a complete run (status 0, or 4 with conditions without
// an estimate) prints no nan or inf where the table names no condition so,
// nor as a number of the document; a run that ends early says why.
TEST_F(Reliability, FuzzInputsOfTableRunsEndInOrder) {
  const std::vector<std::string> names = fixture_files("fuzz/table_run");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file(fixture("fuzz/table_run/" + name));
    const TableRunInput input = split_table_run_input(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::string directory = fresh_directory();
    write_file(directory + "/table.csv", input.table);
    std::vector<std::string> arguments = input.options;
    arguments.insert(arguments.end(), {"--json", "results.json", "--table", "table.csv"});
    if (!input.count.empty()) arguments.push_back(input.count);
    const ProgramResult result = run_program(arguments, directory, TIME_LIMIT_SECONDS);
    ASSERT_FALSE(result.timed_out);
    if (result.exit_status == 0 || result.exit_status == 4) {
      EXPECT_TRUE(prints_no_number(input.table) || !prints_no_number(result.output))
          << result.output;
      EXPECT_FALSE(json_has_bare_word(read_file(directory + "/results.json")));
    } else {
      EXPECT_EQ(result.exit_status, 1) << result.output;
      EXPECT_EQ(result.errors.rfind("tarnwick: ", 0), 0u) << result.errors;
    }
  }
}
}  // namespace
