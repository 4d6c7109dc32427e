// A data-set file: a header line with the number of levels and the
// criterion proportion, then a triple of stimulus level, trials and
// positive responses for each level, separated by any white space.
#include "driver/data_set_reader.h"

#include <cmath>
#include <string>

#include "driver/number_scan.h"
#include "driver/text.h"

namespace {
// The header is the first line, of which at most this many characters are
// read; the rest of a longer line is read as data.
constexpr int HEADER_CHARACTERS = 99;

// A null echo silences the report and leaves the reading unchanged.
void echo_text(std::FILE* echo, const char* text) {
  if (echo) std::fputs(text, echo);
}
}  // namespace

// Stops at the first fault and returns its message. By then *set may be partly filled, so its
// contents count only when nullopt comes back. Values are echoed before they are checked, so the
// report shows the number that was refused.
std::optional<Fatal> read_data_stream(std::FILE* in, const char* file_name, int set_number,
                                      DataSet* set, std::FILE* echo) {
  char header[HEADER_CHARACTERS + 1] = "";
  // After an empty file or a failed read the header is made an empty string, which the count scan
  // below then refuses.
  if (!std::fgets(header, sizeof header, in)) header[0] = '\0';

  // Scanned from the text, not the stream, because the scanner skips line ends as white space:
  // after a header of just "5", a stream scan would take the first level as the criterion.
  CharSource line{nullptr, header};
  int level_count = 0;
  float criterion = 0;
  const bool have_count = scan_int(&line, &level_count);
  const bool have_criterion = have_count && scan_float(&line, &criterion);
  if (!have_criterion) {
    if (set_number == 2)
      return Fatal{std::string(file_name) + " " + header +
                   "\n\nNumber of levels or criterion performance not given in dataset 2!\n"};
    return Fatal{"\nNumber of levels or criterion performance not given!\n"};
  }

  echo_text(echo, "\nInput data:\n");
  if (echo)
    std::fprintf(echo, "  number of levels: %d, criterion level of performance: %4.2f\n",
                 level_count, static_cast<double>(criterion));
  // The arrays of DataSet hold NLEVEL entries, so this check has to come before the loop that
  // fills them.
  if (level_count > NLEVEL)
    return Fatal{
        format_text("\nNumber of stimulus levels > %d.  Increase source code limit NLEVEL.\n",
                    NLEVEL)};
  if (level_count < 1)
    return Fatal{format_text(
        "\nNumber of stimulus levels in data file \"%s\" is less than 1!\n", file_name)};
  // Written as a negation so that NaN, which the scanner accepts, also falls back to 0.5; so does
  // a percentage such as 75.
  if (!(criterion > 0 && criterion < 1)) {
    criterion = 0.5f;
    echo_text(echo, "assuming that criterion p = 0.5\n");
  }
  set->level_count = level_count;
  set->criterion = criterion;

  // Goes on where the header read stopped; anything after the criterion within the header text is
  // dropped.
  CharSource data{in, nullptr};
  for (int i = 0; i < level_count; ++i) {
    float level = 0;
    int trials = 0, positives = 0;
    // The three scans run in file order and stop at the first failure. Trials given as "20.5" read
    // as 20, and the scan for positives then fails at the point.
    if (!scan_float(&data, &level) || !scan_int(&data, &trials) || !scan_int(&data, &positives))
      return Fatal{format_text(
          "\nLevel %d of data file \"%s\" is missing or malformed: expected a stimulus "
          "level, a number of trials and a number of positive responses!\n",
          i + 1, file_name)};
    // The scanner takes "inf" and "nan" as numbers, and a level too large for a float becomes
    // infinite.
    if (!std::isfinite(level))
      return Fatal{format_text(
          "\nStimulus level of level %d of data file \"%s\" is not a finite number!\n", i + 1,
          file_name)};
    if (echo) std::fprintf(echo, "  %8.4f %3d %3d\n", static_cast<double>(level), trials, positives);
    if (trials < 1)
      return Fatal{format_text("\nLevel %d of data file \"%s\" has fewer than 1 trial!\n",
                               i + 1, file_name)};
    if (positives < 0 || positives > trials)
      return Fatal{format_text(
          "\nLevel %d of data file \"%s\" has positive responses below 0 or above "
          "the number of trials!\n",
          i + 1, file_name)};
    set->levels[i] = level;
    set->trials[i] = trials;
    set->positives[i] = positives;
  }
  return std::nullopt;
}

std::optional<Fatal> read_data_set(const char* file_name, int set_number, DataSet* set,
                                   std::FILE* echo) {
  std::FILE* in = std::fopen(file_name, "r");
  if (!in) return Fatal{format_text("\nFailed to open data file \"%s\"!\n", file_name)};
  // The result is held until the file is closed, so a fatal outcome passes through fclose too.
  std::optional<Fatal> fatal = read_data_stream(in, file_name, set_number, set, echo);
  std::fclose(in);
  return fatal;
}
