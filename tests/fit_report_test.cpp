// The fit report and the plot-data files, from the built program run as a
// user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "methods/set_analysis.h"
#include "output/plot_file.h"
#include "probit/fitted_curve.h"
#include "probit/normal.h"
#include "probit/probit_fit.h"
#include "records/data_set.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace {

const char* const SET1_HEADING = "\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET 1\n";
const char* const LAST_DIFFERENCE = "1/gradient difference: ";

// From the heading of set 1 to the end of the differences block.
std::string fit_report_block(const std::string& output) {
  const size_t start = output.find(SET1_HEADING);
  if (start == std::string::npos) return "";
  const size_t last = output.find(LAST_DIFFERENCE, start);
  if (last == std::string::npos) return output.substr(start);
  return output.substr(start, output.find('\n', last) + 1 - start);
}

struct Point {
  double x, y;
};

std::vector<Point> read_plot(const std::string& path) {
  std::istringstream in(read_file(path));
  std::vector<Point> points;
  Point p;
  while (in >> p.x >> p.y) points.push_back(p);
  return points;
}

bool exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

// The value printed after a label such as "threshold:  " in the block that
// starts at the heading of the given set.
double printed(const std::string& output, int set, const std::string& label) {
  const std::string heading =
      "RESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET " + std::to_string(set);
  const size_t at = output.find(label, output.find(heading));
  return at == std::string::npos ? NAN : std::stod(output.substr(at + label.size()));
}

double exact_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The probit of p in double precision, by bisection.
double exact_probit(double p) {
  double lo = -10, hi = 10;
  for (int k = 0; k < 200; ++k) (exact_cdf((lo + hi) / 2) < p ? lo : hi) = (lo + hi) / 2;
  return lo;
}

// The plot points lie on the fitted function that the report describes:
// probit(P) = G (x - T) + probit(criterion).  With T and G printed to four
// decimals, the argument is good to |G| 5e-5 + |x - T| 5e-5, the proportion
// to 0.4 times that; the step between points is constant to the 1e-6 of
// the printing and the accumulated rounding of the additions.
void expect_on_fitted_function(const std::vector<Point>& points, double threshold,
                               double gradient, double criterion) {
  ASSERT_GE(points.size(), 3u);
  const double step = (points.back().x - points.front().x) / static_cast<double>(points.size() - 1);
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const double argument = gradient * (p.x - threshold) + exact_probit(criterion);
    const double tolerance = 0.4 * 5e-5 * (std::fabs(gradient) + std::fabs(p.x - threshold)) + 2e-6;
    EXPECT_NEAR(p.y, exact_cdf(argument), tolerance) << "x = " << p.x;
    if (i > 0) {
      EXPECT_NEAR(p.x - points[i - 1].x, step, 1e-5) << "x = " << p.x;
    }
  }
}

using FitReport = ProgramTest;

