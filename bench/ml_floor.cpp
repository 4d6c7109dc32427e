// The floor of the maximum-likelihood bootstrap's cost: a plain loop that
// does only the erfc and exp evaluations of the probit (one of each per
// level and evaluation, as distributions/sigmoid.cpp's probit_values does
// them), on the arguments of the heavy data set's fitted line, and nothing
// else.  The heavy ML bootstrap on one thread is measured against it:
//
//   build/release/bench/ml_floor [evaluations]     (default 30000000)
//
// prints the median of 5 timings of the loop.  30.0 million is the number of
// erfc evaluations that the bootstrap of the heavy pair with 5000 replicates
// did when this floor was set (counted by wrapping erfc); the bootstrap's
// own count goes in the comparison as well (bench/README.md).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const long long evaluations = argc > 1 ? std::atoll(argv[1]) : 30000000LL;
  // z = 0 + 1 x at 500 levels evenly spaced from -3 to 3, as in
  // heavy_set1.txt, folded to |z| as the probit folds it.
  std::vector<double> z(500);
  for (int i = 0; i < 500; ++i) z[i] = std::fabs(-3.0 + 6.0 * i / 499);
  std::vector<double> times;
  double sink = 0.0;
  for (int repetition = 0; repetition < 5; ++repetition) {
    const auto begin = std::chrono::steady_clock::now();
    double sum = 0.0;
    // Each pass moves the line a little, as the iteration does, so that no
    // value can be carried from one pass to the next.
    for (long long done = 0, pass = 0; done < evaluations; ++pass) {
      const double shift = 1e-9 * static_cast<double>(pass % 1000);
      const long long count = std::min<long long>(500, evaluations - done);
      for (long long i = 0; i < count; ++i) {
        const double u = z[static_cast<std::size_t>(i)] + shift;
        sum += std::erfc(u * 0.7071067811865476) + std::exp(-0.5 * u * u);
      }
      done += count;
    }
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double>(end - begin).count());
    sink += sum;
  }
  std::sort(times.begin(), times.end());
  std::printf("%lld erfc and exp evaluations: %.3f s (median of 5; checksum %.6g)\n", evaluations,
              times[2], sink);
  return 0;
}
