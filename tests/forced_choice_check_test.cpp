// The check for forced-choice data analysed without a guess rate: data sets
// of known design, each with the N of its task (0 for yes/no), read from
// their files, also with their levels in the reverse order and on another
// scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "methods/forced_choice_check.h"
#include "input/data_set_reader.h"
#include "program_runner.h"

using namespace tarnwick;

namespace {

struct Case {
  std::string path;
  int alternatives;
};

int check(const std::vector<double>& levels, const std::vector<int>& trials,
          const std::vector<int>& positives) {
  return forced_choice_alternatives(levels, trials, positives);
}

TEST(ForcedChoiceCheck, DataSetsOfKnownDesign) {
  const std::vector<Case> cases = {
      {example("2afc_observer_a.txt"), 2},
      {example("2afc_observer_b.txt"), 2},
      {example("baseline.txt"), 0},
      {example("adapted.txt"), 0},
      {fixture("forced_choice/2afc_floor.txt"), 2},
      {fixture("forced_choice/3afc_descending.txt"), 3},
      {fixture("forced_choice/4afc_floor.txt"), 4},
      // False alarms near 0.08 make a floor, but one within the false-alarm
      // rates of yes/no observers.
      {fixture("forced_choice/yes_no_false_alarms.txt"), 0},
      // The lowest proportion near 0.5, but no flat stretch above it.
      {fixture("forced_choice/yes_no_from_middle.txt"), 0},
      {fixture("forced_choice/rising_from_0.3.txt"), 0},
      // The 2AFC model fits far better than any yes/no model, but the lowest
      // level (33 of 100) is not on a floor at 0.5.
      {fixture("forced_choice/lowest_below_floor.txt"), 0},
      // A 7AFC fit far better than any yes/no fit, but a floor of 53 of 400
      // (0.13) is not clearly above the false alarms of a yes/no observer.
      {fixture("forced_choice/floor_near_false_alarms.txt"), 0},
  };
  for (const Case& c : cases) {
    DataSet set;
    ASSERT_FALSE(read_data_set(c.path.c_str(), 1, &set, nullptr).has_value()) << c.path;
    const auto n = static_cast<std::ptrdiff_t>(set.level_count);
    std::vector<double> levels(set.levels.begin(), set.levels.begin() + n);
    std::vector<int> trials(set.trials.begin(), set.trials.begin() + n);
    std::vector<int> positives(set.positives.begin(), set.positives.begin() + n);
    EXPECT_EQ(check(levels, trials, positives), c.alternatives) << c.path;
    std::reverse(levels.begin(), levels.end());
    std::reverse(trials.begin(), trials.end());
    std::reverse(positives.begin(), positives.end());
    EXPECT_EQ(check(levels, trials, positives), c.alternatives) << c.path << ", reversed";
    // The models are linear in the level, so a change of units or origin
    // changes nothing.
    for (double& level : levels) level = 2.5f * static_cast<float>(level) - 1.0f;
    EXPECT_EQ(check(levels, trials, positives), c.alternatives) << c.path << ", rescaled";
  }
}

TEST(ForcedChoiceCheck, InvalidInputIsNoForcedChoice) {
  const std::vector<double> levels = {-3.0f, -2.5f, -2.0f, -1.5f, -1.0f, -0.5f, 0.0f};
  const std::vector<int> trials(7, 100);
  const std::vector<int> positives = {49, 52, 53, 61, 76, 89, 98};
  ASSERT_EQ(check(levels, trials, positives), 2);  // the data of 2afc_floor.txt
  EXPECT_EQ(forced_choice_alternatives(levels, std::span(trials).first(6), positives), 0);
  EXPECT_EQ(forced_choice_alternatives({}, {}, {}), 0);
  const ForcedChoiceEvidence e =
      forced_choice_evidence(levels, trials, std::span(positives).first(6));
  EXPECT_EQ(e.alternatives, 0);
  EXPECT_TRUE(e.log_likelihood_ratio != e.log_likelihood_ratio);  // NaN
}

}  // namespace