TEST_F(FitReport, BothSetsAndTheDifferencesByteForByte) {
  // Set 1 rises (criterion 0.75); set 2 falls with level (criterion 0.25).
  // Independent maximum-likelihood fits in double precision give
  //   set 1: threshold 3.82112, gradient 0.79853, 1/gradient 1.25231,
  //          Pearson chi-squared 0.188 on 3 df; 1 % and 99 % points at
  //          0.063148 and 5.889755, outside the levels 1..5;
  //   set 2: threshold 5.82577, gradient -0.62812, 1/gradient -1.59204,
  //          chi-squared 0.430 on 4 df; 1 % point 8.456 and 99 % point
  //          1.048, both inside the levels 0..10, so its plot runs exactly
  //          from the first level to the last, in 50 steps of 0.2;
  //   differences 2.00465, -1.42665, -2.84435 (the last two digits at a
  //          half, so either rounding of the fourth decimal would fit).
  const std::string& dir = dir_;
  const ProgramResult r = run_program(
      {fixture("probit/report_rising.txt"), fixture("probit/report_falling.txt"), "3"}, dir, 30);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  const std::string expected =
      "\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET 1\n"
      "For a criterion performance level of 75%:\n"
      "              Estimate\n"
      "threshold:     3.8211\n"
      "gradient:      0.7985\n"
      "1/gradient:    1.2523\n"
      "\n"
      "Note 1: The file \"fitted_curve1.txt\" contains plot data for the\n"
      "        psychometric function.\n"
      "\n"
      "Note 2: The gradient refers to the slope of the linear regression\n"
      "        underlying the psychometric function.\n"
      "        The lack of fit of the psychometric function is given \n"
      "        approximately by chi-squared = 0.2 with df = 3.\n"
      "\n"
      "\n"
      "RESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET 2\n"
      "For a criterion performance level of 25%:\n"
      "              Estimate\n"
      "threshold:     5.8258\n"
      "gradient:     -0.6281\n"
      "1/gradient:   -1.5920\n"
      "\n"
      "Note 1: The file \"fitted_curve2.txt\" contains plot data for the\n"
      "        psychometric function.\n"
      "\n"
      "Note 2: The gradient refers to the slope of the linear regression\n"
      "        underlying the psychometric function.\n"
      "        The lack of fit of the psychometric function is given \n"
      "        approximately by chi-squared = 0.4 with df = 4.\n"
      "\n"
      "\n"
      "DIFFERENCES IN DATA SETS 1 AND 2\n"
      "                         Estimate\n"
      "threshold difference:     2.0046\n"
      "gradient difference:     -1.4266\n"
      "1/gradient difference:   -2.8444\n";
  EXPECT_EQ(fit_report_block(r.output), expected);
  // The block follows the warning about few replications, and no caution.
  EXPECT_NE(r.output.find("use 1000 instead.\n" + expected), std::string::npos);
  EXPECT_EQ(r.output.find("CAUTION"), std::string::npos);

  EXPECT_EQ(read_file(dir + "/fitted_curve2.txt"),
            read_file(fixture("probit/report_falling_curve.txt")));
  const std::vector<Point> curve2 = read_plot(dir + "/fitted_curve2.txt");
  ASSERT_EQ(curve2.size(), 51u);
  EXPECT_EQ(curve2.front().x, 0.0);
  EXPECT_NEAR(curve2.back().x, 10.0, 1e-5);
  expect_on_fitted_function(curve2, 5.8258, -0.6281, 0.25);

  // Set 1's range is widened to the 1 % and 99 % points.
  const std::vector<Point> curve1 = read_plot(dir + "/fitted_curve1.txt");
  ASSERT_EQ(curve1.size(), 51u);
  EXPECT_NEAR(curve1.front().x, 0.063148, 2e-5);
  EXPECT_NEAR(curve1.front().y, 0.01, 1e-6);
  EXPECT_NEAR(curve1.back().x, 5.889755, 2e-5);
  EXPECT_NEAR(curve1.back().y, 0.99, 1e-6);
  expect_on_fitted_function(curve1, 3.8211, 0.7985, 0.75);
}

struct Range {
  std::string what;
  std::string data;  // data set 1; data set 2 is report_rising.txt
  size_t lines;
  std::string first_line, last_line;
};

TEST_F(FitReport, PlotRange) {
  const std::vector<Range> cases = {
      // Slope 0.628: the 1 % and 99 % points 1.54 and 8.95 lie inside the
      // levels, so the range is exactly 0..10, 51 points.
      {"positive slope, range clamped to the levels",
       "6 0.5\n0 30 0\n2 30 1\n4 30 6\n6 30 20\n8 30 29\n10 30 30\n", 51,
       "0.000000 0.000490", "9.999995 0.998581"},
      // The same clamping over 0..15: the step 0.3 in single precision
      // carries the 51st point just past 15, so it is dropped.
      {"51st point dropped", "6 0.5\n0 30 0\n3 30 1\n6 30 8\n9 30 22\n12 30 29\n15 30 30\n",
       50, "0.000000 0.000934", "14.700006 0.998587"},
      // Negative slope with the levels in falling order: clamped to the
      // first (highest) and last (lowest) level, the range would run
      // backwards; it is the range of the same levels in rising order,
      // 0..10 (the 1 % and 99 % points lie inside).
      {"falling levels, negative slope",
       "6 0.5\n10 30 0\n8 30 1\n6 30 6\n4 30 20\n2 30 29\n0 30 30\n", 51,
       "0.000000 0.998581", "9.999995 0.000490"},
      {"the same levels in rising order",
       "6 0.5\n0 30 30\n2 30 29\n4 30 20\n6 30 6\n8 30 1\n10 30 0\n", 51,
       "0.000000 0.998581", "9.999995 0.000490"},
      // Levels falling from 6 to 2 and a line whose 1 % and 99 % points lie
      // beyond them: the range is that of the levels, as in rising order
      // (lo and hi merely exchanged would give the same here, unlike above,
      // where the proportions reach 0 and 1 inside the levels).
      {"falling levels, negative slope, points beyond the levels",
       "3 0.5\n6 100 10\n4 100 50\n2 100 90\n", 51, "2.000000 0.900000",
       "5.999996 0.100000"},
      // Negative slope, first and last level both 1, where the fitted
      // proportion is 0.51: both bounds are clamped to 1, the step is 0,
      // and the loop ends after its one point.
      {"equal first and last level", "4 0.5\n1 30 15\n0 30 28\n2 30 2\n1 30 16\n", 1,
       "1.000000 0.511721", "1.000000 0.511721"},
  };
  for (const Range& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = fresh_directory();
    write_file(dir + "/set1.txt", c.data);
    const ProgramResult r =
        run_program({"set1.txt", fixture("probit/report_rising.txt"), "1"}, dir, 10);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_TRUE(exists(dir + "/fitted_curve1.txt"));
    const std::string text = read_file(dir + "/fitted_curve1.txt");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines == 0) continue;
    EXPECT_EQ(lines.front(), c.first_line);
    EXPECT_EQ(lines.back(), c.last_line);
  }
}

