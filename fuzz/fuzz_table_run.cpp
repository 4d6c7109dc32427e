// Fuzz target: a whole run of a table of conditions (--table), the table
// and the run's options from the input.  The first byte picks the method
// (the classic method, maximum likelihood with a 2AFC logit and a fitted
// lapse rate, or the Bayesian method in 2AFC, with and without
// overdispersion), the table's options (a criterion, named columns of the
// table of single trials, two condition columns, a reference) and, for the
// newer methods, a ratio of thresholds; the second byte the replication
// count of a bootstrap (1 to 8), and the rest is the table.  Besides the
// sanitizers' checks, every run must end in order: with status 0 and the
// spreads of every condition, or 4 (some conditions without an estimate or
// pairs without a comparison), and no number that is none (nan, inf) in the
// document, nor in the report where the table does not name a condition
// so; or with status 1 and a message on standard error.  The run writes
// one plot-data file per condition and the document into the working
// directory, a fresh temporary directory of the target's own, emptied after
// each run.
#include <dirent.h>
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

using namespace tarnwick;

namespace {
std::string directory;

void clear_directory() {
  DIR* dir = opendir(directory.c_str());
  require(dir != nullptr);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) unlink((directory + "/" + name).c_str());
}

void remove_directory() {
  clear_directory();
  rmdir(directory.c_str());
}

void write_whole(const char* name, const std::string& text) {
  std::FILE* file = std::fopen(name, "wb");
  require(file != nullptr);
  require(text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size());
  require(std::fclose(file) == 0);
}

std::string read_whole(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return "";
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The options of a choice: the method (bits 0-1) and the table's options
// (bits 2-4), and a reference (bit 5) named like the corpus's conditions.
std::vector<std::string> options_of(unsigned choice, bool* bootstrap) {
  std::vector<std::string> options;
  switch (choice & 3) {
    case 0: break;  // the classic method
    case 1:
      options = {"--method", "ml", "--sigmoid", "logit", "--afc", "2", "--lapse", "fit",
                 "--threads", "2"};
      break;
    case 2: options = {"--method", "bayes", "--afc", "2", "--threads", "2"}; break;
    default:
      options = {"--method", "bayes", "--afc", "2", "--overdispersion", "off", "--threads", "2"};
      break;
  }
  *bootstrap = (choice & 3) < 2;
  switch ((choice >> 2) & 7) {
    case 1: options.insert(options.end(), {"--criterion", "0.8"}); break;
    case 2: options.insert(options.end(), {"--level", "x", "--response", "r"}); break;
    case 3: options.insert(options.end(), {"--condition", "a", "--condition", "b"}); break;
    case 4: options.insert(options.end(), {"--trials", "n", "--positives", "k"}); break;
    default: break;  // the columns found by their names
  }
  if (choice & 32) options.insert(options.end(), {"--reference", "baseline"});
  // The ratio of the thresholds, or its logarithm, beside each difference.
  if ((choice & 3) != 0 && (choice & 64))
    options.insert(options.end(), {"--difference", choice & 128 ? "log" : "ratio"});
  return options;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  directory = make_fuzz_directory();
  require(chdir(directory.c_str()) == 0);
  std::atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  bool bootstrap = false;
  const std::vector<std::string> options = options_of(data[0], &bootstrap);
  const std::string count = std::to_string(1 + data[1] % 8);
  write_whole("table.csv", std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  std::vector<const char*> argv = {"tarnwick"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  for (const char* word : {"--json", "results.json", "--table", "table.csv"}) argv.push_back(word);
  if (bootstrap) argv.push_back(count.c_str());
  char *report_text = nullptr, *error_text = nullptr;
  std::size_t report_length = 0, error_length = 0;
  std::FILE* out = open_memstream(&report_text, &report_length);
  std::FILE* errors = open_memstream(&error_text, &error_length);
  require(out != nullptr && errors != nullptr);
  const int status =
      static_cast<int>(run_tarnwick(static_cast<int>(argv.size()), argv.data(), out, errors));
  std::fclose(out);
  std::fclose(errors);
  const std::string report(report_text, report_length), error(error_text, error_length);
  std::free(report_text);
  std::free(error_text);
  if (status == 0 || status == 4) {
    // A complete report; with status 4, some conditions without an
    // estimate or some pairs without a comparison.
    require(status == 4 || report.find("\nSTANDARD DEVIATIONS AND ") != std::string::npos);
    // The report names the conditions as the table spells them: a table
    // that says nan or inf anywhere may name a condition so.
    const std::string table(reinterpret_cast<const char*>(data + 2), size - 2);
    require(prints_no_number(table) || !prints_no_number(report));
    const std::string document = read_whole("results.json");
    require(!document.empty() && !json_has_bare_word(document));
  } else {
    require(status == 1);
    require(error.find("tarnwick: ") != std::string::npos && error.back() == '\n');
  }
  clear_directory();
  return 0;
}
