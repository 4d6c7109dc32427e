// Fuzz target: a whole run of the Bayesian method, a pair of data-set files
// with the model's options that the first byte picks (layout in
// bayes_input.h), the results document included.  Besides the sanitizers'
// checks, every run must end in order: with status 0, the posteriors of the
// differences, and no number that is none (nan, inf) in the report or the
// document, or with status 1 and one of the program's messages on standard
// error.  The run writes its plot-data files and the document into the
// working directory, so the target works in a fresh temporary directory of
// its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bayes_input.h"
#include "fuzz_support.h"
#include "program/run.h"

using namespace tarnwick;

namespace {
std::string directory;

constexpr char POSTERIORS[] = "\nPOSTERIORS OF THE DIFFERENCES: MEDIANS, SDS AND CREDIBLE INTERVALS\n";

const char* const FILES[] = {"data1.txt", "data2.txt", "fitted_curve1.txt", "fitted_curve2.txt",
                             "results.json"};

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
  const BayesInput input = split_bayes_input(data, size);
  write_whole("data1.txt", input.file1);
  write_whole("data2.txt", input.file2);
  unlink("results.json");
  std::vector<const char*> argv = {"tarnwick"};
  for (const std::string& option : input.options) argv.push_back(option.c_str());
  for (const char* word : {"--json", "results.json", "data1.txt", "data2.txt"}) argv.push_back(word);
  const auto [status, report, error] = run_captured(argv);
  if (status == 0) {
    require(report.find(POSTERIORS) != std::string::npos);
    require(!prints_no_number(report));
    const std::string document = read_whole("results.json");
    require(!document.empty() && !json_has_bare_word(document));
  } else {
    // A run ended by a fatal error says why on standard error, as a whole
    // line; a plot-data file that could not be written is no fault here.
    require(status == 1);
    require(error.find("tarnwick: ") != std::string::npos && error.back() == '\n');
  }
  return 0;
}
