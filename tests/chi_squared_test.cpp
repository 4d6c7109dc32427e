// The chi-squared upper tail against closed forms in long double and
// against R's pchisq (reference/chi_squared_upper.csv, from ml_reference.R).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "distributions/chi_squared.h"

using namespace tarnwick;

namespace {

const long double PI_L = 3.141592653589793238462643383279502884L;

// Q(k/2, x/2) in closed form for k = 1 to 4.
long double closed_form(int df, long double x) {
  const long double y = x / 2;
  switch (df) {
    case 1: return std::erfc(std::sqrt(y));
    case 2: return std::exp(-y);
    case 3: return std::erfc(std::sqrt(y)) + 2 * std::sqrt(y / PI_L) * std::exp(-y);
    default: return std::exp(-y) * (1 + y);
  }
}

TEST(ChiSquaredUpper, AgreesWithTheClosedFormsForFewDegreesOfFreedom) {
  // Both expansions (the switch is at x = df + 2), out to tails of 1e-300.
  for (int df = 1; df <= 4; ++df) {
    for (double x : {1e-12, 1e-3, 0.2, 1.0, 2.9, 3.0, 3.1, 5.0, 5.9, 6.1, 17.3, 100.0, 700.0,
                     1370.0}) {
      const long double exact = closed_form(df, x);
      EXPECT_NEAR(static_cast<double>(chi_squared_upper(x, df) / exact), 1.0, 1e-13) << "df " << df << " x " << x;
    }
  }
}

TEST(ChiSquaredUpper, AgreesWithRsPchisq) {
  std::ifstream in(TARNWICK_REFERENCE_DIR "/chi_squared_upper.csv");
  ASSERT_TRUE(in) << "reference/chi_squared_upper.csv";
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string df, x, upper;
    std::getline(fields, df, ',');
    std::getline(fields, x, ',');
    std::getline(fields, upper, ',');
    const double expected = std::stod(upper);
    const double value = chi_squared_upper(std::stod(x), std::stoi(df));
    if (expected == 0)  // below the least subnormal in R too
      EXPECT_EQ(value, 0.0) << "df " << df << " x " << x;
    else
      EXPECT_NEAR(value / expected, 1.0, 1e-12) << "df " << df << " x " << x;
    ++rows;
  }
  EXPECT_EQ(rows, 88);
}

TEST(ChiSquaredUpper, EdgesOfTheDomain) {
  EXPECT_EQ(chi_squared_upper(0.0, 3), 1.0);
  EXPECT_EQ(chi_squared_upper(-1.0, 3), 1.0);
  EXPECT_EQ(chi_squared_upper(INFINITY, 3), 0.0);
  EXPECT_EQ(chi_squared_upper(1e6, 3), 0.0);  // underflows, does not loop
  EXPECT_TRUE(std::isnan(chi_squared_upper(1.0, 0)));
  EXPECT_TRUE(std::isnan(chi_squared_upper(NAN, 2)));
  // Continuous across the switch of expansion at x = df + 2.
  for (int df : {1, 6, 250, 997}) {
    const double x = df + 2.0;
    EXPECT_NEAR(chi_squared_upper(std::nextafter(x, 0.0), df) / chi_squared_upper(x, df), 1.0,
                1e-12);
  }
}

}  // namespace
