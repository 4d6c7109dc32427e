// The whole report of a run, byte for byte, and the layout of its bootstrap
// summary.
//
// The golden files under fixtures/bootstrap/ are regression checks: they were
// produced once by the program itself, in an empty directory with standard
// output to a file,
//   tarnwick small_a.txt small_b.txt N > report_N.txt   (N = 1, 999, 1000, 5000)
//   tarnwick criteria_a.txt criteria_b.txt 1000 > report_criteria.txt
//   tarnwick large_a.txt large_b.txt 1000 > report_large.txt
// with fitted_curve1.txt and fitted_curve2.txt of the first kept as
// curve_a.txt and curve_b.txt, after their layout had been checked as the
// tests below check it, and their rows against the library's own bootstrap.
// They pin the digits; they do not prove them right: the bootstrap's numbers
// are checked independently in bootstrap_test.cpp, its binomial draws in
// binomial_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bootstrap/binomial.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/uniform_random.h"
#include "input/data_set_reader.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace {
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of a field printed by "%9.4f", or a failure if the field is not
// in that form.
testing::AssertionResult field_value(const std::string& field, double* value) {
  char* end = nullptr;
  *value = std::strtod(field.c_str(), &end);
  char reformatted[64];
  std::snprintf(reformatted, sizeof reformatted, "%9.4f", *value);
  if (field.size() != 9 || end != field.c_str() + field.size() || field != reformatted)
    return testing::AssertionFailure() << "\"" << field << "\" is not a %9.4f field";
  return testing::AssertionSuccess();
}

struct Row {
  double sd;
  double lower95, upper95, lower90, upper90;
};

// Reads "<label>%9.4f        [%9.4f,%9.4f]    [%9.4f,%9.4f]".
testing::AssertionResult parse_row(const std::string& line, const std::string& label, Row* row) {
  const std::string::size_type l = label.size();
  if (line.size() != l + 63 || line.compare(0, l, label) != 0 ||
      line.compare(l + 9, 9, "        [") != 0 || line.compare(l + 27, 1, ",") != 0 ||
      line.compare(l + 37, 6, "]    [") != 0 || line.compare(l + 52, 1, ",") != 0 ||
      line.back() != ']')
    return testing::AssertionFailure() << "not a summary row for \"" << label << "\": \"" << line
                                       << "\"";
  double* values[5] = {&row->sd, &row->lower95, &row->upper95, &row->lower90, &row->upper90};
  const std::string::size_type starts[5] = {l, l + 18, l + 28, l + 43, l + 53};
  for (int k = 0; k < 5; ++k) {
    const testing::AssertionResult ok = field_value(line.substr(starts[k], 9), values[k]);
    if (!ok) return ok;
  }
  return testing::AssertionSuccess();
}

// The point difference printed by "<label>%9.4f" in the differences block.
double point_difference(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines)
    if (line.size() == label.size() + 9 && line.compare(0, label.size(), label) == 0) {
      double value;
      EXPECT_TRUE(field_value(line.substr(label.size()), &value));
      return value;
    }
  ADD_FAILURE() << "no line \"" << label << "\"";
  return 0;
}

const char* const LABELS[3] = {"threshold difference:  ", "gradient difference:   ",
                               "1/gradient difference: "};

// The summary at the end of the report: its heading, the replication count,
// the column heading and three rows in the order threshold, gradient,
// 1/gradient, each with five numbers.  Returns the rows.
std::vector<Row> check_summary(const std::string& output, int replications) {
  const std::vector<std::string> lines = lines_of(output);
  std::vector<Row> rows;
  if (lines.size() < 8) {
    ADD_FAILURE() << "report too short";
    return rows;
  }
  const size_t n = lines.size();
  EXPECT_EQ(lines[n - 8], "Now bootstrapping ...");
  EXPECT_EQ(lines[n - 7], "");
  EXPECT_EQ(lines[n - 6],
            "BOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES");
  EXPECT_EQ(lines[n - 5],
            "(based on " + std::to_string(replications) + " bootstrap replications)");
  EXPECT_EQ(lines[n - 4],
            "                            SD                   95% CIs                  90% CIs");
  for (int k = 0; k < 3; ++k) {
    Row row{};
    EXPECT_TRUE(parse_row(lines[n - 3 + k], LABELS[k], &row));
    rows.push_back(row);
  }
  EXPECT_EQ(output.back(), '\n');
  return rows;
}

struct ProgramRun {
  int status;
  std::string output, curve1, curve2;
};

