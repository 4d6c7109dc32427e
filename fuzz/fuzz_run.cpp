// Fuzz target: a pair of data-set files and a small replication count
// (layout in run_input.h), through the whole run including the bootstrap.
// The run writes its plot-data files into the working directory, so the
// target works in a fresh temporary directory of its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/run.h"
#include "run_input.h"

namespace {
std::FILE* sink = nullptr;
std::string directory;

const char* const FILES[] = {"data1.txt", "data2.txt", "fitted_curve1.txt",
                             "fitted_curve2.txt"};

void remove_directory() {
  for (const char* name : FILES) unlink((directory + "/" + name).c_str());
  rmdir(directory.c_str());
}

void write_whole(const char* name, const std::string& text) {
  std::FILE* file = std::fopen(name, "wb");
  if (!file) std::abort();
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
    std::abort();
  if (std::fclose(file) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sink = std::fopen("/dev/null", "w");
  if (!sink) std::abort();
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnwick-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  directory = pattern;
  std::atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const RunInput input = split_run_input(data, size);
  write_whole("data1.txt", input.file1);
  write_whole("data2.txt", input.file2);
  const std::string count = std::to_string(input.replications);
  const char* const argv[] = {"tarnwick", "data1.txt", "data2.txt", count.c_str(), nullptr};
  run_tarnwick(4, argv, sink);
  return 0;
}
