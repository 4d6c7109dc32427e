// The results document of tarnwick --json: its numbers to the bit, its
// agreement with the run's own values and with the schema, and that a
// failed run leaves none behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "methods/set_analysis.h"
#include "bootstrap/bootstrap.h"
#include "numerics/percentile.h"
#include "input/data_set_reader.h"
#include "output/json_number.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace {
using Json = nlohmann::json;

float from_bits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Significant digits of a decimal, trailing zeros not counted.
int significant_digits(const std::string& text) {
  int count = 0, kept = 0;
  bool started = false;
  for (const char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') started = true;
    if (started) {
      ++count;
      if (c != '0') kept = count;
    }
  }
  return kept;
}

// Every float of a sweep, with the cases that matter: the decimal reads
// back as the float as a float and as a double rounded to float (as
// numpy.float32 of Python's float does), and it is the shortest such
// decimal, that of std::to_chars, save where that one fails as a double.
TEST(JsonNumber, FloatsAreWrittenAsTheirShortestDecimal) {
  std::vector<float> values = {0.1f, -2.2f, 0.5f, 0.0f, -0.0f, 1e-45f, 1.1754944e-38f,
                               3.4028235e38f, -7.038531e-26f, 19961996.0f, 0.975f};
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4099) {
    const float f = from_bits(static_cast<std::uint32_t>(bits));
    if (std::isfinite(f)) values.push_back(f);
  }
  int longer = 0;
  for (const float f : values) {
    const std::string text = float_decimal(f);
    ASSERT_TRUE(same(std::strtof(text.c_str(), nullptr), f)) << text;
    ASSERT_TRUE(same(static_cast<float>(std::strtod(text.c_str(), nullptr)), f)) << text;
    char shortest[48];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, f);
    const std::string s(shortest, end.ptr);
    if (text != s) {
      ++longer;
      ASSERT_NE(static_cast<float>(std::strtod(s.c_str(), nullptr)), f) << s;
    }
  }
  EXPECT_EQ(float_decimal(0.1f), "0.1");
  // The one pair of floats whose shortest decimal fails as a double.
  EXPECT_EQ(longer, 1);
  EXPECT_NE(float_decimal(-7.038531e-26f), "-7.038531e-26");
}

TEST(JsonNumber, DoublesAreWrittenAsTheirShortestDecimal) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 200000; ++i) {
    double d;
    const std::uint64_t bits = random();
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    const std::string text = double_decimal(d);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
  EXPECT_EQ(double_decimal(0.1), "0.1");
  EXPECT_EQ(double_decimal(1.0 / 3), "0.3333333333333333");
}

