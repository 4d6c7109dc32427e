// The floor of the maximum-likelihood bootstrap's cost, and the bootstrap
// measured against it.  The floor is a plain loop that does only the erfc
// and exp evaluations of the probit (one of each per level and evaluation,
// with the arguments that distributions/sigmoid.cpp's probit_values gives
// them) on the levels of the heavy data set's fitted line, and nothing else.
// Timed in pairs, alternately in one process so that a busy spell of the
// machine falls on both: the floor loop and the whole bootstrap of the heavy
// pair (bench/heavy_set1.txt, heavy_set2.txt, 5000 replicates) on one
// thread, as the program runs it.
//
//   build/release/bench/ml_floor [--evaluations N] [--pairs P] [--lapse fit]
//
// prints the median time of each and the median of the paired ratios.  The
// evaluations default to 30.0 million, the number of erfc evaluations that
// the bootstrap did when this floor was set; the number the bootstrap does
// now can be counted by running the program under the preloaded counter
// libcount_calls.so (bench/README.md), and given here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bootstrap/ml_bootstrap.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {

using bench_data::Data;
using bench_data::read;

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// evaluations of erfc and exp at |z| of the line z = x on the 500 levels
// from -3 to 3, each pass moved a little (as the iteration moves the line)
// so that no value can be carried from one pass to the next.
double floor_loop(long long evaluations, double* sink) {
  static std::vector<double> z = [] {
    std::vector<double> values(500);
    for (int i = 0; i < 500; ++i) values[i] = std::fabs(-3.0 + 6.0 * i / 499);
    return values;
  }();
  const auto begin = std::chrono::steady_clock::now();
  double sum = 0.0;
  for (long long done = 0, pass = 0; done < evaluations; ++pass) {
    const double shift = 1e-9 * static_cast<double>(pass % 1000);
    const long long count = std::min<long long>(500, evaluations - done);
    for (long long i = 0; i < count; ++i) {
      const double u = z[static_cast<std::size_t>(i)] + shift;
      sum += std::erfc(u * 0.7071067811865476) + std::exp(-0.5 * (u * u));
    }
    done += count;
  }
  *sink += sum;
  return seconds_since(begin);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  long long evaluations = 30000000LL;
  int pairs = 7;
  MlModel model{};
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--evaluations") && k + 1 < argc) {
      evaluations = std::atoll(argv[++k]);
    } else if (!std::strcmp(argv[k], "--pairs") && k + 1 < argc) {
      pairs = std::atoi(argv[++k]);
    } else if (!std::strcmp(argv[k], "--lapse") && k + 1 < argc &&
               !std::strcmp(argv[k + 1], "fit")) {
      model.fit_lapse = true;
      ++k;
    } else {
      std::fprintf(stderr, "usage: ml_floor [--evaluations N] [--pairs P] [--lapse fit]\n");
      return 1;
    }
  }
  const Data d1 = read("heavy_set1.txt"), d2 = read("heavy_set2.txt");
  const MlBootstrapSet s1{d1.levels, d1.trials, d1.criterion,
                          ml_fit(d1.levels, d1.trials, d1.positives, model, d1.criterion)};
  const MlBootstrapSet s2{d2.levels, d2.trials, d2.criterion,
                          ml_fit(d2.levels, d2.trials, d2.positives, model, d2.criterion)};
  std::vector<double> floors, bootstraps, ratios;
  double sink = 0.0;
  for (int pair = 0; pair < pairs; ++pair) {
    const double f = floor_loop(evaluations, &sink);
    const auto begin = std::chrono::steady_clock::now();
    const MlBootstrapResult result = ml_bootstrap(s1, s2, model, 5000, 19961996, 1);
    const double b = seconds_since(begin);
    sink += result.threshold.sd;
    floors.push_back(f);
    bootstraps.push_back(b);
    ratios.push_back(b / f);
  }
  std::printf("floor, %lld erfc and exp evaluations: median %.3f s\n", evaluations,
              median(floors));
  std::printf("ML bootstrap of the heavy pair, 5000 replicates, 1 thread%s: median %.3f s\n",
              model.fit_lapse ? ", fitted lapse" : "", median(bootstraps));
  std::printf("median of %d paired ratios bootstrap / floor: %.2f   (checksum %.6g)\n", pairs,
              median(ratios), sink);
  return 0;
}
