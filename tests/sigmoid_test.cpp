// Each sigmoid of distributions/sigmoid.h against the C library's functions
// evaluated in long double (erfcl, expl, expm1l, tanhl, atan2l, logl): the
// accuracy stated there, in both tails, with one row of the table per
// sigmoid; and the probit's values of a block, bit for bit those of one
// value at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "distributions/sigmoid.h"
#include "distributions/sigmoid_table.h"

using namespace tarnwick;

namespace {

const long double PI_L = 3.141592653589793238462643383279502884L;
const long double SQRT2_L = std::sqrt(2.0L);

// F, 1 - F, F' and F'' in long double.
struct Exact {
  long double cdf, upper, density, slope;
};

Exact probit_l(long double z) {
  const long double density = std::exp(-0.5L * z * z) / std::sqrt(2.0L * PI_L);
  return {0.5L * std::erfc(-z / SQRT2_L), 0.5L * std::erfc(z / SQRT2_L), density, -z * density};
}

// F' = F (1 - F) and F'' = F' (1 - 2F) = -F' tanh(z / 2).
Exact logit_l(long double z) {
  const long double e = std::exp(-std::fabs(z));
  const long double density = e / ((1.0L + e) * (1.0L + e));
  return {1.0L / (1.0L + std::exp(-z)), 1.0L / (1.0L + std::exp(z)), density,
          -density * std::tanh(z / 2)};
}

// The Gumbel form G(z) = 1 - exp(-exp(z)); G'' = G' (1 - e^z).
Exact gumbel_l(long double z) {
  const long double e = std::exp(z);
  const long double density = std::exp(z - e);
  return {-std::expm1(-e), std::exp(-e), density, -density * std::expm1(z)};
}

Exact reverse_gumbel_l(long double z) {
  const Exact g = gumbel_l(-z);
  return {g.upper, g.cdf, g.density, -g.slope};
}

Exact cauchy_l(long double z) {
  const long double d = 1.0L / (PI_L * (1.0L + z * z));
  return {std::atan2(1.0L, -z) / PI_L, std::atan2(1.0L, z) / PI_L, d,
          -2.0L * z / (PI_L * (1.0L + z * z) * (1.0L + z * z))};
}

// The logit's quantile in closed form: 2 atanh(2p - 1) where 2p - 1 is
// small (and exact), the logarithm of the odds elsewhere.
long double logit_quantile_l(long double p) {
  const long double y = 2.0L * p - 1.0L;
  return std::fabs(y) <= 0.5L ? 2.0L * std::atanh(y) : std::log(p / (1.0L - p));
}

struct Row {
  const char* name;
  Sigmoid sigmoid;
  SigmoidValues (*values)(double);  // the same without the dispatch
  Exact (*exact)(long double);
  // The grid of arguments runs over [-limit, limit], evenly spaced
  // (grid_power 1) or denser about 0 (2), for a wide range.
  double limit;
  int grid_power;
  // The tail that decays like exp(-e^|z|), if any: 1 the upper tail above 0,
  // -1 the lower tail below 0.
  int doubly_exponential_tail;
  // F(z) = 1 - M(-z) for this mirror image M.
  Sigmoid mirror;
  // The quantile in closed form, for a sigmoid whose quantile keeps its
  // relative accuracy where it crosses 0 too; nullptr for the others.
  long double (*relative_quantile)(long double);
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Probit and logit over the range where their values are normal doubles.
const Row SIGMOIDS[] = {
    {"probit", Sigmoid::probit, probit_values, probit_l, 37.5, 1, 0, Sigmoid::probit, nullptr},
    {"logit", Sigmoid::logit, logit_values, logit_l, 708.0, 1, 0, Sigmoid::logit,
     logit_quantile_l},
    {"gumbel", Sigmoid::gumbel, gumbel_values, gumbel_l, 40.0, 1, 1, Sigmoid::reverse_gumbel,
     nullptr},
    {"reverse_gumbel", Sigmoid::reverse_gumbel, reverse_gumbel_values, reverse_gumbel_l, 40.0, 1,
     -1, Sigmoid::gumbel, nullptr},
    {"cauchy", Sigmoid::cauchy, cauchy_values, cauchy_l, 1e6, 2, 0, Sigmoid::cauchy, nullptr},
};

double relative_error(double value, long double exact) {
  if (exact == 0) return value == 0 ? 0.0 : INFINITY;
  return static_cast<double>(std::fabs((value - exact) / exact));
}

// The tail that decays like exp(-e^|z|) is ill-conditioned in z itself: a
// change of z by one rounding changes it by e^|z| roundings, so its error
// is measured against max(1, e^|z|).
double condition(const Row& row, double z, bool upper) {
  const bool doubly_exponential = (row.doubly_exponential_tail == 1 && upper && z > 0) ||
                                  (row.doubly_exponential_tail == -1 && !upper && z < 0);
  return doubly_exponential ? std::fmax(1.0, std::exp(std::fabs(z))) : 1.0;
}

// The arguments of the checks: the row's grid, and a few floats with long
// mantissas on both sides.
template <class Check>
void for_each_argument(const Row& row, Check check) {
  for (int k = -20000; k <= 20000; ++k)
    check(row.limit * k / 20000.0 * (row.grid_power == 2 ? std::fabs(k) / 20000.0 : 1.0));
  for (double z : {1e-300, 1e-20, 1e-8, 0.1234567890123456789, 1.0 / 3.0, M_PI, 8.2, 37.49,
                   26.0 / 3.0})
    check(z), check(-z);
}

// The probabilities of the quantile checks: across (0, 1), both ends down
// to the least normal double, the three ranges of AS 241 on both sides of
// their switches (|p - 1/2| = 0.425 and sqrt(-log p) = 5), the switches of
// the Cauchy quantile (1/4, 3/4), the Gumbel form's median of e^z
// (1 - 1/e), and the upper end.
template <class Check>
void for_each_probability(Check check) {
  for (int k = 1; k < 2000; ++k) check(k / 2000.0);
  for (int e = 3; e <= 307; ++e) check(std::pow(10.0, -e)), check(3.7 * std::pow(10.0, -e));
  for (double p : {0.075, 0.925, std::nextafter(0.075, 0.0), std::nextafter(0.925, 1.0),
                   std::exp(-25.0), std::nextafter(std::exp(-25.0), 0.0),
                   std::nextafter(std::exp(-25.0), 1.0), 1e-10, 1.0 - 1e-10, 0.5 + 1e-12,
                   0.5 - 1e-17})
    check(p);
  for (double p : {1e-300, 1e-100, 1e-20, 1e-8, 0.001, 0.05, 0.2, 0.25, 0.3, 0.5,
                   0.6321205588285577, 0.7, 0.75, 0.8, 0.95, 0.999, 1.0 - 1e-9, 1.0 - 1e-15})
    check(p);
}

// The worst error of a quantity over the arguments, and where it was.
struct Worst {
  double error = 0, z = 0;
  void add(double e, double at) {
    if (!(e <= error)) error = e, z = at;
  }
};

class EachSigmoid : public testing::TestWithParam<Row> {};

TEST_P(EachSigmoid, ValuesAgreeWithLongDoubleInBothTails) {
  const Row& row = GetParam();
  Worst cdf, upper, density, slope;
  for_each_argument(row, [&](double z) {
    const Exact e = row.exact(z);
    const SigmoidValues v = sigmoid_values(row.sigmoid, z);
    // The error against the accuracy stated at z; where the exact value (or
    // the density that the slope is formed from) is below the normal
    // doubles, only its absolute size matters.
    auto scaled = [](double value, long double exact, double cond, long double size) {
      if (std::fabs(size) < DBL_MIN) return std::fabs(value) < 1e-290 ? 0.0 : INFINITY;
      return relative_error(value, exact) / cond;
    };
    const double lower_cond = condition(row, z, false), upper_cond = condition(row, z, true);
    const double both = std::fmax(lower_cond, upper_cond);
    cdf.add(scaled(v.cdf, e.cdf, lower_cond, e.cdf), z);
    upper.add(scaled(v.upper, e.upper, upper_cond, e.upper), z);
    density.add(scaled(v.density, e.density, both, e.density), z);
    slope.add(scaled(sigmoid_density_derivative(row.sigmoid, z), e.slope, 4.0 * both,
                     std::fmin(std::fabs(e.slope), e.density)),
              z);
  });
  EXPECT_LT(cdf.error, 1e-15) << "cdf at z = " << cdf.z;
  EXPECT_LT(upper.error, 1e-15) << "upper at z = " << upper.z;
  EXPECT_LT(density.error, 1e-15) << "density at z = " << density.z;
  EXPECT_LT(slope.error, 1e-15) << "slope at z = " << slope.z;
}

TEST_P(EachSigmoid, QuantileAgreesWithTheInverseInLongDouble) {
  const Row& row = GetParam();
  Worst newton, closed;
  for_each_probability([&](double p) {
    const double z = sigmoid_quantile(row.sigmoid, p);
    // Newton's method in long double on the lower tail below 1/2 and on the
    // upper tail above it (where 1 - p is exact).
    long double x = z;
    for (int k = 0; k < 6; ++k) {
      const Exact e = row.exact(x);
      if (e.density == 0) break;
      const long double residual = p <= 0.5 ? e.cdf - p : (1.0L - p) - e.upper;
      x -= residual / e.density;
    }
    // Absolute error up to |z| = 1, relative beyond.
    newton.add(static_cast<double>(std::fabs(z - x) / std::fmax(1.0L, std::fabs(x))), p);
    if (row.relative_quantile) {
      const long double exact = row.relative_quantile(p);
      closed.add(exact == 0 ? (z == 0 ? 0.0 : INFINITY) : relative_error(z, exact), p);
    }
  });
  EXPECT_LT(newton.error, 2e-15) << "at p = " << newton.z;
  EXPECT_GT(newton.error, 0.0);  // the comparison ran on inexact values
  EXPECT_LT(closed.error, 2e-15) << "against the closed form at p = " << closed.z;
}

TEST_P(EachSigmoid, QuantileInvertsTheDistributionFunction) {
  // F(quantile(p)) = p to the accuracy that the slope of F allows (and the
  // condition of a doubly exponential tail).
  const Row& row = GetParam();
  for (double p : {1e-300, 1e-30, 0.001, 0.2, 0.5, 0.75, 0.975, 1.0 - 1e-9}) {
    const double z = sigmoid_quantile(row.sigmoid, p);
    const SigmoidValues v = sigmoid_values(row.sigmoid, z);
    const double tolerance = 4e-15 * (1.0 + z * z) * condition(row, z, p >= 0.5);
    if (p < 0.5)
      EXPECT_NEAR(v.cdf / p, 1.0, tolerance) << "p = " << p;
    else
      EXPECT_NEAR(v.upper / (1.0 - p), 1.0, tolerance) << "p = " << p;
  }
}

TEST_P(EachSigmoid, DispatchMirrorImageAndLimits) {
  const Row& row = GetParam();
  const Sigmoid s = row.sigmoid;
  for (double z : {-7.0, -2.0, -1.0, 0.0, 0.3, 1.5, 2.5, 30.0}) {
    const SigmoidValues v = row.values(z);
    EXPECT_EQ(sigmoid_cdf(s, z), v.cdf) << z;
    EXPECT_EQ(sigmoid_upper(s, z), v.upper) << z;
    EXPECT_EQ(sigmoid_density(s, z), v.density) << z;
    // The mirror image, exactly.
    EXPECT_EQ(v.cdf, sigmoid_upper(row.mirror, -z)) << z;
    EXPECT_EQ(v.density, sigmoid_density(row.mirror, -z)) << z;
    EXPECT_EQ(sigmoid_density_derivative(s, z), -sigmoid_density_derivative(row.mirror, -z)) << z;
  }
  if (row.mirror == s) {
    EXPECT_EQ(sigmoid_cdf(s, 0.0), 0.5);
  }
  // Past the underflow the values are exactly 0 and 1 (or, in the Cauchy's
  // tails, keep their relative accuracy), never NaN.
  for (double z : {-1e300, 1e300}) {
    const Exact e = row.exact(z);
    const SigmoidValues v = sigmoid_values(s, z);
    auto check = [&](double value, long double exact, const char* what) {
      if (static_cast<double>(exact) == 0)
        EXPECT_EQ(value, 0.0) << what << " at z = " << z;
      else
        EXPECT_LT(relative_error(value, exact), 1e-15) << what << " at z = " << z;
    };
    check(v.cdf, e.cdf, "cdf");
    check(v.upper, e.upper, "upper");
    check(v.density, e.density, "density");
    if (v.cdf == 0) {
      EXPECT_EQ(v.upper, 1.0) << z;
    }
    if (v.upper == 0) {
      EXPECT_EQ(v.cdf, 1.0) << z;
    }
    EXPECT_EQ(sigmoid_density_derivative(s, z), 0.0) << z;
  }
  EXPECT_EQ(sigmoid_cdf(s, -INFINITY), 0.0);
  EXPECT_EQ(sigmoid_upper(s, -INFINITY), 1.0);
  EXPECT_EQ(sigmoid_cdf(s, INFINITY), 1.0);
  EXPECT_EQ(sigmoid_upper(s, INFINITY), 0.0);
  EXPECT_TRUE(std::isnan(sigmoid_cdf(s, NAN)));
  EXPECT_TRUE(std::isnan(sigmoid_upper(s, NAN)));
  EXPECT_TRUE(std::isnan(sigmoid_density(s, NAN)));
  EXPECT_EQ(sigmoid_quantile(s, 0.0), -INFINITY);
  EXPECT_EQ(sigmoid_quantile(s, 1.0), INFINITY);
  EXPECT_TRUE(std::isnan(sigmoid_quantile(s, -0.1)));
  EXPECT_TRUE(std::isnan(sigmoid_quantile(s, 1.5)));
  EXPECT_TRUE(std::isnan(sigmoid_quantile(s, NAN)));
}

// Every sigmoid that the command line offers has its row here.
TEST(SigmoidRows, EverySigmoidOfTheTableHasARow) {
  for (const SigmoidChoice& choice : sigmoid_choices())
    EXPECT_TRUE(std::any_of(std::begin(SIGMOIDS), std::end(SIGMOIDS),
                            [&](const Row& row) { return row.sigmoid == choice.sigmoid; }))
        << choice.name;
}

INSTANTIATE_TEST_SUITE_P(Sigmoid, EachSigmoid, testing::ValuesIn(SIGMOIDS),
                         [](const testing::TestParamInfo<Row>& row) {
                           return std::string(row.param.name);
                         });

// Blocks of every length up to past a piece of the block's own (64), of
// values across the range, both tails, the cut at 40 and the specials:
// each value the same bits as probit_values gives it alone.
TEST(ProbitBlock, EveryValueTheBitsOfProbitValues) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> z = {0.0,  -0.0, 1e-300, -1e-300, 40.0, -40.0, std::nextafter(40.0, 41.0),
                           -std::nextafter(40.0, 41.0), 38.5, -38.5, inf, -inf,
                           std::numeric_limits<double>::quiet_NaN(), 5e-324, 8.3, -8.3};
  for (int k = 0; k < 300; ++k) z.push_back(-45.0 + 90.0 * k / 299.0 + 1e-7 * k);
  auto bits = [](double v) {
    unsigned long long b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (std::size_t m : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{63},
                        std::size_t{64}, std::size_t{65}, z.size()}) {
    for (std::size_t start = 0; start + m <= z.size(); start += m) {
      std::vector<double> cdf(m), upper(m), density(m);
      probit_values_block(z.data() + start, m, cdf.data(), upper.data(), density.data());
      for (std::size_t k = 0; k < m; ++k) {
        const SigmoidValues v = probit_values(z[start + k]);
        SCOPED_TRACE(z[start + k]);
        EXPECT_EQ(bits(cdf[k]), bits(v.cdf));
        EXPECT_EQ(bits(upper[k]), bits(v.upper));
        EXPECT_EQ(bits(density[k]), bits(v.density));
      }
    }
  }
}

}  // namespace
