// Fuzz target: a command line.  The input is split at NUL bytes and line
// ends into the words of argv, and the whole program runs in-process on
// it twice: as given, and with --method ml before the words, so that the
// options of both methods meet every operand.  The working directory is a
// fresh temporary directory holding two small data files, good.txt and
// second.txt (and a data file named like an option, --data), restored
// before each run; whatever a run writes there is removed after it.
// Words that could reach outside the directory (an absolute path, "..")
// are not run, nor replication counts above MOST_REPLICATIONS, which only
// cost time.  Every run must end in order: status 0, 1 or 2, and a run
// ended by a fatal error says why on standard error.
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
#include "input/number_scan.h"
#include "program/options.h"
#include "program/run.h"

using namespace tarnwick;

namespace {
std::string directory;
constexpr int MOST_REPLICATIONS = 50;
constexpr std::size_t MOST_WORDS = 24;

const char* const DATA_FILES[][2] = {
    {"good.txt", "4 0.75\n1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n"},
    {"second.txt", "4 0.75\n1.0 40 18\n2.0 40 24\n3.0 40 31\n4.0 40 36\n"},
    {"--data", "3 0.5\n1 20 4\n2 20 11\n3 20 17\n"},
};

bool is_data_file(const char* name) {
  for (const auto& file : DATA_FILES)
    if (std::strcmp(name, file[0]) == 0) return true;
  return false;
}

void clear_directory(bool all) {
  DIR* dir = opendir(directory.c_str());
  require(dir != nullptr);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
        (all || !is_data_file(entry->d_name)))
      names.emplace_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) unlink((directory + "/" + name).c_str());
}

void remove_directory() {
  clear_directory(true);
  rmdir(directory.c_str());
}

void write_data_files() {
  for (const auto& file : DATA_FILES) {
    std::FILE* out = std::fopen(file[0], "wb");
    require(out != nullptr);
    require(std::fputs(file[1], out) >= 0);
    require(std::fclose(out) == 0);
  }
}

// Whether a word stays inside the working directory.
bool stays_inside(const std::string& word) {
  return !word.empty() ? word[0] != '/' && word.find("=/") == std::string::npos &&
                             word.find("..") == std::string::npos
                       : true;
}

// A fatal error also goes to standard error (the report being no terminal
// here), prefixed "tarnwick: ", as a whole line.
bool ends_in_order(int status, const std::string& errors) {
  if (status == 0 || status == 2) return true;
  return status == 1 && errors.rfind("tarnwick: ", 0) == 0 && errors.back() == '\n';
}

void run(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"tarnwick"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  // Long bootstraps cost time and find nothing more.
  const ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
  if (parsed.options.operands.size() >= 3) {
    int count = 0;
    if (parse_count(parsed.options.operands[2].c_str(), &count) && count > MOST_REPLICATIONS)
      return;
  } else if (!parsed.fatal && !parsed.options.help && !parsed.options.version &&
             parsed.options.operands.size() == 2) {
    return;  // the default of 1000 replications
  }
  write_data_files();
  const auto [status, report, error] = run_captured(argv);
  clear_directory(false);
  require(ends_in_order(status, error));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  directory = make_fuzz_directory();
  require(chdir(directory.c_str()) == 0);
  std::atexit(remove_directory);
  // A document written to standard output (--json -) goes nowhere.
  require(std::freopen("/dev/null", "w", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n')
      words.emplace_back();
    else
      words.back() += c;
  }
  if (words.size() > MOST_WORDS) return 0;
  for (const std::string& word : words)
    if (!stays_inside(word)) return 0;
  run(words);
  std::vector<std::string> ml = {"--method", "ml"};
  ml.insert(ml.end(), words.begin(), words.end());
  run(ml);
  return 0;
}