class ResultsDocument : public ProgramTest {
 protected:
  // The names of the files in the directory.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

void expect_float(const Json& value, float expected, const std::string& where) {
  if (!std::isfinite(expected)) {
    EXPECT_TRUE(value.is_null()) << where;
    return;
  }
  ASSERT_TRUE(value.is_number()) << where;
  EXPECT_TRUE(same(static_cast<float>(value.get<double>()), expected))
      << where << ": " << value << " for " << expected;
}

// The document of the examples against the run's own values, computed here
// from the same files by the library: every float to the bit.
TEST_F(ResultsDocument, HoldsTheRunsOwnValuesToTheBit) {
  const ProgramResult r = run_program(
      {"--json", "results.json", example("baseline.txt"), example("adapted.txt"), "200"}, dir_);
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  const std::string text = read_file(path("results.json"));
  EXPECT_EQ(schema_objections(path("results.json")), "");
  const Json d = Json::parse(text);

  // No number is a widened double: at most 9 significant digits in each
  // that has a fraction or an exponent.
  const std::regex number(R"([-+]?\d+(\.\d+)?([eE][-+]?\d+)?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it)
    if (it->str().find_first_of(".eE") != std::string::npos) {
      ASSERT_LE(significant_digits(it->str()), 9) << it->str();
    }

  DataSet sets[2];
  SetAnalysis analyses[2];
  const char* names[2] = {"baseline.txt", "adapted.txt"};
  for (int k = 0; k < 2; ++k) {
    ASSERT_FALSE(read_data_set(example(names[k]).c_str(), k + 1, &sets[k], nullptr));
    analyses[k] = analyse_set(sets[k]);
    const Json& s = d["data_sets"][k];
    const std::string where = "data set " + std::to_string(k + 1);
    EXPECT_EQ(s["number"], k + 1);
    EXPECT_EQ(s["file"], example(names[k]));
    ASSERT_EQ(s["levels"].size(), static_cast<std::size_t>(sets[k].level_count));
    for (int i = 0; i < sets[k].level_count; ++i) {
      expect_float(s["levels"][i]["level"], sets[k].levels[i], where + " level");
      EXPECT_EQ(s["levels"][i]["trials"], sets[k].trials[i]);
      EXPECT_EQ(s["levels"][i]["positives"], sets[k].positives[i]);
    }
    const FitOutcome& o = analyses[k].outcome;
    const Json& fit = s["fit"];
    expect_float(fit["intercept"], o.line.intercept, where + " intercept");
    expect_float(fit["slope"], o.line.slope, where + " slope");
    expect_float(fit["threshold"], analyses[k].estimates.threshold, where + " threshold");
    expect_float(fit["gradient"], analyses[k].estimates.gradient, where + " gradient");
    expect_float(fit["inverse_gradient"], analyses[k].estimates.inverse_gradient,
                 where + " 1/gradient");
    expect_float(fit["chi_squared"], o.chi_squared, where + " chi-squared");
    EXPECT_EQ(fit["df"], o.df);
    EXPECT_EQ(fit["converged"], o.status == FitStatus::converged);
    const Json& points = s["curve"]["points"];
    ASSERT_EQ(points.size(), static_cast<std::size_t>(analyses[k].curve.count));
    for (int i = 0; i < analyses[k].curve.count; ++i) {
      expect_float(points[i][0], analyses[k].curve.points[i].level, where + " curve");
      expect_float(points[i][1], analyses[k].curve.points[i].proportion, where + " curve");
    }
    // The plot-data file holds the same points.
    std::string lines;
    for (const Json& p : points) {
      char line[64];
      // The file prints the float; the document's decimal, read as a double,
      // is that float only once rounded to float.
      std::snprintf(line, sizeof line, "%f %f\n", static_cast<double>(p[0].get<float>()),
                    static_cast<double>(p[1].get<float>()));
      lines += line;
    }
    EXPECT_EQ(lines, read_file(path(k == 0 ? "fitted_curve1.txt" : "fitted_curve2.txt")));
  }

  Drand48 uniform = drand48_seeded(19961996);
  const BootstrapResult b =
      bootstrap_differences(sets[0], analyses[0].outcome.line, sets[1], analyses[1].outcome.line,
                            analyses[0].outcome, 200, &uniform);
  const Json& boot = d["bootstrap"];
  EXPECT_EQ(boot["replications"], 200);
  EXPECT_EQ(boot["rejected"], b.rejected);
  const struct {
    const char* key;
    const Summary& summary;
    const std::array<float, NBOOT>& replicates;
  } rows[] = {{"threshold", b.summary.threshold, b.replicates.threshold},
              {"gradient", b.summary.gradient, b.replicates.gradient},
              {"inverse_gradient", b.summary.inverse_gradient, b.replicates.inverse_gradient}};
  for (const auto& row : rows) {
    const Json& s = boot[row.key];
    expect_float(s["sd"], row.summary.sd, row.key);
    expect_float(s["ci95"][0], row.summary.interval.lower95, row.key);
    expect_float(s["ci95"][1], row.summary.interval.upper95, row.key);
    expect_float(s["ci90"][0], row.summary.interval.lower90, row.key);
    expect_float(s["ci90"][1], row.summary.interval.upper90, row.key);
    const Json& replicates = boot["replicates"][row.key];
    ASSERT_EQ(replicates.size(), 200u);
    for (int i = 0; i < 200; ++i) expect_float(replicates[i], row.replicates[i], row.key);
  }
  // Set 2 minus set 1, in single precision.
  const Estimates& e1 = analyses[0].estimates;
  const Estimates& e2 = analyses[1].estimates;
  expect_float(d["differences"]["threshold"], e2.threshold - e1.threshold, "difference");
  expect_float(d["differences"]["gradient"], e2.gradient - e1.gradient, "difference");
  expect_float(d["differences"]["inverse_gradient"], e2.inverse_gradient - e1.inverse_gradient,
               "difference");
  EXPECT_EQ(d["cautions"].size(), 1u);  // fewer than 1000 replications
  EXPECT_EQ(d["exit_status"], 0);
  EXPECT_EQ(d["input"]["replications_default"], false);
}

// Each set's own replicates are those whose differences the bootstrap
// gives, and each set's spread is the percentile summary of its own.
TEST_F(ResultsDocument, EachSetCarriesItsOwnReplicatesAndTheirSpread) {
  const ProgramResult r = run_program(
      {"--json", "results.json", example("baseline.txt"), example("adapted.txt"), "300"}, dir_);
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(schema_objections(path("results.json")), "");
  const Json d = Json::parse(read_file(path("results.json")));
  const Json& set1 = d["data_sets"][0]["replicates"];
  const Json& set2 = d["data_sets"][1]["replicates"];
  const Json& differences = d["bootstrap"]["replicates"];
  for (const char* key : {"threshold", "gradient", "inverse_gradient"}) {
    ASSERT_EQ(set1[key].size(), 300u) << key;
    ASSERT_EQ(set2[key].size(), 300u) << key;
  }
  for (std::size_t i = 0; i < 300; ++i) {
    // Set 2 minus set 1 in single precision, replicate by replicate.
    expect_float(differences["threshold"][i],
                 set2["threshold"][i].get<float>() - set1["threshold"][i].get<float>(),
                 "threshold difference");
    expect_float(differences["inverse_gradient"][i],
                 set2["inverse_gradient"][i].get<float>() -
                     set1["inverse_gradient"][i].get<float>(),
                 "1/gradient difference");
    // Each gradient is the reciprocal of its set's 1/gradient.
    for (const Json* set : {&set1, &set2})
      expect_float((*set)["gradient"][i],
                   static_cast<float>(1.0L / (*set)["inverse_gradient"][i].get<float>()),
                   "gradient");
  }
  for (int k = 0; k < 2; ++k) {
    const Json& own = d["data_sets"][k]["replicates"];
    const Json& spread = d["data_sets"][k]["spread"];
    for (const char* key : {"threshold", "gradient", "inverse_gradient"}) {
      std::vector<float> values;
      for (const Json& v : own[key]) values.push_back(v.get<float>());
      Interval interval;
      const float sd = percentile_summary(static_cast<int>(values.size()), values.data(), &interval);
      expect_float(spread[key]["sd"], sd, key);
      expect_float(spread[key]["ci95"][0], interval.lower95, key);
      expect_float(spread[key]["ci95"][1], interval.upper95, key);
      expect_float(spread[key]["ci90"][0], interval.lower90, key);
      expect_float(spread[key]["ci90"][1], interval.upper90, key);
    }
    // The fit's own estimate lies within its 95 % interval.
    const double threshold = d["data_sets"][k]["fit"]["threshold"].get<double>();
    EXPECT_LT(spread["threshold"]["ci95"][0].get<double>(), threshold);
    EXPECT_GT(spread["threshold"]["ci95"][1].get<double>(), threshold);
  }
}

// "--json -": the document alone on standard output, no report, no clear
// sequence; the text report of the same run is unchanged by the option.
TEST_F(ResultsDocument, OnStandardOutputInPlaceOfTheReport) {
  const ProgramResult document =
      run_program({"--json", "-", example("baseline.txt"), example("adapted.txt"), "30"}, dir_);
  ASSERT_EQ(document.exit_status, 0);
  EXPECT_EQ(document.errors, "");
  write_file(path("from_output.json"), document.output);
  EXPECT_EQ(schema_objections(path("from_output.json")), "");
  const Json d = Json::parse(document.output);
  EXPECT_EQ(d["format"], "tarnwick-results");
  const ProgramResult plain =
      run_program({example("baseline.txt"), example("adapted.txt"), "30"}, dir_);
  const ProgramResult beside = run_program(
      {example("baseline.txt"), "--json", "kept.json", example("adapted.txt"), "30"}, dir_);
  EXPECT_EQ(beside.output, plain.output);
  EXPECT_EQ(Json::parse(read_file(path("kept.json"))), d);
}

// A run that fails leaves no document and no temporary file, whether it
// fails on reading or after the fits; with "--json -" its message goes to
// standard error only.
TEST_F(ResultsDocument, NoDocumentFromAFailedRun) {
  write_file(path("flat.txt"), "3 0.5\n1 20 10\n2 20 10\n3 20 10\n");
  const std::vector<std::vector<std::string>> failing = {
      {"missing.txt", example("adapted.txt")},
      {example("baseline.txt"), "flat.txt"},  // no fitted function: no bootstrap
      {example("baseline.txt"), example("adapted.txt"), "0"},
  };
  for (const auto& arguments : failing) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    std::vector<std::string> with_file = {"--json", "out.json"};
    with_file.insert(with_file.end(), arguments.begin(), arguments.end());
    const ProgramResult r = run_program(with_file, dir_);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors.rfind("tarnwick: ", 0), 0u) << r.errors;
    for (const std::string& name : files())
      EXPECT_EQ(name.rfind("out.json", 0), std::string::npos) << name << " left behind";

    std::vector<std::string> to_output = {"--json", "-"};
    to_output.insert(to_output.end(), arguments.begin(), arguments.end());
    const ProgramResult s = run_program(to_output, dir_);
    EXPECT_EQ(s.exit_status, 1);
    EXPECT_EQ(s.output, "");
    EXPECT_EQ(s.errors, r.errors);
    std::filesystem::remove(path("fitted_curve1.txt"));
    std::filesystem::remove(path("fitted_curve2.txt"));
  }
  // A document that cannot be created is refused before the work is done.
  const ProgramResult r = run_program(
      {"--json", "no/such/dir/out.json", example("baseline.txt"), example("adapted.txt")}, dir_);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.errors.rfind("tarnwick: Cannot create the results document \"no/such/dir/out.json\"", 0),
            0u)
      << r.errors;
  EXPECT_EQ(r.output.find("RESULTS OF INITIAL"), std::string::npos);
}

