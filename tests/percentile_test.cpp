// The percentile summary: which order statistics it picks, checked against
// an exact rational evaluation of the products, and its independence from
// the order of the values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numerics/percentile.h"

using namespace tarnwick;

namespace {
// The fractions of the summary, as double-precision values.
constexpr double FRACTIONS[6] = {0.1587, 0.8413, 0.025, 0.975, 0.05, 0.95};

// floor(f * count) for the exact binary value of the double f: f = m 2^e
// with an integer m of at most 53 bits, so m * count fits in 128 bits.
int exact_index(double f, int count) {
  int exponent;
  const double mantissa = std::frexp(f, &exponent);  // f = mantissa 2^exponent
  const auto m = static_cast<unsigned __int128>(std::ldexp(mantissa, 53));
  const int shift = 53 - exponent;  // f = m / 2^shift, shift > 53 for f < 1
  return static_cast<int>((m * static_cast<unsigned>(count)) >> shift);
}

TEST(Percentile, IndicesOfTheTable) {
  struct Row {
    int count;
    int indices[6];  // 0.1587, 0.8413, 0.025, 0.975, 0.05, 0.95
  };
  const Row rows[] = {
      {1000, {158, 841, 25, 974, 50, 949}},
      {999, {158, 840, 24, 974, 49, 949}},
      {100, {15, 84, 2, 97, 5, 94}},
      {40, {6, 33, 1, 38, 2, 37}},
      {10, {1, 8, 0, 9, 0, 9}},
      {1, {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(percentile_index(FRACTIONS[f], row.count), row.indices[f]) << FRACTIONS[f];

    // The summary picks those order statistics: with the values 0, 1, ...,
    // count - 1 in shuffled order, each point is its own index.
    std::vector<float> values(row.count);
    for (int k = 0; k < row.count; ++k) values[k] = static_cast<float>(k);
    std::shuffle(values.begin(), values.end(), std::mt19937(row.count));
    Interval interval;
    const float sd = percentile_summary(row.count, values.data(), &interval);
    EXPECT_EQ(sd, static_cast<float>(row.indices[1] - row.indices[0]) * 0.5f);
    EXPECT_EQ(interval.lower95, row.indices[2]);
    EXPECT_EQ(interval.upper95, row.indices[3]);
    EXPECT_EQ(interval.lower90, row.indices[4]);
    EXPECT_EQ(interval.upper90, row.indices[5]);
  }
}

// Every count up to NBOOT, every fraction: the integer part of the exact
// product.  A product rounded to double precision would not do: it gives
// 975 for 0.975 * 1000, and one too many at every multiple of 40 for 0.975
// and of 20 for 0.95.
TEST(Percentile, IndexIsTheIntegerPartOfTheExactProduct) {
  volatile double upper95 = 0.975;  // kept from being folded at compile time
  volatile double thousand = 1000.0;
  EXPECT_EQ(static_cast<int>(upper95 * thousand), 975);
  EXPECT_EQ(exact_index(0.975, 1000), 974);

  int double_too_high_975 = 0, double_too_high_95 = 0;
  for (int count = 1; count <= 5000; ++count) {
    for (const double f : FRACTIONS)
      ASSERT_EQ(percentile_index(f, count), exact_index(f, count)) << f << " * " << count;
    const volatile double n = count;
    const bool high_975 = static_cast<int>(0.975 * n) != exact_index(0.975, count);
    const bool high_95 = static_cast<int>(0.95 * n) != exact_index(0.95, count);
    EXPECT_EQ(high_975, count % 40 == 0) << count;
    EXPECT_EQ(high_95, count % 20 == 0) << count;
    double_too_high_975 += high_975;
    double_too_high_95 += high_95;
  }
  EXPECT_EQ(double_too_high_975, 125);
  EXPECT_EQ(double_too_high_95, 250);
}

TEST(Percentile, SingleValue) {
  float value = -2.75f;
  Interval interval;
  EXPECT_EQ(percentile_summary(1, &value, &interval), 0.0f);
  EXPECT_EQ(interval.lower95, -2.75f);
  EXPECT_EQ(interval.upper95, -2.75f);
  EXPECT_EQ(interval.lower90, -2.75f);
  EXPECT_EQ(interval.upper90, -2.75f);
}

TEST(Percentile, NoValuesGiveNaN) {
  for (const int count : {0, -1}) {
    float value = 1.0f;
    Interval interval;
    EXPECT_TRUE(std::isnan(percentile_summary(count, &value, &interval)));
    EXPECT_TRUE(std::isnan(interval.lower95));
    EXPECT_TRUE(std::isnan(interval.upper95));
    EXPECT_TRUE(std::isnan(interval.lower90));
    EXPECT_TRUE(std::isnan(interval.upper90));
    EXPECT_EQ(value, 1.0f);
  }
}

struct Summary {
  float sd;
  Interval interval;
  std::vector<float> sorted;
};

Summary summarise(std::vector<float> values) {
  Summary s;
  s.sd = percentile_summary(static_cast<int>(values.size()), values.data(), &s.interval);
  s.sorted = values;
  return s;
}

// Sorted, reversed, all equal and shuffled arrays, with ties, negative values
// and sizes around the gaps of the sort: the array comes back ascending and
// the results are those read off the ascending array.
TEST(Percentile, ResultsDoNotDependOnTheOrderOfTheValues) {
  std::mt19937 random(19961996);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  for (const int count : {2, 3, 4, 13, 14, 40, 41, 121, 999, 1000, 5000}) {
    SCOPED_TRACE(count);
    std::vector<float> values(count);
    for (float& v : values) v = std::round(normal(random) * 20.0f) / 8.0f;  // many ties
    std::vector<float> ascending = values;
    std::sort(ascending.begin(), ascending.end());

    const Summary reference = summarise(ascending);
    EXPECT_EQ(reference.sorted, ascending);
    EXPECT_EQ(reference.interval.lower95, ascending[percentile_index(0.025, count)]);
    EXPECT_EQ(reference.interval.upper95, ascending[percentile_index(0.975, count)]);
    EXPECT_EQ(reference.interval.lower90, ascending[percentile_index(0.05, count)]);
    EXPECT_EQ(reference.interval.upper90, ascending[percentile_index(0.95, count)]);
    EXPECT_EQ(reference.sd, static_cast<float>((static_cast<long double>(
                                                    ascending[percentile_index(0.8413, count)]) -
                                                ascending[percentile_index(0.1587, count)]) *
                                               0.5L));

    std::vector<std::vector<float>> orders;
    orders.push_back(std::vector<float>(ascending.rbegin(), ascending.rend()));
    for (int k = 0; k < 5; ++k) {
      std::shuffle(values.begin(), values.end(), random);
      orders.push_back(values);
    }
    for (const std::vector<float>& order : orders) {
      const Summary s = summarise(order);
      EXPECT_EQ(s.sorted, ascending);
      EXPECT_EQ(s.sd, reference.sd);
      EXPECT_EQ(s.interval.lower95, reference.interval.lower95);
      EXPECT_EQ(s.interval.upper95, reference.interval.upper95);
      EXPECT_EQ(s.interval.lower90, reference.interval.lower90);
      EXPECT_EQ(s.interval.upper90, reference.interval.upper90);
    }

    const Summary equal = summarise(std::vector<float>(count, 0.3125f));
    EXPECT_EQ(equal.sd, 0.0f);
    EXPECT_EQ(equal.interval.lower95, 0.3125f);
    EXPECT_EQ(equal.interval.upper95, 0.3125f);
    EXPECT_EQ(equal.interval.lower90, 0.3125f);
    EXPECT_EQ(equal.interval.upper90, 0.3125f);
  }
}
}  // namespace
