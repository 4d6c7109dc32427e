// Fuzz target: a pair of data-set files and a small replication count
// (layout in run_input.h), through the whole run including the bootstrap.
// Besides the sanitizers' checks, every run must end in order: with status 0
// and the bootstrap summary, or with status 1 and one of the program's
// messages.  The run writes its plot-data files into the working directory,
// so the target works in a fresh temporary directory of its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "program/run.h"
#include "run_input.h"

using namespace tarnwick;

namespace {
std::string directory;

// Each message that ends a run with status 1, as its last paragraph begins.
const char* const FATAL_MESSAGES[] = {
    "Number of levels or criterion performance not given",
    "Header line of data file ",
    "The first line of data file ",
    "Number of stimulus levels",
    "Level ",
    "Stimulus level of level ",
    "No bootstrap: data set ",
    "No maximum-likelihood fit of data set ",
    "Bootstrap abandoned: ",
};

constexpr char SUMMARY[] =
    "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n";

bool ends_in_order(int status, const std::string& report) {
  if (status == 0) return report.find(SUMMARY) != std::string::npos;
  if (status != 1) return false;
  const std::size_t at = report.rfind("\n\n");
  if (at == std::string::npos) return false;
  for (const char* message : FATAL_MESSAGES)
    if (report.compare(at + 2, std::strlen(message), message) == 0) return true;
  return false;
}

const char* const FILES[] = {"data1.txt", "data2.txt", "fitted_curve1.txt",
                             "fitted_curve2.txt"};

void remove_directory() {
  for (const char* name : FILES) unlink((directory + "/" + name).c_str());
  rmdir(directory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  directory = make_fuzz_directory();
  require(chdir(directory.c_str()) == 0);
  std::atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const RunInput input = split_run_input(data, size);
  write_whole("data1.txt", input.file1);
  write_whole("data2.txt", input.file2);
  const std::string count = std::to_string(input.replications);
  std::vector<const char*> argv = {"tarnwick"};
  for (const std::string& option : input.options) argv.push_back(option.c_str());
  for (const char* operand : {"data1.txt", "data2.txt", count.c_str()}) argv.push_back(operand);
  // Fatal messages are not copied to a standard error.
  const CapturedRun run = run_captured(argv, false);
  const int status = run.status;
  const std::string& report = run.report;
  require(ends_in_order(status, report));
  return 0;
}
