// The forced-choice check's decisions, each on a synthetic data set at its
// boundary: the likelihood ratio just above and just below the cut-off of
// 2, an 8-alternative floor (the largest number tried, on no other task's
// floor), a second-lowest level just off the floor (2.6 standard errors
// from it, where 2.5 are allowed) under a lowest one on it, and
// a best-fitting task whose floor the lowest levels miss while another
// task's floor holds them.  Each set is checked with its levels in three
// orders (the lowest first, last, and second), and the evidence is checked
// too, so that a set that drifts off its boundary is seen as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "methods/forced_choice_check.h"

using namespace tarnwick;

namespace {

struct Case {
  const char* what;
  std::vector<double> levels;  // ascending
  std::vector<int> trials, positives;
  int best;                   // the best-fitting task's N, of the evidence
  double ratio_low, ratio_high;  // the evidence's log-likelihood ratio lies between
  int advised;                // the N advised, or 0
};

// The proportions of a 2AFC function with a floor (those of
// fixtures/forced_choice/2afc_floor.txt) at t trials per level.
std::vector<int> floor_2afc(int t) {
  std::vector<int> y;
  for (double p : {0.49, 0.52, 0.53, 0.61, 0.76, 0.89, 0.98})
    y.push_back(static_cast<int>(p * t + 0.5));
  return y;
}

const std::vector<double> SEVEN = {1, 2, 3, 4, 5, 6, 7};

const Case CASES[] = {
    {"2AFC floor at 17 trials per level: ratio just above 2", SEVEN, std::vector<int>(7, 17),
     floor_2afc(17), 2, 2.0, 2.01, 2},
    {"2AFC floor at 18 trials per level: ratio just below 2", SEVEN, std::vector<int>(7, 18),
     floor_2afc(18), 2, 1.9, 2.0, 0},
    // 0.119 and 0.118: within 2.5 standard errors (0.0185) of 1/8, outside
    // those of 1/7 (0.0196), and above 0.1 by more than 2.5 of theirs.
    {"8AFC floor", {1, 2, 3, 4, 5, 6, 7, 8}, std::vector<int>(8, 2000),
     {238, 236, 244, 300, 600, 1200, 1800, 1980}, 8, 10.0, 20.0, 8},
    // The lowest level (0.5) lies on the 2AFC floor, the second lowest
    // (0.565) just above it: 2.6 standard errors (of 0.025) from 0.5.
    {"second-lowest level just off the floor", {1, 2, 3, 4, 5, 6}, std::vector<int>(6, 400),
     {200, 226, 320, 380, 396, 400}, 2, 8.0, 14.0, 0},
    // The two lowest (0.33, 0.36) lie on the 3AFC floor; a long flat stretch
    // at 0.5 makes 2AFC the best fit, whose floor they miss.
    {"best fit's floor missed, another task's held", {1, 2, 3, 4, 5, 6, 7, 8, 9},
     {100, 100, 400, 400, 400, 400, 400, 400, 400},
     {33, 36, 200, 198, 202, 250, 320, 380, 398}, 2, 40.0, 60.0, 0},
};

// The set with its levels in the order given by order (indices into the
// ascending lists).
int advised(const Case& c, const std::vector<std::size_t>& order) {
  std::vector<double> x;
  std::vector<int> n, y;
  for (std::size_t i : order) {
    x.push_back(c.levels[i]);
    n.push_back(c.trials[i]);
    y.push_back(c.positives[i]);
  }
  return forced_choice_alternatives(x, n, y);
}

TEST(ForcedChoiceDecisions, EachDecisionAtItsBoundary) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    const ForcedChoiceEvidence e = forced_choice_evidence(c.levels, c.trials, c.positives);
    EXPECT_EQ(e.alternatives, c.best);
    EXPECT_GE(e.log_likelihood_ratio, c.ratio_low);
    EXPECT_LT(e.log_likelihood_ratio, c.ratio_high);
    const std::size_t size = c.levels.size();
    std::vector<std::size_t> ascending(size), descending(size);
    for (std::size_t i = 0; i < size; ++i) {
      ascending[i] = i;
      descending[i] = size - 1 - i;
    }
    std::vector<std::size_t> lowest_second = ascending;
    std::swap(lowest_second[0], lowest_second[1]);
    EXPECT_EQ(advised(c, ascending), c.advised) << "the lowest level first";
    EXPECT_EQ(advised(c, descending), c.advised) << "the lowest level last";
    EXPECT_EQ(advised(c, lowest_second), c.advised) << "the lowest level second";
  }
}

}  // namespace