// The runs of the report's tests, each in an empty directory of its own.
class ReportRuns : public ProgramTest {
 protected:
  ProgramRun run_in_fresh_directory(const std::vector<std::string>& arguments) {
    const std::string directory = fresh_directory();
    const ProgramResult result = run_in(directory, arguments);
    return ProgramRun{result.exit_status, result.output,
                      read_file(directory + "/fitted_curve1.txt"),
                      read_file(directory + "/fitted_curve2.txt")};
  }
};

struct FittedSets {
  DataSet sets[2];
  FitOutcome outcomes[2];
};

// Two fixture files read and fitted as the program does.
FittedSets fitted_sets(const char* name1, const char* name2) {
  FittedSets f;
  const char* names[2] = {name1, name2};
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(read_data_set(fixture(names[k]).c_str(), k + 1, &f.sets[k], nullptr));
    f.outcomes[k] = empty_fit_outcome();
    probit_fit(f.sets[k], &f.outcomes[k]);
  }
  return f;
}

// The three rows as the library's own bootstrap of a fixture pair gives
// them, from the program's seeding, printed in the order threshold,
// gradient, 1/gradient.
std::vector<std::string> library_rows(int replications,
                                      const char* name1 = "bootstrap/small_a.txt",
                                      const char* name2 = "bootstrap/small_b.txt") {
  const FittedSets f = fitted_sets(name1, name2);
  Drand48 uniform = drand48_seeded(19961996);
  const BootstrapResult b = bootstrap_differences(f.sets[0], f.outcomes[0].line, f.sets[1],
                                                  f.outcomes[1].line, f.outcomes[0], replications,
                                                  &uniform);
  EXPECT_EQ(b.status, BootstrapStatus::complete);
  const float sd[3] = {b.summary.threshold.sd, b.summary.gradient.sd,
                       b.summary.inverse_gradient.sd};
  const Interval interval[3] = {b.summary.threshold.interval, b.summary.gradient.interval,
                                b.summary.inverse_gradient.interval};
  std::vector<std::string> rows;
  for (int k = 0; k < 3; ++k) {
    char row[200];
    std::snprintf(row, sizeof row, "%s%9.4f        [%9.4f,%9.4f]    [%9.4f,%9.4f]", LABELS[k],
                  sd[k], interval[k].lower95, interval[k].upper95, interval[k].lower90,
                  interval[k].upper90);
    rows.push_back(row);
  }
  return rows;
}

class WholeReport : public ReportRuns, public testing::WithParamInterface<int> {};

TEST_P(WholeReport, FixturePairMatchesItsGoldenFile) {
  const int replications = GetParam();
  const std::vector<std::string> arguments = {fixture("bootstrap/small_a.txt"),
                                              fixture("bootstrap/small_b.txt"),
                                              std::to_string(replications)};
  const ProgramRun first = run_in_fresh_directory(arguments);
  const ProgramRun second = run_in_fresh_directory(arguments);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.output, second.output);
  EXPECT_EQ(first.curve1, second.curve1);
  EXPECT_EQ(first.curve2, second.curve2);

  const std::vector<Row> rows = check_summary(first.output, replications);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> lines = lines_of(first.output);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(LABELS[k]);
    const Row& r = rows[k];
    EXPECT_LE(r.lower95, r.lower90);
    EXPECT_LE(r.lower90, r.upper90);
    EXPECT_LE(r.upper90, r.upper95);
    if (replications == 1) {
      EXPECT_EQ(r.sd, 0.0);
      EXPECT_EQ(r.lower95, r.upper95);
      EXPECT_EQ(r.lower90, r.lower95);
      EXPECT_EQ(r.upper90, r.lower95);
    } else {
      EXPECT_GT(r.sd, 0.0);
    }
  }
  const std::vector<std::string> expected = library_rows(replications);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[lines.size() - 3 + k], expected[k]);

  const bool warned =
      first.output.find("\nNumber of bootstrap replications is less than 1000!\n") !=
      std::string::npos;
  EXPECT_EQ(warned, replications < 1000);

  const std::string golden = "bootstrap/report_" + std::to_string(replications) + ".txt";
  EXPECT_EQ(first.output, read_file(fixture(golden))) << golden;
  EXPECT_EQ(first.curve1, read_file(fixture("bootstrap/curve_a.txt")));
  EXPECT_EQ(first.curve2, read_file(fixture("bootstrap/curve_b.txt")));
}

