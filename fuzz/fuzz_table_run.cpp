// Fuzz target: a whole run of a table of conditions (--table), the table
// and the run's options from the input (layout in table_run_input.h: the
// method and the table's options, a replication count, the table).
// Besides the sanitizers' checks, every run must end in order: with status
// 0 and the spreads of every condition, or 4 (some conditions without an
// estimate or pairs without a comparison), and no number that is none
// (nan, inf) in the document, nor in the report where the table does not
// name a condition so; or with status 1 and a message on standard error.
// The run writes one plot-data file per condition and the document into
// the working directory, a fresh temporary directory of the target's own,
// emptied after each run.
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
#include "table_run_input.h"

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  directory = make_fuzz_directory();
  require(chdir(directory.c_str()) == 0);
  std::atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const TableRunInput input = split_table_run_input(data, size);
  write_whole("table.csv", input.table);
  std::vector<const char*> argv = {"tarnwick"};
  for (const std::string& option : input.options) argv.push_back(option.c_str());
  for (const char* word : {"--json", "results.json", "--table", "table.csv"}) argv.push_back(word);
  if (!input.count.empty()) argv.push_back(input.count.c_str());
  const auto [status, report, error] = run_captured(argv);
  if (status == 0 || status == 4) {
    // A complete report; with status 4, some conditions without an
    // estimate or some pairs without a comparison.
    require(status == 4 || report.find("\nSTANDARD DEVIATIONS AND ") != std::string::npos);
    // The report names the conditions as the table spells them: a table
    // that says nan or inf anywhere may name a condition so.
    require(prints_no_number(input.table) || !prints_no_number(report));
    const std::string document = read_whole("results.json");
    require(!document.empty() && !json_has_bare_word(document));
  } else {
    require(status == 1);
    require(error.find("tarnwick: ") != std::string::npos && error.back() == '\n');
  }
  clear_directory();
  return 0;
}