TEST_F(FitReport, PlotLoopEndsWhereTheStepNoLongerMovesX) {
  // Levels 1000000 and 1000000.125 (1000000.1 in single precision) and a
  // line of slope 1000 through their middle: the 1 % and 99 % points lie
  // inside, the range is the 0.125 between the levels, and its step 0.0025
  // is below half a float step (0.03) at 1e6: x + step == x.
  DataSet set{};
  set.resize(2);
  set.criterion = 0.5f;
  set.levels[0] = 1000000.0f;
  set.levels[1] = 1000000.1f;
  set.trials[0] = set.trials[1] = 10;
  set.positives[0] = 1, set.positives[1] = 9;
  FitOutcome outcome = {{-1000.0f * 1000000.0625f, 1000.0f}, 0, 0, 1000000.0625f, 0.001f,
                        FitStatus::converged};
  EXPECT_EQ(fitted_curve(set, outcome).count, 1);
  const std::string curve = path("curve.txt");
  EXPECT_EQ(write_plot_file(curve.c_str(), fit_points(fitted_curve(set, outcome))), PlotStatus::written);
  EXPECT_EQ(read_plot(curve).size(), 1u);

  // A fit without an estimate gives an empty file.
  outcome = empty_fit_outcome();
  EXPECT_EQ(fitted_curve(set, outcome).count, 0);
  EXPECT_EQ(write_plot_file(curve.c_str(), fit_points(fitted_curve(set, outcome))), PlotStatus::written);
  EXPECT_TRUE(exists(curve));
  EXPECT_EQ(read_file(curve), "");
}

TEST_F(FitReport, TinySpreadOfLargeLevelsEnds) {
  // Through the whole program the regression of levels 1000000.0 and
  // 1000000.1 finds no line (their sums of squares are lost in single
  // precision); the run reports the fit without estimate and ends.
  const std::string& dir = dir_;
  write_file(dir + "/set1.txt", "2 0.5\n1000000.0 40 10\n1000000.1 40 30\n");
  const ProgramResult r =
      run_program({"set1.txt", fixture("probit/report_rising.txt"), "1"}, dir, 10);
  ASSERT_FALSE(r.timed_out);
  EXPECT_LE(read_plot(dir + "/fitted_curve1.txt").size(), 51u);
  EXPECT_NE(r.output.find("CAUTION: probit fit inadequate!\n\n" + std::string(SET1_HEADING + 1)),
            std::string::npos);
  EXPECT_NE(r.output.find("threshold:        nan\n"), std::string::npos);
  EXPECT_NE(r.output.find("chi-squared = nan with df = 0.\n"), std::string::npos);
  // The plot-data file is empty, and Note 1 says so.
  EXPECT_EQ(read_file(dir + "/fitted_curve1.txt"), "");
  EXPECT_NE(r.output.find("\nNote 1: The file \"fitted_curve1.txt\" is empty: the fit gave no\n"
                          "        psychometric function to plot.\n"),
            std::string::npos);
  EXPECT_EQ(r.exit_status, 1);  // no fitted function to simulate from
}

