// A data file of bench/ read for the maximum-likelihood benchmarks, as
// plain vectors: the levels, trials and positives, and the criterion.
#ifndef TARNWICK_BENCH_BENCH_DATA_H
#define TARNWICK_BENCH_BENCH_DATA_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench_data {
struct Data {
  std::vector<double> levels;
  std::vector<int> trials;
  std::vector<int> positives;
  double criterion = 0.5;
};

// The data-file format: "count criterion", then "level trials positives".
inline Data read(const char* name) {
  const std::string path = std::string(TARNWICK_BENCH_DATA_DIR) + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) {
    std::perror(path.c_str());
    std::exit(1);
  }
  Data data;
  int count = 0;
  if (std::fscanf(file, "%d %lf%*[^\n]", &count, &data.criterion) != 2) std::exit(1);
  for (int i = 0; i < count; ++i) {
    float level;
    int n, y;
    if (std::fscanf(file, "%f %d %d%*[^\n]", &level, &n, &y) != 3) std::exit(1);
    data.levels.push_back(level);
    data.trials.push_back(n);
    data.positives.push_back(y);
  }
  std::fclose(file);
  return data;
}
}  // namespace bench_data

#endif
