// A data-set file: a header line with the number of levels and the
// criterion proportion, then a triple of stimulus level, trials and
// positive responses for each level, separated by any white space.  Each
// value is a whole word; the counts are integers.  Text after the header's
// two values and after the last level is ignored.
#include "input/data_set_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "input/number_scan.h"
#include "messages/messages.h"
#include "messages/text.h"

namespace tarnwick {

namespace {
// The header is the whole first line, of at most this many characters.
constexpr std::size_t HEADER_LIMIT = 65536;
// The byte-order mark that some editors write at the start of a UTF-8 file.
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

void echo_text(std::FILE* echo, const char* text) {
  if (echo) std::fputs(text, echo);
}

// Reads the first line, its line end included, into *line; false when it
// runs past HEADER_LIMIT characters.  A leading byte-order mark is dropped.
bool read_header_line(std::FILE* in, std::string* line) {
  line->clear();
  for (int c; line->size() < HEADER_LIMIT && (c = std::fgetc(in)) != EOF;) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  const bool whole = line->size() < HEADER_LIMIT || line->back() == '\n';
  if (line->compare(0, 3, BYTE_ORDER_MARK) == 0) line->erase(0, 3);
  return whole;
}

Fatal header_malformed(const char* file_name, const std::string& word, const char* what) {
  return fatal_error(format_text("\nHeader line of data file \"%s\" is malformed: \"%s\" is not %s!\n",
                                 file_name, word.c_str(), what));
}

Fatal level_malformed(int level, const char* file_name, const std::string& word,
                      const char* what) {
  return fatal_error(format_text("\nLevel %d of data file \"%s\" is malformed: \"%s\" is not %s!\n",
                                 level, file_name, word.c_str(), what));
}

Fatal level_missing(int level, const char* file_name) {
  return fatal_error(format_text(
      "\nLevel %d of data file \"%s\" is missing or malformed: expected a stimulus "
      "level, a number of trials and a number of positive responses!\n",
      level, file_name));
}

Fatal read_failed(const char* file_name) {
  return fatal_error(format_text("\nFailed to read data file \"%s\"!\n", file_name));
}
// The words (runs of characters other than white space) left in the file.
int count_words(std::FILE* in) {
  int words = 0;
  bool in_word = false;
  for (int c; (c = std::getc(in)) != EOF;) {
    const bool space = std::isspace(c) != 0;
    if (!space && !in_word && words < INT_MAX) ++words;
    in_word = !space;
  }
  return words;
}
}  // namespace

std::optional<Fatal> read_data_stream(std::FILE* in, const char* file_name, int set_number,
                                      DataSet* set, std::FILE* echo, float* criterion_read,
                                      int* words_unread, int most_levels) {
  std::string header;
  if (!read_header_line(in, &header))
    return fatal_error(format_text(
        "\nThe first line of data file \"%s\" is longer than %d characters: it is not a "
        "header of the number of levels and the criterion!\n",
        file_name, static_cast<int>(HEADER_LIMIT)));
  if (std::ferror(in)) return read_failed(file_name);

  // A NUL in the header is a character like any other, not its end.
  CharSource line{nullptr, header.c_str(), header.c_str() + header.size()};
  int level_count = 0;
  float criterion = 0;
  double double_criterion = 0;
  std::string word;
  Scan count_scan = scan_int(&line, &level_count, &word);
  if (count_scan == Scan::malformed)
    return header_malformed(file_name, word, "a whole number of levels");
  Scan criterion_scan = Scan::none;
  if (count_scan == Scan::value)
    criterion_scan = scan_float(&line, &criterion, &word, &double_criterion);
  if (criterion_scan == Scan::malformed)
    return header_malformed(file_name, word, "a criterion proportion");
  if (criterion_scan != Scan::value) {
    if (set_number == 2) {
      // The report shows the file name and the line as read before the
      // message; standard error has the message alone.
      Fatal fatal = fatal_error(
          "\nNumber of levels or criterion performance not given in dataset 2!\n", file_name);
      fatal.text = std::string(file_name) + " " + header.c_str() + "\n" + fatal.text;
      return fatal;
    }
    return fatal_error("\nNumber of levels or criterion performance not given!\n", file_name);
  }

  if (criterion_read) *criterion_read = criterion;
  echo_text(echo, "\nInput data:\n");
  if (echo)
    std::fprintf(echo, "  number of levels: %d, criterion level of performance: %4.2f\n",
                 level_count, static_cast<double>(criterion));
  if (level_count > most_levels)
    return fatal_error(
        format_text("\nNumber of stimulus levels > %d.  Increase source code limit NLEVEL.\n",
                    NLEVEL),
        file_name);
  if (level_count < 1)
    return fatal_error(format_text(
        "\nNumber of stimulus levels in data file \"%s\" is less than 1!\n", file_name));
  if (!(criterion > 0 && criterion < 1)) {
    criterion = 0.5f;
    double_criterion = 0.5;
    if (echo) std::fprintf(echo, "%s\n", CRITERION_REPLACED);
  }
  // Room for the levels as the header counts them, up to the classic
  // limit: a header that claims more than the file holds reserves no more.
  set->reserve(std::min(level_count, NLEVEL));
  set->criterion = criterion;
  set->double_criterion = double_criterion;

  CharSource data{in, nullptr, nullptr};
  for (int i = 0; i < level_count; ++i) {
    const int number = i + 1;
    float level = 0;
    double double_level = 0;
    int trials = 0, positives = 0;
    bool trials_beyond = false, positives_beyond = false;
    Scan scan = scan_float(&data, &level, &word, &double_level);
    if (scan == Scan::malformed) return level_malformed(number, file_name, word, "a stimulus level");
    if (scan == Scan::value) scan = scan_int(&data, &trials, &word, &trials_beyond);
    if (scan == Scan::malformed)
      return level_malformed(number, file_name, word, "a whole number of trials");
    if (scan == Scan::value) scan = scan_int(&data, &positives, &word, &positives_beyond);
    if (scan == Scan::malformed)
      return level_malformed(number, file_name, word, "a whole number of positive responses");
    if (scan != Scan::value) return std::ferror(in) ? read_failed(file_name) : level_missing(number, file_name);
    if (!std::isfinite(level))
      return fatal_error(format_text(
          "\nStimulus level of level %d of data file \"%s\" is not a finite number!\n", number,
          file_name));
    if (echo)
      std::fprintf(echo, "  %8.4f %3d %3d\n", static_cast<double>(level), trials, positives);
    // A count beyond the range of int would be read as its bound, and the
    // fit made to counts that the file does not hold.
    if (trials_beyond || positives_beyond)
      return fatal_error(format_text(
          "\nLevel %d of data file \"%s\" has a count of trials or positive responses "
          "outside %d to %d!\n",
          number, file_name, INT_MIN, INT_MAX));
    if (trials < 1)
      return fatal_error(format_text("\nLevel %d of data file \"%s\" has fewer than 1 trial!\n",
                                     number, file_name));
    if (positives < 0 || positives > trials)
      return fatal_error(
          format_text("\nLevel %d of data file \"%s\" has positive responses below 0 or above "
                      "the number of trials!\n",
                      number, file_name));
    set->add(level, double_level, trials, positives);
  }
  if (words_unread) *words_unread = count_words(in);
  return std::nullopt;
}

std::optional<Fatal> read_data_set(const char* file_name, int set_number, DataSet* set,
                                   std::FILE* echo, float* criterion_read, int* words_unread,
                                   int most_levels) {
  std::FILE* in = std::fopen(file_name, "r");
  if (!in) {
    const int error = errno;
    // The report's message is the classic one; standard error adds why.
    Fatal fatal = fatal_error(format_text("\nFailed to open data file \"%s\"!\n", file_name));
    fatal.error = format_text("tarnwick: Failed to open data file \"%s\": %s!\n", file_name,
                              std::strerror(error));
    fatal.error_tells_more = true;
    return fatal;
  }
  struct stat status;
  if (fstat(fileno(in), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(in);
    return fatal_error(
        format_text("\nData file \"%s\" is a directory, not a data file!\n", file_name));
  }
  std::optional<Fatal> fatal =
      read_data_stream(in, file_name, set_number, set, echo, criterion_read, words_unread,
                       most_levels);
  std::fclose(in);
  return fatal;
}

}  // namespace tarnwick