TEST_F(FitReport, CriterionIsPrintedTruncated) {
  // The criterion times 100 in extended precision, truncated: 0.7f and 0.9f
  // lie just below the decimals, 0.75f and 0.8f do not (0.8f lies above);
  // 0.57f is 0.569999993.  A criterion of 1 is replaced by 0.5.
  const std::vector<std::vector<std::string>> pairs = {
      {"0.7", "69", "0.9", "89"}, {"0.75", "75", "0.8", "80"}, {"1.0", "50", "0.57", "56"}};
  const std::string levels = "1.0 40 2\n2.0 40 9\n3.0 40 21\n4.0 40 31\n5.0 40 38\n";
  for (const auto& p : pairs) {
    const std::string dir = fresh_directory();
    write_file(dir + "/a.txt", "5 " + p[0] + "\n" + levels);
    write_file(dir + "/b.txt", "5 " + p[2] + "\n" + levels);
    const ProgramResult r = run_program({"a.txt", "b.txt", "1"}, dir, 10);
    EXPECT_EQ(r.exit_status, 0);
    const std::string block = fit_report_block(r.output);
    EXPECT_NE(block.find("SET 1\nFor a criterion performance level of " + p[1] + "%:\n"),
              std::string::npos)
        << p[0];
    EXPECT_NE(block.find("SET 2\nFor a criterion performance level of " + p[3] + "%:\n"),
              std::string::npos)
        << p[2];
  }
}

TEST_F(FitReport, ThresholdFollowsTheCriterion) {
  // The same data at two criteria: the thresholds differ by the difference
  // of the probits over the gradient, everything else is equal.
  const std::string& dir = dir_;
  const std::string levels = "1.0 40 2\n2.0 40 9\n3.0 40 21\n4.0 40 31\n5.0 40 38\n";
  write_file(dir + "/a.txt", "5 0.5\n" + levels);
  write_file(dir + "/b.txt", "5 0.9\n" + levels);
  const ProgramResult r = run_program({"a.txt", "b.txt", "1"}, dir, 10);
  const double g = printed(r.output, 1, "gradient:   ");
  EXPECT_EQ(printed(r.output, 2, "gradient:   "), g);
  EXPECT_NEAR(printed(r.output, 2, "threshold:  ") - printed(r.output, 1, "threshold:  "),
              exact_probit(0.9) / g, 2e-4);
}

TEST_F(FitReport, PlotFileThatCannotBeCreated) {
  // fitted_curve1.txt is a directory: the caution names the file after the
  // 1/gradient line, the report goes on, set 2's file is written and the run
  // ends with status 2.
  const std::string& dir = dir_;
  ASSERT_EQ(mkdir((dir + "/fitted_curve1.txt").c_str(), 0755), 0);
  const ProgramResult r = run_program(
      {fixture("probit/report_rising.txt"), fixture("probit/report_falling.txt"), "3"}, dir, 30);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 2);
  const std::string block = fit_report_block(r.output);
  // Note 1 says that there is no plot data; standard output being a pipe,
  // the caution goes to standard error too.
  EXPECT_NE(block.find("1/gradient:    1.2523\n"
                       "\nCAUTION: could not write plot data file \"fitted_curve1.txt\"!\n"
                       "\nNote 1: No plot data for the psychometric function: the file\n"
                       "        \"fitted_curve1.txt\" could not be written.\n"),
            std::string::npos)
      << block;
  EXPECT_EQ(block.find("fitted_curve2.txt\"!"), std::string::npos);
  EXPECT_NE(block.find("\nNote 1: The file \"fitted_curve2.txt\" contains plot data for the\n"),
            std::string::npos);
  EXPECT_NE(r.errors.find("tarnwick: could not write plot data file \"fitted_curve1.txt\"!\n"),
            std::string::npos);
  EXPECT_EQ(r.errors.find("fitted_curve2.txt"), std::string::npos);
  EXPECT_NE(block.find("1/gradient difference:   -2.8444\n"), std::string::npos);
  EXPECT_NE(r.output.find("BOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS"), std::string::npos);
  EXPECT_EQ(read_file(dir + "/fitted_curve2.txt"),
            read_file(fixture("probit/report_falling_curve.txt")));
}

}  // namespace
