// What the fuzz targets share: a failed check aborts, so that the fuzzer
// keeps the input that broke it, and a target that writes files works in a
// fresh temporary directory of its own.
#ifndef TARNWICK_FUZZ_FUZZ_SUPPORT_H
#define TARNWICK_FUZZ_FUZZ_SUPPORT_H

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/run.h"

inline void require(bool condition) {
  if (!condition) std::abort();
}

// Whether a report or document prints a number that is none: a word "nan",
// "inf" or "infinity" in any case, as printf writes a value that is not
// finite.  The echo of a data file's header ("  number of levels: ...")
// shows the criterion as it was read, which may be such a word, and is left
// out.
inline bool prints_no_number(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("  number of levels:", 0) == 0) continue;
    std::string word;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      const char c = i < line.size() ? line[i] : ' ';
      if (std::isalpha(static_cast<unsigned char>(c))) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        continue;
      }
      if (word == "nan" || word == "inf" || word == "infinity") return true;
      word.clear();
    }
  }
  return false;
}

// Whether a JSON text holds a word outside its strings that is not true,
// false or null (a NaN or Infinity in place of a number; the exponent of a
// number is no word).
inline bool json_has_bare_word(const std::string& text) {
  bool in_string = false;
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (!word.empty() && word != "true" && word != "false" && word != "null" && word != "e" &&
        word != "E")
      return true;
    word.clear();
    if (c == '"') in_string = true;
  }
  return false;
}

// A new directory under $TMPDIR (or /tmp), its path; aborts when none can
// be made.
inline std::string make_fuzz_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnwick-fuzz-XXXXXX";
  require(mkdtemp(pattern.data()) != nullptr);
  return pattern;
}

// Writes text as the whole file name (in the working directory).
inline void write_whole(const char* name, const std::string& text) {
  std::FILE* file = std::fopen(name, "wb");
  require(file != nullptr);
  require(text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size());
  require(std::fclose(file) == 0);
}

// The whole file name, or "" where there is none.
inline std::string read_whole(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return "";
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// A whole run in the process, its report and (where asked for) its standard
// error kept as text.
struct CapturedRun {
  int status;
  std::string report;
  std::string errors;
};

inline CapturedRun run_captured(std::vector<const char*> argv, bool with_errors = true) {
  char *report_text = nullptr, *error_text = nullptr;
  std::size_t report_length = 0, error_length = 0;
  std::FILE* out = open_memstream(&report_text, &report_length);
  std::FILE* errors = with_errors ? open_memstream(&error_text, &error_length) : nullptr;
  require(out != nullptr && (!with_errors || errors != nullptr));
  const int status = static_cast<int>(
      tarnwick::run_tarnwick(static_cast<int>(argv.size()), argv.data(), out, errors));
  std::fclose(out);
  if (errors) std::fclose(errors);
  CapturedRun run{status, std::string(report_text, report_length),
                  error_text ? std::string(error_text, error_length) : std::string()};
  std::free(report_text);
  std::free(error_text);
  return run;
}

#endif
