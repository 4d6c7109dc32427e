// The large tables of the table benchmarks: a trial-by-trial 2AFC table of
// three interleaved conditions at seven levels, and the same experiment
// counted per level in as many rows, written by one fixed generator so that
// every run times the same bytes.
#ifndef TARNWICK_BENCH_TABLE_DATA_H
#define TARNWICK_BENCH_TABLE_DATA_H

#include <cstdint>
#include <cstdio>
#include <string>

// rows rows of "trial,block,condition,contrast,correct" (about 30 bytes
// each), or with counts, of "condition,contrast,trials,correct".
inline std::string make_table_text(long long rows, bool counts) {
  static const char* const CONDITIONS[3] = {"no mask", "parallel mask", "orthogonal mask"};
  static const char* const LEVELS[7] = {"-2.4", "-2.2", "-2.0", "-1.8", "-1.6", "-1.4", "-1.2"};
  std::string text =
      counts ? "condition,contrast,trials,correct\n" : "trial,block,condition,contrast,correct\n";
  text.reserve(static_cast<std::size_t>(rows) * 34 + 64);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  char line[96];
  for (long long i = 0; i < rows; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const unsigned draw = static_cast<unsigned>(state >> 33);
    const char* condition = CONDITIONS[draw % 3];
    const unsigned level = (draw / 3) % 7;
    const unsigned correct = (draw / 21) % 100 < 50 + 7 * level ? 1 : 0;
    if (counts)
      std::snprintf(line, sizeof line, "%s,%s,40,%u\n", condition, LEVELS[level],
                    20 + (draw / 21) % 21);
    else
      std::snprintf(line, sizeof line, "%lld,%lld,%s,%s,%u\n", i + 1, i / 840 + 1, condition,
                    LEVELS[level], correct);
    text += line;
  }
  return text;
}

#endif
