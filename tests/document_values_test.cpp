// The results document read back by a JSON parser: every number a JSON
// number (a value without a definition is null), each data set with its own
// fields as the report prints them, and a document that cannot be written
// in full is not written at all and fails the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

class DocumentValues : public ProgramTest {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    write_file(path(name), text);
    return name;
  }
};

// The text after "label" in the block of data set k of a report.
std::string printed(const std::string& report, int k, const std::string& label) {
  std::size_t at = report.find("FIT FOR DATA SET " + std::to_string(k) + "\n");
  if (at == std::string::npos) return "no block";
  at = report.find(label, at);
  if (at == std::string::npos) return "no " + label;
  at = report.find_first_not_of(' ', at + label.size());
  return report.substr(at, report.find_first_of(" ;)\n", at) - at);
}

std::string fixed(double x, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

// A criterion beyond the single-precision range is read as infinity (and
// replaced by 0.5): the document holds null for it, and the parser, which
// takes no "inf" or "nan", reads the whole document.
TEST_F(DocumentValues, ValuesWithoutADefinitionAreNull) {
  const std::string levels = "1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  const std::string infinite = file("infinite.txt", "4 1e39\n" + levels);
  const std::string not_a_number = file("nan.txt", "4 nan\n" + levels);
  for (const char* method : {"classic", "ml"}) {
    SCOPED_TRACE(method);
    const ProgramResult r = run_program(
        {"--method", method, "--json", "-", infinite, not_a_number, "20"}, dir_);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    Json d;
    ASSERT_NO_THROW(d = Json::parse(r.output)) << r.output;
    for (const Json& set : d["data_sets"]) {
      EXPECT_TRUE(set["criterion_read"].is_null()) << set["criterion_read"];
      EXPECT_EQ(set["criterion"], 0.5);
    }
  }
}

// Two sets that the model fits very differently: the first exactly (its
// bootstrap p-value 1), the second not at all (deviance 49, p-value 0).
// Each set's fields in the document are its own, as its block of the report
// and the summary print them.
TEST_F(DocumentValues, EachDataSetHasItsOwnFields) {
  const std::string exact = file("exact.txt", "2 0.5\n0 8 2\n1 8 6\n");
  const std::string misfit =
      file("misfit.txt", "4 0.5\n0 100 10\n1 100 60\n2 100 40\n3 100 90\n");
  const std::vector<std::string> arguments = {"--method", "ml", exact, misfit, "300"};
  const ProgramResult report = run_program(arguments, dir_);
  ASSERT_EQ(report.exit_status, 0) << report.errors;
  std::vector<std::string> with_json = {"--json", "-"};
  with_json.insert(with_json.end(), arguments.begin(), arguments.end());
  const ProgramResult document = run_program(with_json, dir_);
  ASSERT_EQ(document.exit_status, 0) << document.errors;
  const Json d = Json::parse(document.output);
  const Json& sets = d["data_sets"];
  ASSERT_EQ(sets.size(), 2u);

  EXPECT_EQ(sets[0]["fit"]["bootstrap_p_value"], 1.0);
  EXPECT_LT(sets[1]["fit"]["bootstrap_p_value"].get<double>(), 0.01);
  EXPECT_NE(report.output.find("data set 1: " +
                               fixed(sets[0]["fit"]["bootstrap_p_value"].get<double>(), 3) +
                               ", data set 2: " +
                               fixed(sets[1]["fit"]["bootstrap_p_value"].get<double>(), 3) + "\n"),
            std::string::npos)
      << report.output;
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE("data set " + std::to_string(k));
    const Json& set = sets[static_cast<std::size_t>(k - 1)];
    const Json& fit = set["fit"];
    EXPECT_EQ(set["number"], k);
    EXPECT_EQ(set["file"], k == 1 ? exact : misfit);
    EXPECT_EQ(set["levels"].size(), k == 1 ? 2u : 4u);
    EXPECT_EQ(printed(report.output, k, "threshold:  "),
              fixed(fit["threshold"].get<double>(), 4));
    EXPECT_EQ(printed(report.output, k, "gradient:   "), fixed(fit["gradient"].get<double>(), 4));
    EXPECT_EQ(printed(report.output, k, "deviance = "), fixed(fit["deviance"].get<double>(), 1));
    EXPECT_EQ(printed(report.output, k, "with df = "), std::to_string(fit["df"].get<int>()));
    EXPECT_EQ(printed(report.output, k, "the fit took "),
              std::to_string(fit["iterations"].get<int>()));
    if (k == 2) {
      EXPECT_EQ(printed(report.output, k, "(p = "), fixed(fit["p_value"].get<double>(), 3));
    }
  }
}

// A document that the file-size limit cuts short: with the limit's signal
// ignored the program says so and ends with status 1; with its default
// action the signal ends the run.  Either way no document is left, neither
// whole nor cut short.
TEST_F(DocumentValues, DocumentCutShortByTheFileSizeLimitFailsTheRun) {
  for (const bool ignore_signal : {true, false}) {
    SCOPED_TRACE(ignore_signal ? "SIGXFSZ ignored" : "SIGXFSZ by default");
    ProgramHooks hooks;
    hooks.in_child = [ignore_signal] {
      // Room for the plot-data files, not for the document of 1000
      // replicates.
      const rlimit limit{8192, 8192};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
    };
    const ProgramResult r =
        run_program({"--json", "out.json", example("baseline.txt"), example("adapted.txt")}, dir_,
                    60, "", hooks);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_status, 0);
    if (ignore_signal) {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.errors,
                "tarnwick: Could not write the results document \"out.json\": File too large!\n");
      EXPECT_NE(r.output.find("\nBOOTSTRAP ESTIMATES"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(path("out.json")));
  }
  // The same run without the limit writes it.
  const ProgramResult r = run_program(
      {"--json", "out.json", example("baseline.txt"), example("adapted.txt")}, dir_);
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_GT(std::filesystem::file_size(path("out.json")), 8192u);
  Json parsed;
  EXPECT_NO_THROW(parsed = Json::parse(read_file(path("out.json"))));
  EXPECT_TRUE(parsed.is_object());
}
}  // namespace
