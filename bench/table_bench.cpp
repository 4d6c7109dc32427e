// Benchmark of the table reader on a million rows: the table read from its
// text in memory and from its file, beside reading the file's bytes alone,
// for the trial-by-trial form and for a table of counts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/table_reader.h"
#include "table_data.h"

using namespace tarnwick;

namespace {

constexpr long long ROWS = 1000000;

// The text of each form and a file that holds it, made once.
struct Data {
  std::string text[2];
  std::string file[2];
  Data() {
    const char* base = std::getenv("TMPDIR");
    for (int counts = 0; counts < 2; ++counts) {
      text[counts] = make_table_text(ROWS, counts == 1);
      std::string name = std::string(base && *base ? base : "/tmp") + "/tarnwick-table-XXXXXX";
      const int fd = mkstemp(name.data());
      if (fd < 0 || write(fd, text[counts].data(), text[counts].size()) !=
                        static_cast<ssize_t>(text[counts].size()))
        std::abort();
      close(fd);
      file[counts] = name;
    }
  }
  ~Data() {
    for (const std::string& name : file) unlink(name.c_str());
  }
};

const Data& data() {
  static const Data d;
  return d;
}

void read_text(benchmark::State& state, int counts) {
  const std::string& text = data().text[counts];
  for (auto _ : state) {
    Table table;
    if (read_table_text(text, "bench.csv", TableOptions{}, &table)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(table.conditions.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["rows"] = static_cast<double>(ROWS);
}

void read_file(benchmark::State& state, int counts) {
  const std::string& file = data().file[counts];
  for (auto _ : state) {
    Table table;
    if (read_table(file.c_str(), TableOptions{}, &table)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(table.conditions.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * data().text[counts].size()));
}

// The bytes of the file alone, read as read_table reads them: the floor.
void read_bytes(benchmark::State& state, int counts) {
  const std::string& file = data().file[counts];
  for (auto _ : state) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    std::string text;
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
    std::fclose(in);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * data().text[counts].size()));
}

BENCHMARK_CAPTURE(read_bytes, Trials1M, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_text, Trials1M, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, Trials1M, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_bytes, Counts1M, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_text, Counts1M, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_file, Counts1M, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