// A plot-data file that cannot be written: the report and the document are
// complete, and the document says which file failed and the status 2.
TEST_F(ResultsDocument, RecordsAPlotFileThatCouldNotBeWritten) {
  ASSERT_EQ(mkdir(path("fitted_curve2.txt").c_str(), 0755), 0);
  write_file(path("criterion.txt"), "6 1.5\n-2.2 50 3\n-2.0 50 8\n-1.8 50 19\n-1.6 50 32\n"
                                    "-1.4 50 43\n-1.2 50 48\n");
  const ProgramResult r =
      run_program({"--json", "out.json", "criterion.txt", example("adapted.txt"), "20"}, dir_);
  ASSERT_EQ(r.exit_status, 2);
  EXPECT_EQ(schema_objections(path("out.json")), "");
  const Json d = Json::parse(read_file(path("out.json")));
  EXPECT_EQ(d["exit_status"], 2);
  EXPECT_EQ(d["data_sets"][0]["criterion_read"], 1.5);
  EXPECT_EQ(d["data_sets"][0]["criterion"], 0.5);
  EXPECT_EQ(d["data_sets"][0]["cautions"], Json::array({"assuming that criterion p = 0.5"}));
  EXPECT_EQ(d["data_sets"][1]["curve"]["written"], false);
  EXPECT_EQ(d["data_sets"][1]["cautions"],
            Json::array({"could not write plot data file \"fitted_curve2.txt\""}));
}
}  // namespace