INSTANTIATE_TEST_SUITE_P(Replications, WholeReport, testing::Values(1, 999, 1000, 5000));

// Golden reports of pairs that reach what the fixture pair does not: sets at
// the criteria 0.5 and 0.75, each refitted at its own, and sets of 400
// trials per level, whose middle levels expect more than 30 positives and so
// are drawn by BTPE.
struct GoldenPair {
  const char* name;
  const char* set1;
  const char* set2;
  const char* report;
  bool different_criteria;
  bool btpe;  // some level drawn by BTPE
};

void PrintTo(const GoldenPair& pair, std::ostream* out) { *out << pair.name; }

class GoldenPairReport : public ReportRuns, public testing::WithParamInterface<GoldenPair> {};

TEST_P(GoldenPairReport, MatchesItsGoldenFile) {
  const GoldenPair& pair = GetParam();
  const ProgramRun run =
      run_in_fresh_directory({fixture(pair.set1), fixture(pair.set2), "1000"});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(check_summary(run.output, 1000).size(), 3u);
  const std::vector<std::string> lines = lines_of(run.output);
  const std::vector<std::string> expected = library_rows(1000, pair.set1, pair.set2);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[lines.size() - 3 + k], expected[k]);
  EXPECT_EQ(run.output, read_file(fixture(pair.report))) << pair.report;

  // What the pair is there for.
  const FittedSets f = fitted_sets(pair.set1, pair.set2);
  EXPECT_EQ(f.sets[0].criterion != f.sets[1].criterion, pair.different_criteria);
  int btpe_levels = 0;
  for (int k = 0; k < 2; ++k) {
    const DataSet& set = f.sets[k];
    const ProbitLine& line = f.outcomes[k].line;
    for (int i = 0; i < set.level_count; ++i) {
      BinomialSetup setup;
      binomial_setup(normal_cdf(static_cast<float>(static_cast<long double>(line.slope) *
                                                       set.levels[i] +
                                                   line.intercept)),
                     set.trials[i], &setup);
      if (setup.xnp >= 30) ++btpe_levels;
    }
  }
  EXPECT_EQ(btpe_levels > 0, pair.btpe);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, GoldenPairReport,
    testing::Values(GoldenPair{"DifferentCriteria", "bootstrap/criteria_a.txt",
                               "bootstrap/criteria_b.txt", "bootstrap/report_criteria.txt", true,
                               false},
                    GoldenPair{"LargeTrialCounts", "bootstrap/large_a.txt",
                               "bootstrap/large_b.txt", "bootstrap/report_large.txt", false,
                               true}),
    [](const testing::TestParamInfo<GoldenPair>& pair) { return std::string(pair.param.name); });

using WholeReportSummary = ReportRuns;

// For the example data each row's 95 % interval holds the point difference
// of the same name and not that of the other gradient row, so rows printed
// under the wrong label would show.
TEST_F(WholeReportSummary, DefaultCountIsNamedInTheSummary) {
  const ProgramRun run =
      run_in_fresh_directory({example("baseline.txt"), example("adapted.txt")});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Default number of bootstrap replications set to 1000.\n"),
            std::string::npos);
  const std::vector<Row> rows = check_summary(run.output, 1000);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> lines = lines_of(run.output);
  double points[3];
  for (int k = 0; k < 3; ++k) points[k] = point_difference(lines, LABELS[k]);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(LABELS[k]);
    EXPECT_LT(rows[k].lower95, points[k]);
    EXPECT_GT(rows[k].upper95, points[k]);
  }
  EXPECT_FALSE(rows[1].lower95 < points[2] && points[2] < rows[1].upper95 &&
               rows[2].lower95 < points[1] && points[1] < rows[2].upper95);
}

// The same file twice: every printed difference is 0.0000 (not -0.0000),
// while the bootstrap finds them spread.
TEST_F(WholeReportSummary, IdenticalFilesGiveZeroDifferencesButPositiveSDs) {
  const ProgramRun run = run_in_fresh_directory(
      {fixture("bootstrap/small_a.txt"), fixture("bootstrap/small_a.txt"), "1000"});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = lines_of(run.output);
  for (const char* label : LABELS)
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(label) + "   0.0000"),
              lines.end())
        << label;
  for (const Row& row : check_summary(run.output, 1000)) {
    EXPECT_GT(row.sd, 0.0);
    EXPECT_LT(row.lower95, 0.0);
    EXPECT_GT(row.upper95, 0.0);
  }
  EXPECT_EQ(run.curve1, run.curve2);
}
}  // namespace
