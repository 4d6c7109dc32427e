// The check for data sets that cannot support a psychometric function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "methods/degenerate_check.h"

using namespace tarnwick;

namespace {

// One data set and the verdict expected for it. The levels themselves are not given, so a verdict
// can rest only on the counts and their order.
struct Case {
  std::string what;
  // Parallel lists with one entry per level, in level order: positives[i] out of trials[i], so
  // {10, 50, 100} with {3, 40, 30} stands for the proportions 0.3, 0.8, 0.3.
  std::vector<int> trials, positives;
  // A set can fit more than one description but has a single expected code. {0, 0, 0} out of 10
  // each reads the same from both ends, yet no_grade is expected, not symmetric; likewise a single
  // level with 5 of 10 is one_end_only.
  Degeneracy code;
};

TEST(DegenerateCheck, Codes) {
  // Order matters as well as the values: 0, 0.5, 1 is one_graded, while 0, 1, 0.5, 1, also with
  // just one proportion strictly between 0 and 1, is none.
  const std::vector<Case> cases = {
      {"no positive response", {10, 10, 10}, {0, 0, 0}, Degeneracy::no_grade},
      {"all positive", {10, 10, 10}, {10, 10, 10}, Degeneracy::no_grade},
      {"all positive, two levels", {4, 9}, {4, 9}, Degeneracy::no_grade},
      {"positives only at the last level", {10, 10, 10}, {0, 0, 4}, Degeneracy::one_end_only},
      {"only the first level short of all positive", {10, 10, 10}, {3, 10, 10},
       Degeneracy::one_end_only},
      {"proportions 0, 0.5, 1", {10, 10, 10}, {0, 5, 10}, Degeneracy::one_graded},
      {"proportions 0, 1, 0.5, 1: graded level after the last short one", {10, 10, 10, 10},
       {0, 10, 5, 10}, Degeneracy::none},
      {"proportions 0, 0, 1, 1: no graded level", {10, 10, 10, 10}, {0, 0, 10, 10},
       Degeneracy::one_graded},
      {"proportions 0.2, 0.5, 0.8", {10, 10, 10}, {2, 5, 8}, Degeneracy::none},
      {"proportions 0.3, 0.6, 0.3", {10, 10, 10}, {3, 6, 3}, Degeneracy::symmetric},
      {"proportions 0.5, 0.5, 0.5, 0.5", {10, 10, 10, 10}, {5, 5, 5, 5}, Degeneracy::symmetric},
      {"proportions 0.2, 0.4, 0.7, 0.4, 0.2", {10, 10, 10, 10, 10}, {2, 4, 7, 4, 2},
       Degeneracy::symmetric},
      {"proportions 0.1, 0.5, 0.3, 0.5", {10, 10, 10, 10}, {1, 5, 3, 5}, Degeneracy::none},
      // Equal proportions from unequal counts: 0.3 from 3/10 and 30/100.
      {"symmetric proportions from different trials", {10, 50, 100}, {3, 40, 30},
       Degeneracy::symmetric},
      // 0.33333 and 0.33340 differ by 7e-5, less than 1e-4: the same.
      {"ends within 1e-4", {3, 10, 5000}, {1, 5, 1667}, Degeneracy::symmetric},
      // 0.3 and 0.3002 differ by 2e-4: a trend.
      {"ends 2e-4 apart", {10, 10, 5000}, {3, 5, 1501}, Degeneracy::none},
      {"a single level, graded", {10}, {5}, Degeneracy::one_end_only},
      {"a single level, none positive", {10}, {0}, Degeneracy::no_grade},
      {"a single level, all positive", {10}, {10}, Degeneracy::one_end_only},
      {"two graded levels, different", {10, 10}, {3, 7}, Degeneracy::none},
      {"two graded levels, equal", {10, 20}, {3, 6}, Degeneracy::symmetric},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's text tells
    // which one failed, since all share this line.
    EXPECT_EQ(check_degenerate(c.trials, c.positives), c.code) << c.what;
  }
}

}  // namespace
