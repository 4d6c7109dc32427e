// The time of the likelihood-ratio test of one observer's four conditions
// (tests/reference/data/joint_a.txt to joint_d.txt, probit, the slope
// shared): the joint fits and the parametric bootstrap of 1000 simulations,
// each refitted by both models, as --test-equal thresholds runs it, in
// pairs: each repetition times the test on one thread and then on the
// threads given, so that a busy spell of the machine falls on both sides
// of a pair.  It prints the median wall time of each and the median of the
// paired ratios, and checks that the two give the same p-value.
//
//   joint_speed [repetitions] [threads]   (defaults 11 and 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bootstrap/joint_test.h"
#include "ml/joint_model.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {

struct Counts {
  double criterion = 0;
  std::vector<double> levels;
  std::vector<int> trials, positives;
};

Counts read_counts(const std::string& path) {
  std::ifstream in(path);
  Counts c;
  int count = 0;
  std::string line;
  std::getline(in, line);
  std::istringstream(line) >> count >> c.criterion;
  for (int k = 0; k < count && std::getline(in, line); ++k) {
    double level;
    int n, y;
    std::istringstream(line) >> level >> n >> y;
    c.levels.push_back(level);
    c.trials.push_back(n);
    c.positives.push_back(y);
  }
  if (static_cast<int>(c.levels.size()) != count) {
    std::fprintf(stderr, "joint_speed: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return c;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 11;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<Counts> files;
  for (const char* name : {"joint_a", "joint_b", "joint_c", "joint_d"})
    files.push_back(read_counts(std::string(TARNWICK_SOURCE_DIR) + "/tests/reference/data/" + name + ".txt"));
  const MlModel model;
  auto test = [&](int use) {
    std::vector<MlJointCondition> conditions;
    MlJointPoint start;
    for (const Counts& c : files) {
      conditions.push_back(MlJointCondition{c.levels, c.trials, c.positives, c.criterion});
      const MlFit f = ml_fit(c.levels, c.trials, c.positives, model, c.criterion);
      start.threshold.push_back(f.threshold);
      start.slope.push_back(f.slope);
      start.lapse.push_back(f.lapse);
    }
    const MlJointFit fit = ml_joint_fit(conditions, model, ML_SHARED_SLOPE, start);
    return ml_equality_test(conditions, model, ML_SHARED_SLOPE, ML_SHARED_THRESHOLD, fit, 1000,
                            19961996, 1, use);
  };
  std::vector<double> one, many, ratio;
  double p_one = 0, p_many = 0;
  for (int r = 0; r < repetitions; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    p_one = test(1).bootstrap_p;
    const auto t1 = std::chrono::steady_clock::now();
    p_many = test(threads).bootstrap_p;
    const auto t2 = std::chrono::steady_clock::now();
    one.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    many.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ratio.push_back(one.back() / many.back());
  }
  std::printf("LR test of 4 conditions, 1000 simulations, %d repetitions\n", repetitions);
  std::printf("  1 thread:   median %.1f ms\n", median(one));
  std::printf("  %d threads:  median %.1f ms\n", threads, median(many));
  std::printf("  paired speed-up: median %.2f\n", median(ratio));
  std::printf("  bootstrap p: %.6f on 1 thread, %.6f on %d (%s)\n", p_one, p_many, threads,
              p_one == p_many ? "the same" : "DIFFERENT");
  return p_one == p_many ? 0 : 1;
}