// The maximum-likelihood method gives each set's own replicates too: their
// differences are the bootstrap's, each set's spread is the summary of its
// own, and the report prints them.
TEST_F(ResultsDocument, EachSetsOwnSpreadByMaximumLikelihood) {
  const ProgramResult r =
      run_program({"--method", "ml", "--afc", "2", "--json", "ml.json",
                   example("2afc_observer_a.txt"), example("2afc_observer_b.txt"), "400"},
                  dir_);
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_EQ(schema_objections(path("ml.json")), "");
  const Json d = Json::parse(read_file(path("ml.json")));
  const Json& differences = d["bootstrap"]["replicates"];
  for (const char* key : {"threshold", "gradient", "inverse_gradient"}) {
    const Json& first = d["data_sets"][0]["replicates"][key];
    const Json& second = d["data_sets"][1]["replicates"][key];
    ASSERT_EQ(first.size(), differences[key].size()) << key;
    for (std::size_t i = 0; i < first.size(); ++i)
      ASSERT_EQ(differences[key][i].get<double>(),
                second[i].get<double>() - first[i].get<double>())
          << key << " " << i;
    for (int k = 0; k < 2; ++k) {
      std::vector<double> own = d["data_sets"][k]["replicates"][key];
      std::sort(own.begin(), own.end());
      const int n = static_cast<int>(own.size());
      const Json& spread = d["data_sets"][k]["spread"][key];
      EXPECT_EQ(spread["ci95"][0].get<double>(), own[percentile_index(LOWER_95, n)]) << key;
      EXPECT_EQ(spread["ci95"][1].get<double>(), own[percentile_index(UPPER_95, n)]) << key;
      EXPECT_EQ(spread["sd"].get<double>(), (own[percentile_index(ABOVE_ONE_SD, n)] -
                                             own[percentile_index(BELOW_ONE_SD, n)]) *
                                                0.5)
          << key;
    }
  }
  EXPECT_NE(r.output.find("\nSTANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF EACH DATA SET\n"),
            std::string::npos);
  char row[128];
  const Json& s1 = d["data_sets"][0]["spread"]["threshold"];
  std::snprintf(row, sizeof row, "%-24s%9.4f %9.4f", "  threshold:",
                d["data_sets"][0]["fit"]["threshold"].get<double>(), s1["sd"].get<double>());
  EXPECT_NE(r.output.find(row), std::string::npos) << row << "\n" << r.output;
}
