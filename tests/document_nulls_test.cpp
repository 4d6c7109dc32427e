// The results document's values that are missing, and its text where the
// input's is not UTF-8, read back by a JSON parser: every kind of missing
// value (no value at all, a real that is not finite, single or double) as
// null, in an object and in an array; invalid UTF-8 replaced by U+FFFD,
// byte by byte.  Through the program: the fields that runs leave unset (the
// replications of the Bayesian method, which has no bootstrap; its stimulus
// range and a fixed dispersion's prior where none is given; a table's
// reference where none is named) are null, and set when the run sets them;
// file and condition names with invalid bytes appear with U+FFFD.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/json_text.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace {
using Json = nlohmann::json;

// U+FFFD in UTF-8.
const std::string REPLACEMENT = "\xEF\xBF\xBD";

TEST(DocumentNulls, EveryMissingValueIsNullAndInvalidTextIsReplaced) {
  const DocumentFields document{
      {"none", DocumentValue()},
      {"double_nan", Real()},
      {"double_infinite", Real::of_double(-INFINITY)},
      {"float_nan", Real::of_float(NAN)},
      {"float_infinite", Real::of_float(INFINITY)},
      {"array", std::vector<DocumentValue>{DocumentValue(), Real(), Real::of_float(NAN), 0}},
      {"zero", 0},
      {"real_zero", Real::of_double(0.0)},
      {"text", "a\xff" "b\xc3(c\xe2\x82"},
  };
  const Json d = Json::parse(json_text(document));
  for (const char* key : {"none", "double_nan", "double_infinite", "float_nan", "float_infinite"})
    EXPECT_TRUE(d[key].is_null()) << key << ": " << d[key];
  ASSERT_EQ(d["array"].size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d["array"][i].is_null()) << i;
  EXPECT_EQ(d["array"][3], 0);
  // (0 stays a number.)
  EXPECT_EQ(d["zero"], 0);
  EXPECT_EQ(d["real_zero"], 0);
  EXPECT_EQ(d["text"].get<std::string>(),
            "a" + REPLACEMENT + "b" + REPLACEMENT + "(c" + REPLACEMENT);
}

using DocumentNullRuns = ProgramTest;

// A value at a JSON pointer of the document.
const Json& at(const Json& d, const std::string& pointer) {
  return d.at(Json::json_pointer(pointer));
}

TEST_F(DocumentNullRuns, FieldsThatARunLeavesUnsetAreNull) {
  struct Run {
    const char* what;
    std::vector<std::string> arguments;  // without --json
    std::vector<std::string> null, set;  // pointers null, and not null
  };
  write_file(path("t.csv"),
             "group,level,n,k\na,1,40,10\na,2,40,20\na,3,40,30\nb,1,40,8\nb,2,40,22\nb,3,40,33\n");
  const std::string baseline = example("baseline.txt"), adapted = example("adapted.txt");
  const Run runs[] = {
      {"Bayesian, no range, no dispersion",
       {"--method", "bayes", "--overdispersion", "off", baseline, adapted},
       {"/input/replications", "/method/stimulus_range", "/data_sets/0/prior/eta",
        "/data_sets/1/prior/eta"},
       {}},
      {"Bayesian with a range and the dispersion",
       {"--method", "bayes", "--stimulus-range", "0", "10", baseline, adapted},
       {"/input/replications"},
       {"/method/stimulus_range", "/data_sets/0/prior/eta"}},
      {"maximum likelihood", {"--method", "ml", baseline, adapted, "20"}, {},
       {"/input/replications"}},
      {"a table without a reference", {"--method", "ml", "--table", "t.csv", "20"},
       {"/input/reference"}, {"/input/replications"}},
      {"a table with a reference", {"--method", "ml", "--table", "t.csv", "--reference", "a", "20"},
       {}, {"/input/reference"}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> arguments = {"--json", "out.json"};
    arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
    const ProgramResult result = run(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    const Json d = Json::parse(read_file(path("out.json")));
    for (const std::string& pointer : r.null) EXPECT_TRUE(at(d, pointer).is_null()) << pointer;
    for (const std::string& pointer : r.set) EXPECT_FALSE(at(d, pointer).is_null()) << pointer;
  }
}

TEST_F(DocumentNullRuns, FileNamesWithInvalidBytesAppearWithTheReplacementCharacter) {
  const std::string data = "base\xffline.txt", table = "t\xfe.csv";
  write_file(path(data), read_file(example("baseline.txt")));
  write_file(path(table), "group,level,n,k\n\xc3x,1,40,10\n\xc3x,2,40,20\n\xc3x,3,40,30\n"
                          "b,1,40,8\nb,2,40,22\nb,3,40,33\n");
  {
    const ProgramResult r =
        run({"--method", "ml", "--json", "out.json", data, example("adapted.txt"), "20"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json d = Json::parse(read_file(path("out.json")));
    const std::string shown = "base" + REPLACEMENT + "line.txt";
    EXPECT_EQ(at(d, "/input/files/0"), shown);
    EXPECT_EQ(at(d, "/data_sets/0/file"), shown);
    EXPECT_EQ(at(d, "/data_sets/0/curve/file"), "fitted_curve1.txt");
  }
  {
    const ProgramResult r = run({"--method", "ml", "--json", "out.json", "--table", table, "20"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json d = Json::parse(read_file(path("out.json")));
    EXPECT_EQ(at(d, "/input/table"), "t" + REPLACEMENT + ".csv");
    // A condition's name keeps its invalid byte as \xHH, so that two names
    // that differ in such bytes stay distinct; the file names, which are
    // the user's own, have the replacement character.
    EXPECT_EQ(at(d, "/conditions/0/name"), "\\xC3x");
    EXPECT_EQ(at(d, "/comparisons/0/first"), "\\xC3x");
  }
}

}  // namespace
