// One data set: the results of one psychometric experiment, as read from
// its file.
#ifndef TARNWICK_RECORDS_DATA_SET_H
#define TARNWICK_RECORDS_DATA_SET_H

#include <vector>

namespace tarnwick {

// Levels in file order, level_count entries in each vector.  Once read,
// level_count >= 1 (at most NLEVEL for the classic method, any number for
// the others), every level is finite, trials >= 1 and 0 <= positives <=
// trials.
//
// Each level and the criterion are held twice, as read from the same text:
// in single precision, as the classic method computes, and in double
// precision, as the maximum-likelihood and Bayesian methods do.  The double
// is the decimal rounded once to double, not the float widened: a level
// such as 0.059 is not exact in float, and a fit to its float differs from
// one to the level as written by about 1e-8 relative.
struct DataSet {
  int level_count = 0;
  float criterion = 0;  // criterion proportion, in (0, 1) once read
  double double_criterion = 0;
  std::vector<float> levels;
  std::vector<double> double_levels;
  std::vector<int> trials;
  std::vector<int> positives;

  // Empties the set and makes room for count levels (none for a count
  // below 1).
  void reserve(int count) {
    level_count = 0;
    levels.clear();
    double_levels.clear();
    trials.clear();
    positives.clear();
    if (count < 1) return;
    const auto n = static_cast<std::size_t>(count);
    levels.reserve(n);
    double_levels.reserve(n);
    trials.reserve(n);
    positives.reserve(n);
  }
  // Sizes the set to count levels (at least 0), each 0 until filled in.
  void resize(int count) {
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    levels.assign(n, 0.0f);
    double_levels.assign(n, 0.0);
    trials.assign(n, 0);
    positives.assign(n, 0);
    level_count = static_cast<int>(n);
  }
  void add(float level, double double_level, int trial_count, int positive_count) {
    levels.push_back(level);
    double_levels.push_back(double_level);
    trials.push_back(trial_count);
    positives.push_back(positive_count);
    level_count = static_cast<int>(levels.size());
  }
};

}  // namespace tarnwick

#endif
