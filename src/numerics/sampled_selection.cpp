// Selection by a sample (Floyd and Rivest, 1975).  With a sample of m
// values, the sample rank of the value of rank k scatters about k m / n
// with a standard deviation below sqrt(m p (1 - p)), p = k / n; bounds
// MARGIN_SD = 5 such deviations (and a few ranks more) either side miss it
// with a probability below 1e-6 for values read in no particular order, and
// the values kept between them are some 2 MARGIN_SD sqrt(m p (1 - p))
// SAMPLE_STEP: from 13000 to 31000 of a million values for the ranks of the
// bootstrap's summary.
#include "numerics/sampled_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {
constexpr double MARGIN_SD = 5.0;
constexpr std::size_t MARGIN_EXTRA = 8;

// The bounds of one rank, and what the second reading finds.
struct Bracket {
  double low, high;
  std::size_t below = 0;
  std::vector<double> between;
};
}  // namespace

std::optional<std::vector<double>> sampled_order_statistics(const ValueReading& read,
                                                            std::size_t count,
                                                            std::span<const std::size_t> ranks) {
  if (count == 0) return std::nullopt;
  for (const std::size_t k : ranks)
    if (k >= count) return std::nullopt;

  // The sample: every SAMPLE_STEP-th value, from the first.
  std::vector<double> sample;
  sample.reserve(count / SAMPLE_STEP + 1);
  std::size_t seen = 0;
  bool not_a_number = false;
  read([&](std::span<const double> values) {
    for (const double x : values) {
      if (seen % SAMPLE_STEP == 0) {
        if (std::isnan(x)) not_a_number = true;
        sample.push_back(x);
      }
      ++seen;
    }
  });
  if (seen != count || not_a_number) return std::nullopt;
  std::sort(sample.begin(), sample.end());

  const double m = static_cast<double>(sample.size());
  const double infinity = std::numeric_limits<double>::infinity();
  // Values kept between the bounds at most, over all ranks (for the six
  // ranks of a bootstrap's summary some 12 % of 10^6 values, a larger share
  // of fewer): beyond this the values are not in a random order, and a copy
  // serves better.
  const std::size_t most_kept = count / 2 + 65536;
  std::vector<Bracket> brackets;
  for (const std::size_t k : ranks) {
    const double p = (static_cast<double>(k) + 0.5) / static_cast<double>(count);
    const double at = p * m;
    const double margin = MARGIN_SD * std::sqrt(m * p * (1.0 - p)) + MARGIN_EXTRA;
    const double low_rank = std::floor(at - margin), high_rank = std::ceil(at + margin);
    Bracket b;
    b.low = low_rank < 0 ? -infinity : sample[static_cast<std::size_t>(low_rank)];
    b.high = high_rank >= m ? infinity : sample[static_cast<std::size_t>(high_rank)];
    brackets.push_back(std::move(b));
  }

  std::size_t kept = 0, read_again = 0;
  read([&](std::span<const double> values) {
    read_again += values.size();
    if (kept > most_kept || not_a_number) return;
    for (const double x : values) {
      if (std::isnan(x)) {
        not_a_number = true;
        return;
      }
      for (Bracket& b : brackets) {
        if (x < b.low) {
          ++b.below;
        } else if (x <= b.high) {
          b.between.push_back(x);
          ++kept;
        }
      }
    }
  });
  if (read_again != count || not_a_number || kept > most_kept) return std::nullopt;

  std::vector<double> order;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    Bracket& b = brackets[i];
    const std::size_t k = ranks[i];
    if (k < b.below || k - b.below >= b.between.size()) return std::nullopt;
    const auto at = b.between.begin() + static_cast<std::ptrdiff_t>(k - b.below);
    std::nth_element(b.between.begin(), at, b.between.end());
    if (*at == 0.0) return std::nullopt;
    order.push_back(*at);
  }
  return order;
}

}  // namespace tarnwick
