// The floor of the maximum-likelihood bootstrap's cost, and the bootstrap
// measured against it.  The bootstrap of the heavy pair (bench/heavy_set1.txt,
// heavy_set2.txt, 5000 replicates, one thread, as the program runs it) is
// first run once with its calls of the C library's erfc, exp, log and log1p
// counted: this program defines those functions, counting each call and
// passing it on to the library's own, so that the library's calls come here
// in this process.  Its binomial draws are one per level and replicate.
// The floor is then a plain loop of exactly that many evaluations of each
// function, at the arguments the probit gives them on the heavy set's
// fitted line (each pass moved a little, as the iteration moves the line,
// so that no value can be carried from one pass to the next), and exactly
// that many draws from the levels' binomial laws, from the same streams,
// and nothing else.  Floor and bootstrap are timed in pairs, alternately in
// one process so that a busy spell of the machine falls on both:
//
//   build/release/bench/ml_floor [--pairs P] [--lapse fit]
//
// prints the counts, the median time of each and the median of the paired
// ratios bootstrap / floor.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bootstrap/exact_binomial.h"
#include "bootstrap/ml_bootstrap.h"
#include "bootstrap/philox.h"
#include "ml/ml_curve.h"
#include "ml/ml_fit.h"

using namespace tarnwick;

namespace {
bool counting = false;
unsigned long long erfc_calls = 0, exp_calls = 0, log_calls = 0, log1p_calls = 0;

template <class F>
F next(F* cache, const char* name) {
  if (!*cache) *cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return *cache;
}
double (*real_erfc)(double), (*real_exp)(double), (*real_log)(double), (*real_log1p)(double);
}  // namespace

extern "C" {
double erfc(double x) {
  if (counting) ++erfc_calls;
  return next(&real_erfc, "erfc")(x);
}
double exp(double x) {
  if (counting) ++exp_calls;
  return next(&real_exp, "exp")(x);
}
double log(double x) {
  if (counting) ++log_calls;
  return next(&real_log, "log")(x);
}
double log1p(double x) {
  if (counting) ++log1p_calls;
  return next(&real_log1p, "log1p")(x);
}
}

namespace {

using bench_data::Data;
using bench_data::read;

constexpr int REPLICATIONS = 5000;
constexpr std::uint64_t SEED = 19961996;

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// What the floor does, and the values it does it at.
struct Floor {
  unsigned long long erfc_count, exp_count, log_count, log1p_count;
  std::vector<double> z;  // the heavy set's fitted line at its levels
  std::vector<double> p;  // the probit of each
  // Per set, the binomial laws of its levels, for the draws.
  std::vector<std::vector<ExactBinomial>> laws;
};

double floor_loop(const Floor& f, double* sink) {
  const auto begin = std::chrono::steady_clock::now();
  const std::size_t n = f.z.size();
  double sum = 0.0;
  // The evaluations, each function its own count.
  auto evaluate = [&](unsigned long long count, auto function) {
    for (unsigned long long done = 0, pass = 0; done < count; ++pass) {
      const double shift = 1e-9 * static_cast<double>(pass % 1000);
      const std::size_t here = static_cast<std::size_t>(std::min<unsigned long long>(n, count - done));
      for (std::size_t i = 0; i < here; ++i) sum += function(i, shift);
      done += here;
    }
  };
  evaluate(f.erfc_count,
           [&](std::size_t i, double s) { return std::erfc((f.z[i] + s) * -0.7071067811865476); });
  evaluate(f.exp_count, [&](std::size_t i, double s) {
    const double u = f.z[i] + s;
    return std::exp(-0.5 * (u * u));
  });
  evaluate(f.log_count, [&](std::size_t i, double s) { return std::log(f.p[i] + s); });
  evaluate(f.log1p_count, [&](std::size_t i, double s) { return std::log1p(-(f.p[i] + s)); });
  // The draws: each replicate's from its own stream, each set from its own
  // substream, one per level.
  long long drawn = 0;
  for (std::size_t set = 0; set < f.laws.size(); ++set)
    for (int r = 0; r < REPLICATIONS; ++r) {
      PhiloxStream stream(SEED, static_cast<std::uint64_t>(r), set);
      for (const ExactBinomial& law : f.laws[set]) drawn += exact_binomial_draw(law, &stream);
    }
  *sink += sum + static_cast<double>(drawn);
  return seconds_since(begin);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  MlModel model{};
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--pairs") && k + 1 < argc) {
      pairs = std::atoi(argv[++k]);
    } else if (!std::strcmp(argv[k], "--lapse") && k + 1 < argc &&
               !std::strcmp(argv[k + 1], "fit")) {
      model.fit_lapse = true;
      ++k;
    } else {
      std::fprintf(stderr, "usage: ml_floor [--pairs P] [--lapse fit]\n");
      return 1;
    }
  }
  const Data d1 = read("heavy_set1.txt"), d2 = read("heavy_set2.txt");
  const MlBootstrapSet s1{d1.levels, d1.trials, d1.criterion,
                          ml_fit(d1.levels, d1.trials, d1.positives, model, d1.criterion)};
  const MlBootstrapSet s2{d2.levels, d2.trials, d2.criterion,
                          ml_fit(d2.levels, d2.trials, d2.positives, model, d2.criterion)};
  // The calls of one bootstrap, counted.
  counting = true;
  const MlBootstrapResult counted = ml_bootstrap(s1, s2, model, REPLICATIONS, SEED, 1);
  counting = false;
  Floor f{erfc_calls, exp_calls, log_calls, log1p_calls, {}, {}, {}};
  for (const MlBootstrapSet* s : {&s1, &s2}) {
    const MlModel fitted{model.sigmoid, model.guess, s->fit.lapse, false};
    std::vector<ExactBinomial> laws;
    for (std::size_t i = 0; i < s->levels.size(); ++i)
      laws.push_back(exact_binomial(ml_proportion(fitted, s->fit, s->levels[i]), s->trials[i]));
    f.laws.push_back(std::move(laws));
  }
  for (const double x : d1.levels) {
    const double z = s1.fit.intercept + s1.fit.slope * x;
    f.z.push_back(z);
    f.p.push_back(0.5 * std::erfc(-z * 0.7071067811865476));
  }
  const long long draws = static_cast<long long>(REPLICATIONS) *
                          static_cast<long long>(d1.levels.size() + d2.levels.size());
  std::vector<double> floors, bootstraps, ratios;
  double sink = counted.threshold.sd;
  for (int pair = 0; pair < pairs; ++pair) {
    const double floor = floor_loop(f, &sink);
    const auto begin = std::chrono::steady_clock::now();
    const MlBootstrapResult result = ml_bootstrap(s1, s2, model, REPLICATIONS, SEED, 1);
    const double b = seconds_since(begin);
    sink += result.threshold.sd;
    floors.push_back(floor);
    bootstraps.push_back(b);
    ratios.push_back(b / floor);
  }
  std::printf("the bootstrap's calls, counted: erfc %llu, exp %llu, log %llu, log1p %llu; "
              "draws %lld\n",
              f.erfc_count, f.exp_count, f.log_count, f.log1p_count, draws);
  std::printf("floor, that many evaluations and draws: median %.3f s\n", median(floors));
  std::printf("ML bootstrap of the heavy pair, %d replicates, 1 thread%s: median %.3f s\n",
              REPLICATIONS, model.fit_lapse ? ", fitted lapse" : "", median(bootstraps));
  std::printf("median of %d paired ratios bootstrap / floor: %.2f   (checksum %.6g)\n", pairs,
              median(ratios), sink);
  return 0;
}
