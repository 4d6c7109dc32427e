// Selection by a sample against std::nth_element on a copy: the same bits
// at every rank asked for, or nothing where the sample cannot tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "numerics/sampled_selection.h"

using namespace tarnwick;

namespace {
// A reading of values in pieces of uneven lengths (1, 2, ..., 97, 1, ...),
// counting how often it was read.
struct Reading {
  const std::vector<double>* values;
  int* readings;
  void operator()(const std::function<void(std::span<const double>)>& piece) const {
    ++*readings;
    std::size_t at = 0, length = 1;
    while (at < values->size()) {
      const std::size_t n = std::min(length, values->size() - at);
      piece(std::span<const double>(values->data() + at, n));
      at += n;
      length = length % 97 + 1;
    }
  }
};

std::optional<std::vector<double>> select(const std::vector<double>& values,
                                          const std::vector<std::size_t>& ranks,
                                          std::size_t count, int* readings) {
  return sampled_order_statistics(Reading{&values, readings}, count, ranks);
}

std::vector<double> by_sort(std::vector<double> values, const std::vector<std::size_t>& ranks) {
  std::vector<double> out;
  for (const std::size_t k : ranks) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                     values.end());
    out.push_back(values[k]);
  }
  return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Values as a bootstrap gives them, in no order: normal and skewed ones,
// many ties (a few hundred distinct values, as refits of small data sets
// repeat), and infinities; the extreme ranks and those of the summaries.
TEST(SampledSelection, EqualsASortAtEveryRank) {
  std::mt19937_64 generator(20261222);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::exponential_distribution<double> exponential(3.0);
  std::uniform_int_distribution<int> few(-150, 150);
  struct Case {
    const char* what;
    std::size_t count;
    std::function<double()> draw;
  } cases[] = {
      {"normal", 200000, [&] { return normal(generator); }},
      {"skewed", 70001, [&] { return exponential(generator) + 1e-3; }},
      {"ties", 100000, [&] { return few(generator) == 0 ? 0.5 : few(generator) * 0.125; }},
      {"infinities", 50000,
       [&] {
         const double x = normal(generator);
         return x > 2.5 ? std::numeric_limits<double>::infinity()
                        : x < -2.5 ? -std::numeric_limits<double>::infinity() : x + 10.0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> values(c.count);
    for (double& x : values) x = c.draw();
    const std::size_t n = c.count;
    const std::vector<std::size_t> ranks = {n * 975 / 1000, n * 95 / 100, n * 8413 / 10000,
                                            n * 1587 / 10000, n / 20, n / 40, 0, n - 1, n / 2};
    int readings = 0;
    const auto selected = select(values, ranks, n, &readings);
    ASSERT_TRUE(selected.has_value());
    EXPECT_TRUE(same_bits(*selected, by_sort(values, ranks)));
    EXPECT_EQ(readings, 2);
  }
}

// Where the sample cannot tell, nothing: the caller then selects from a
// copy.
TEST(SampledSelection, RefusesWhatItCannotTell) {
  const std::size_t n = 64 * 1000;
  std::vector<double> rising(n);
  for (std::size_t i = 0; i < n; ++i) rising[i] = 1.0 + static_cast<double>(i);
  // Every sampled place holds a value above all the others.
  std::vector<double> misleading = rising;
  for (std::size_t i = 0; i < n; i += SAMPLE_STEP) misleading[i] = 1e9 + static_cast<double>(i);
  std::vector<double> with_nan = rising;
  with_nan[n / 3] = std::numeric_limits<double>::quiet_NaN();
  // Zeros of both signs at the rank: a sort's order would settle which.
  std::vector<double> zeros = rising;
  for (std::size_t i = 0; i < n; i += 3) zeros[i] = i % 2 ? -0.0 : 0.0;
  std::vector<double> short_reading(rising.begin(), rising.end() - 1);
  struct Case {
    const char* what;
    const std::vector<double>* values;
    std::size_t count;
    std::vector<std::size_t> ranks;
  } cases[] = {
      {"sample misleads", &misleading, n, {n / 2}},
      {"not a number", &with_nan, n, {n / 2}},
      {"zero selected", &zeros, n, {n / 6}},
      {"fewer values than counted", &short_reading, n, {n / 2}},
      {"rank beyond the values", &rising, n, {n}},
      {"no values", &rising, 0, {}},
  };
  for (const Case& c : cases) {
    int readings = 0;
    EXPECT_FALSE(select(*c.values, c.ranks, c.count, &readings).has_value()) << c.what;
  }
  // The values in order are a sample that cannot mislead.
  int readings = 0;
  const auto selected = select(rising, {0, n / 3, n - 1}, n, &readings);
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(*selected, (std::vector<double>{1.0, 1.0 + static_cast<double>(n / 3),
                                            static_cast<double>(n)}));
}
}  // namespace
