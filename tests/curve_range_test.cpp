// The plot range of a falling function whose levels are listed in falling
// order, so that the range of the file's first and last level would run
// backwards: the curve is drawn over the range of the same levels in rising
// order, from the smallest level to the largest, wherever in the file they
// stand.  Seen in the curve of the results document, for both methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

using CurveRange = ProgramTest;

TEST_F(CurveRange, FallingOrderRangeRunsFromTheSmallestToTheLargestLevel) {
  // A steep falling function whose 1 % and 99 % points lie inside the
  // levels 1 to 6: the range is that of the levels.
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"largest level second", "6 0.5\n5 50 4\n6 50 1\n4 50 15\n3 50 35\n2 50 45\n1 50 49\n"},
      {"smallest level second", "6 0.5\n6 50 1\n1 50 49\n5 50 4\n4 50 15\n3 50 35\n2 50 45\n"},
      {"largest first, smallest last",
       "6 0.5\n6 50 1\n5 50 4\n4 50 15\n3 50 35\n2 50 45\n1 50 49\n"},
  };
  for (const Case& c : cases) {
    for (const char* method : {"classic", "ml"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + method);
      write_file(path("falling.txt"), c.data);
      const ProgramResult r =
          run({"--method", method, "--json", "-", "falling.txt", "falling.txt", "20"});
      ASSERT_EQ(r.exit_status, 0) << r.errors;
      const Json set = Json::parse(r.output)["data_sets"][0];
      ASSERT_LT(set["fit"]["slope"].get<double>(), 0);
      const Json& points = set["curve"]["points"];
      ASSERT_GE(points.size(), 50u);
      const double step = 5.0 / 50;
      EXPECT_EQ(points.front()[0].get<double>(), 1.0);
      // The last point may be dropped where the steps' rounding carries it
      // past the end.
      const double last = points.back()[0].get<double>();
      EXPECT_LE(last, 6.0);
      EXPECT_GT(last, 6.0 - 1.01 * step);
      for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR(points[i][0].get<double>() - points[i - 1][0].get<double>(), step, 1e-5);
    }
  }
}
}  // namespace
