// The command line and the data-set files, seen from outside: the program is
// run as a user would run it, and its exit status and every byte it prints
// up to the point in question are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "program_test.h"

namespace {

// The refused cases compare whole outputs that start with this text, so a change of one character
// in the program's banner makes nearly all of them fail at once.
const std::string kBanner =
    "tarnwick Ver 1.0\n\nPlease read the general readme.txt and notice.txt files on disk.\n\n"
    "Reference:\n"
    "  Finney, D. J. (1971). Probit Analysis, 3rd ed. Cambridge University Press.\n"
    "  Efron, B. and Tibshirani, R. J. (1993). An Introduction to the Bootstrap.\n"
    "  Chapman and Hall, New York.\n";

// The echo of cli/good.txt and cli/second.txt.
const std::string kGoodEcho =
    "\nInput data:\n"
    "  number of levels: 4, criterion level of performance: 0.75\n"
    "    1.0000  40  22\n"
    "    2.0000  40  27\n"
    "    3.0000  40  33\n"
    "    4.0000  40  38\n";
// The layout is the program's: the criterion with two decimals, then for each level "  %8.4f %3d
// %3d". A level of 1.0 with 40 trials and 18 positives therefore prints as four blanks, 1.0000,
// two blanks, 40, two blanks, 18.
const std::string kSecondEcho =
    "\nInput data:\n"
    "  number of levels: 4, criterion level of performance: 0.75\n"
    "    1.0000  40  18\n"
    "    2.0000  40  24\n"
    "    3.0000  40  31\n"
    "    4.0000  40  36\n";

// Announced when no count is given and also when four or more operands make the program pass over
// the third; an explicit 1000 prints nothing.
const std::string kDefaultCount = "Default number of bootstrap replications set to 1000.\n";
// A warning and not a refusal: 999 gets it and the run goes on, while 1000 does not get it.
const std::string kFewReplications =
    "\nNumber of bootstrap replications is less than 1000!\n"
    "Result will be approximate.  If possible, use 1000 instead.\n";
// The limit itself is accepted: 5000 runs and 5001 is refused with this text.
const std::string kAboveNboot =
    "\nNumber of bootstrap replications > 5000.  Increase source code limit NBOOT.\n";
const std::string kBelowOne = "\nNumber of bootstrap replications must be at least 1!\n";
// Unlike the message for a count below 1, this one does not name the file, so the tests must pass
// the file name for the prefix on standard error.
const std::string kAboveNlevel =
    "\nNumber of stimulus levels > 500.  Increase source code limit NLEVEL.\n";
// Neither form names the file. For data set 2 the program first prints the file name and the
// header line as it was read, which the tests put in front of this text.
const std::string kNotGiven1 = "\nNumber of levels or criterion performance not given!\n";
const std::string kNotGiven2 =
    "\nNumber of levels or criterion performance not given in dataset 2!\n";
// Marks the point where reading has ended and the analysis begins. Placed straight after an echo
// in an expected prefix, it also proves that nothing else was printed between the two.
const std::string kResults1 = "\nRESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR DATA SET 1\n";

std::string header_echo(const std::string& count, const std::string& criterion) {
  return "\nInput data:\n  number of levels: " + count +
         ", criterion level of performance: " + criterion + "\n";
}
std::string failed_to_open(const std::string& name) {
  return "\nFailed to open data file \"" + name + "\"!\n";
}
// Its form on standard error, which tells why.
std::string failed_to_open_error(const std::string& name,
                                 const std::string& reason = "No such file or directory") {
  return "tarnwick: Failed to open data file \"" + name + "\": " + reason + "!\n";
}
std::string below_one_level(const std::string& name) {
  return "\nNumber of stimulus levels in data file \"" + name + "\" is less than 1!\n";
}
std::string malformed(int level, const std::string& name) {
  return "\nLevel " + std::to_string(level) + " of data file \"" + name +
         "\" is missing or malformed: expected a stimulus level, a number of trials and a "
         "number of positive responses!\n";
}
std::string not_finite(int level, const std::string& name) {
  return "\nStimulus level of level " + std::to_string(level) + " of data file \"" + name +
         "\" is not a finite number!\n";
}
std::string no_trials(int level, const std::string& name) {
  return "\nLevel " + std::to_string(level) + " of data file \"" + name +
         "\" has fewer than 1 trial!\n";
}
std::string bad_positives(int level, const std::string& name) {
  return "\nLevel " + std::to_string(level) + " of data file \"" + name +
         "\" has positive responses below 0 or above the number of trials!\n";
}
std::string beyond_int(int level, const std::string& name) {
  return "\nLevel " + std::to_string(level) + " of data file \"" + name +
         "\" has a count of trials or positive responses outside -2147483648 to 2147483647!\n";
}
std::string not_a_count(const std::string& text) {
  return "\nNumber of bootstrap replications \"" + text + "\" is not a whole number!\n";
}
std::string level_typo(int level, const std::string& name, const std::string& word,
                       const std::string& what) {
  return "\nLevel " + std::to_string(level) + " of data file \"" + name + "\" is malformed: \"" +
         word + "\" is not " + what + "!\n";
}
std::string header_typo(const std::string& name, const std::string& word,
                        const std::string& what) {
  return "\nHeader line of data file \"" + name + "\" is malformed: \"" + word + "\" is not " +
         what + "!\n";
}
std::string based_on(int replications) {
  return "(based on " + std::to_string(replications) + " bootstrap replications)\n";
}

// A text shorter than the prefix gives false: compare then looks at the whole text, finds it
// unequal to the longer prefix, and does not throw.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class Cli : public ProgramTest {
 protected:
  // Runs the program in this test's directory; a run that ends with
  // status 0 writes nothing but cautions to standard error.
  ProgramResult run(const std::vector<std::string>& arguments) {
    ProgramResult result = ProgramTest::run(arguments, 30);
    // Standard error is judged here just for runs that succeed. A failing run carries its fatal
    // message there, which expect_refused or the test itself compares.
    if (result.exit_status == 0) {
      EXPECT_EQ(not_cautions(result.errors), "");
    }
    return result;
  }

  // A fatal error before the analysis: the exact whole output, status 1,
  // no plot-data file written, and (standard output being a pipe) the
  // message on standard error, prefixed "tarnwick: " and, when given,
  // the name of the file it concerns; or, where given, the errors.
  void expect_refused(const std::vector<std::string>& arguments, const std::string& expected,
                      const std::string& file = "", const std::string& errors = "") {
    const ProgramResult result = run(arguments);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(std::filesystem::exists(path("fitted_curve1.txt")));
    EXPECT_FALSE(std::filesystem::exists(path("fitted_curve2.txt")));
    const std::size_t line = expected.rfind('\n', expected.size() - 2) + 1;
    EXPECT_EQ(result.errors, !errors.empty() ? errors
                                             : "tarnwick: " + (file.empty() ? "" : file + ": ") +
                                                   expected.substr(line));
  }

  // Writes a data file into this test's directory; returns its name there.
  std::string data_file(const std::string& name, const std::string& text) {
    // An existing file of the same name is replaced, which lets a loop of cases use one name. The
    // returned name is relative, so the expected messages can hold it without the directory.
    write_file(path(name), text);
    return name;
  }
};

// The four levels of this file are also written out in several tests below and in kGoodEcho. A
// change to the file must be made in those places too.
const std::string kGood = fixture("cli/good.txt");
const std::string kSecond = fixture("cli/second.txt");

TEST_F(Cli, BannerComesFirstWithoutAClearSequenceWhenOutputIsAPipe) {
  // With no operands the program prints the banner before it complains, which is enough here; the
  // whole output and the exit status of this run are checked in the next test.
  const ProgramResult result = run({});
  EXPECT_TRUE(starts_with(result.output, "tarnwick Ver 1.0\n")) << result.output;
  // Octal 033 is the escape character that starts a terminal control sequence, so its absence
  // rules out any clearing of the screen.
  EXPECT_EQ(result.output.find('\033'), std::string::npos);
}

TEST_F(Cli, RefusesAnIncompleteCommandLineOrAnUnacceptableReplicationCount) {
  const std::string both = kBanner + kGoodEcho + kSecondEcho;
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
    std::string errors = "";  // where they are more than the message
  };
  const Case cases[] = {
      {{}, kBanner + "Data file not given!\n"},
      {{kGood}, kBanner + kGoodEcho + "\nOnly one data file given!\n"},
      {{"missing.txt"}, kBanner + failed_to_open("missing.txt"),
       failed_to_open_error("missing.txt")},
      {{"missing.txt", kSecond}, kBanner + failed_to_open("missing.txt"),
       failed_to_open_error("missing.txt")},
      {{kGood, "missing.txt"}, kBanner + kGoodEcho + failed_to_open("missing.txt"),
       failed_to_open_error("missing.txt")},
      // One above NBOOT, and a count beyond the int range, which saturates.
      {{kGood, kSecond, "5001"}, both + kAboveNboot},
      {{kGood, kSecond, "99999999999"}, both + kAboveNboot},
      // Counts below 1 are refused before any warning that the result
      // would be approximate.
      {{kGood, kSecond, "0"}, both + kBelowOne},
      {{kGood, kSecond, "-5"}, both + kBelowOne},
      {{kGood, kSecond, "-99999999999"}, both + kBelowOne},
      // A count must be a whole decimal number, nothing else.
      {{kGood, kSecond, "abc"}, both + not_a_count("abc")},
      {{kGood, kSecond, ""}, both + not_a_count("")},
      {{kGood, kSecond, "1,000"}, both + not_a_count("1,000")},
      {{kGood, kSecond, "2e3"}, both + not_a_count("2e3")},
      {{kGood, kSecond, " +10x"}, both + not_a_count(" +10x")},
      {{kGood, kSecond, "10 x"}, both + not_a_count("10 x")},
  };
  for (const Case& c : cases) {
    std::string trace = "arguments:";
    for (const std::string& a : c.arguments) trace += " [" + a + "]";
    SCOPED_TRACE(trace);
    expect_refused(c.arguments, c.expected, "", c.errors);
  }
}

// A data file that cannot be opened: the report has the classic message,
// standard error the reason too, from the system; on a terminal, where the
// report's messages are not repeated on standard error, that line still
// goes there, since it says more.
TEST_F(Cli, SaysWhyADataFileCannotBeOpened) {
  const std::string under_a_file = kGood + "/levels.txt";
  expect_refused({kGood, under_a_file}, kBanner + kGoodEcho + failed_to_open(under_a_file), "",
                 failed_to_open_error(under_a_file, "Not a directory"));
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(screen, 0);
  ProgramHooks on_terminal;
  on_terminal.in_child = [screen] { dup2(screen, STDOUT_FILENO); };
  const ProgramResult missing = run_program({"missing.txt", kSecond}, dir_, 30, "", on_terminal);
  const ProgramResult one = run_program({kGood}, dir_, 30, "", on_terminal);
  close(screen);
  std::string shown;
  char buffer[4096];
  for (pollfd ready{terminal, POLLIN, 0}; poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN);) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(terminal);
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.errors, failed_to_open_error("missing.txt"));
  EXPECT_NE(shown.find("Failed to open data file \"missing.txt\"!"), std::string::npos) << shown;
  // Another message is on the terminal alone.
  EXPECT_EQ(one.exit_status, 1);
  EXPECT_EQ(one.errors, "");
  EXPECT_NE(shown.find("Only one data file given!"), std::string::npos) << shown;
}

TEST_F(Cli, SettlesTheReplicationCountFromTheCommandLine) {
  const std::string both = kBanner + kGoodEcho + kSecondEcho;
  struct Case {
    std::vector<std::string> arguments;
    std::string after_echo;  // announcement or warning before the first fit
    int replications;        // named by the summary
  };
  const Case cases[] = {
      {{kGood, kSecond}, kDefaultCount, 1000},
      {{kGood, kSecond, "1000"}, "", 1000},
      {{kGood, kSecond, "999"}, kFewReplications, 999},
      {{kGood, kSecond, "5000"}, "", 5000},
      // White space before and after the digits, and a sign, are allowed.
      {{kGood, kSecond, " +10"}, kFewReplications, 10},
      {{kGood, kSecond, "10 "}, kFewReplications, 10},
      {{kGood, kSecond, "\t1000\n"}, "", 1000},
      {{kGood, kSecond, "-5", "extra"}, kDefaultCount, 1000},
      // Four or more arguments: the default, whatever the third says.
      {{kGood, kSecond, "10", "extra"}, kDefaultCount, 1000},
      {{kGood, kSecond, "5001", "x", "y"}, kDefaultCount, 1000},
  };
  for (const Case& c : cases) {
    std::string trace = "arguments:";
    for (const std::string& a : c.arguments) trace += " [" + a + "]";
    SCOPED_TRACE(trace);
    const ProgramResult result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(starts_with(result.output, both + c.after_echo + kResults1)) << result.output;
    EXPECT_NE(result.output.find("\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE "
                                 "INTERVALS OF DIFFERENCES\n" +
                                 based_on(c.replications)),
              std::string::npos)
        << result.output;
  }
}

TEST_F(Cli, ExtraArgumentsAndAnExplicit1000GiveTheDefaultRun) {
  const ProgramResult two = run({kGood, kSecond});
  const ProgramResult four = run({kGood, kSecond, "10", "extra"});
  const ProgramResult three = run({kGood, kSecond, "1000"});
  ASSERT_EQ(two.exit_status, 0);
  EXPECT_EQ(four.exit_status, 0);
  EXPECT_EQ(three.exit_status, 0);
  // Only standard output is compared. The extra operands also cause a caution, but that goes to
  // standard error, where run() allows it.
  EXPECT_EQ(four.output, two.output);
  // The explicit count is not announced; everything else is the same.
  std::string unannounced = two.output;
  const std::size_t at = unannounced.find(kDefaultCount);
  // Must stop the test here: erase() with npos as its position would throw instead of reporting a
  // plain failure.
  ASSERT_NE(at, std::string::npos);
  unannounced.erase(at, kDefaultCount.size());
  // Equality to the byte includes the bootstrap figures, so it holds only as long as two runs on
  // the same data and count draw the same random numbers.
  EXPECT_EQ(three.output, unannounced);
}

TEST_F(Cli, RefusesAHeaderWithoutBothValues) {
  struct Case {
    const char* what;
    std::string text;
    std::string header_as_read;  // printed after the name for data set 2
  };
  const std::string levels = "1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  // The header is the first line and nothing else: after a blank first line the "4 0.75" on the
  // second is not taken as the header. With and without a line end after "4" are separate cases
  // because the line is printed back as read, its own line end included.
  const Case cases[] = {
      {"empty file", "", ""},
      {"level count only", "4\n" + levels, "4\n"},
      {"level count only, no line end", "4", "4"},
      {"text for the criterion", "4 high\n" + levels, "4 high\n"},
      {"blank first line", "\n4 0.75\n" + levels, "\n"},
      {"text for the level count", "four 0.75\n" + levels, "four 0.75\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = data_file("header.txt", c.text);
    expect_refused({name, kSecond}, kBanner + kNotGiven1, name);
    // For data set 2 the output is the name, a blank, the line as read, a line end, and then the
    // message, which opens with a line end of its own. A first line "4\n" therefore leaves two
    // empty lines before the message.
    expect_refused({kGood, name},
                   kBanner + kGoodEcho + name + " " + c.header_as_read + "\n" + kNotGiven2, name);
  }
}

TEST_F(Cli, ShippedHeaderFaultsPrintTheFileNameAsGivenForDataSet2) {
  const std::string empty = fixture("cli/empty.txt");
  const std::string count_only = fixture("cli/count_only.txt");
  expect_refused({empty, kSecond}, kBanner + kNotGiven1, empty);
  // An empty file has no first line to show, so just the blank after the name remains.
  expect_refused({kGood, empty}, kBanner + kGoodEcho + empty + " \n" + kNotGiven2, empty);
  expect_refused({count_only, kSecond}, kBanner + kNotGiven1, count_only);
  expect_refused({kGood, count_only}, kBanner + kGoodEcho + count_only + " 4\n\n" + kNotGiven2,
                 count_only);
}

TEST_F(Cli, RefusesLevelCountsOutsideOneTo500AfterTheHeaderEcho) {
  // All 501 levels are really in the file, so the refusal can come from the limit alone and not
  // from a missing level.
  std::string levels501 = "501 0.75\n";
  for (int i = 1; i <= 501; ++i) levels501 += std::to_string(i) + " 20 10\n";
  struct Case {
    const char* what;
    std::string text;
    std::string count_echo;
    bool too_many;
  };
  const Case cases[] = {
      {"501 levels", levels501, "501", true},
      {"count beyond the int range", "99999999999 0.75\n1.0 40 22\n", "2147483647", true},
      {"no levels", "0 0.75\n", "0", false},
      {"negative count", "-3 0.75\n1.0 40 22\n", "-3", false},
      {"count below the int range", "-99999999999 0.75\n", "-2147483648", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = data_file("count.txt", c.text);
    // The tail holds no level lines, although two of the cases have a valid first level in the
    // file: the count is judged after the header echo and before any level is read out.
    const std::string tail =
        header_echo(c.count_echo, "0.75") + (c.too_many ? kAboveNlevel : below_one_level(name));
    // Standard error gets the file name as a prefix just where the message lacks it, which is the
    // case above the limit; the message below 1 already names the file.
    const std::string unnamed = c.too_many ? name : "";
    expect_refused({name, kSecond, "10"}, kBanner + tail, unnamed);
    expect_refused({kGood, name, "10"}, kBanner + kGoodEcho + tail, unnamed);
  }
}

TEST_F(Cli, Accepts500Levels) {
  std::string text = "500 0.75\n";
  std::string echo = header_echo("500", "0.75");
  for (int i = 1; i <= 500; ++i) {
    // Integer division makes the steps: i = 30 gives 493 / 499 = 0 and so 2 positives, i = 31
    // gives 510 / 499 = 1 and so 3, and i = 500 gives 17 and so 19. No level reaches 0 or 20.
    const int positives = 2 + (i - 1) * 17 / 499;  // rising from 2 to 19 of 20
    // The levels run from -2.49 to 2.50 in steps of 0.01, so the two decimals written to the file
    // lose nothing that the four decimals of the echo could show.
    const double level = -2.5 + 0.01 * i;
    char row[64];
    std::snprintf(row, sizeof row, "%.2f 20 %d\n", level, positives);
    text += row;
    std::snprintf(row, sizeof row, "  %8.4f %3d %3d\n", level, 20, positives);
    echo += row;
  }
  const ProgramResult result = run({data_file("levels500.txt", text), kSecond, "10"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(starts_with(result.output, kBanner + echo + kSecondEcho + kFewReplications + kResults1))
      << result.output.substr(0, 2000);
  // All 500 levels enter the fit: two parameters leave 498 degrees of freedom.
  EXPECT_NE(result.output.find("with df = 498.\n"), std::string::npos);
}

// Layouts of the same four levels that must be read exactly as one triple
// per line: the whole report and both plot files are the same.
TEST_F(Cli, ReadsEveryLayoutOfTheSameLevelsAlike) {
  // The reference for every layout below. Its plot files are read into memory at once, because
  // each later run writes to the same two names.
  const ProgramResult reference = run({kGood, kSecond, "10"});
  ASSERT_EQ(reference.exit_status, 0);
  const std::string curve1 = read_file(path("fitted_curve1.txt"));
  const std::string curve2 = read_file(path("fitted_curve2.txt"));
  // Stops the test if there is nothing to compare with, since an empty reference would match an
  // empty plot file.
  ASSERT_FALSE(curve1.empty());
  ASSERT_FALSE(curve2.empty());

  const std::string levels = "1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  // The whole first line is the header, however long its comment; the
  // levels start on the next line.  A header line of 99 characters reads as
  // it always did, and so does one of 60,000.
  const std::string header99 = "4 0.75 " + std::string(92, 'x');
  // The text before the filler has 7 characters, and 7 + 92 = 99.
  ASSERT_EQ(header99.size(), 99u);
  const std::string header99_file = data_file("header99.txt", header99 + "\n" + levels);
  const std::string long_header =
      data_file("long_header.txt", "4 0.75 " + std::string(60000, 'x') + "\n" + levels);
  // A comment with digits after the two values.
  const std::string digits_comment =
      data_file("digits_comment.txt", "4 0.75 " + std::string(150, 'x') + " 2.0 40 27\n" + levels);
  // Saved by an editor that writes a byte-order mark, or Windows line ends.
  const std::string marked = data_file("marked.txt", "\xEF\xBB\xBF" "4 0.75\n" + levels);
  // The carriage return has to count as white space. Taken as part of the last word, it would turn
  // 22 into a word that is no whole number, and the level would be refused.
  std::string crlf_text = "4 0.75\r\n";
  for (const char* row : {"1.0 40 22\r\n", "2.0 40 27\r\n", "3.0 40 33\r\n", "4.0 40 38\r\n"})
    crlf_text += row;
  const std::string crlf = data_file("crlf.txt", crlf_text);
  // The longest number that is read, 1023 characters: the first level
  // written with 1021 zeros after its point.  Longer numbers are refused.
  const std::string long_number = "1." + std::string(1021, '0');
  ASSERT_EQ(long_number.size(), 1023u);
  // substr(3) drops the "1.0" at the start of the levels, so the long number takes its place in
  // front of " 40 22".
  const std::string long_level =
      data_file("long_level.txt", "4 0.75\n" + long_number + levels.substr(3));
  const std::string layouts[] = {
      fixture("cli/spread_over_lines.txt"),
      fixture("cli/several_per_line.txt"),
      fixture("cli/comment_after_header.txt"),
      header99_file,
      long_header,
      digits_comment,
      marked,
      crlf,
      long_level,
  };
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    // The files of the previous run are removed first; otherwise a run that wrote none would still
    // pass on the old ones.
    std::filesystem::remove(path("fitted_curve1.txt"));
    std::filesystem::remove(path("fitted_curve2.txt"));
    const ProgramResult result = run({layout, kSecond, "10"});
    EXPECT_EQ(result.exit_status, 0);
    // The files have different names and the reports must still be the same, so the report of a
    // successful run cannot mention the name of a data file.
    EXPECT_EQ(result.output, reference.output);
    EXPECT_EQ(read_file(path("fitted_curve1.txt")), curve1);
    EXPECT_EQ(read_file(path("fitted_curve2.txt")), curve2);
  }
}

// The header is bounded: a first line beyond 64 KiB, or a stream without
// line ends, is refused with a message instead of being read without end.
TEST_F(Cli, RefusesAFirstLineBeyond64KiB) {
  // The first line has 70,007 characters, above the limit of 65,536, while the long header
  // accepted in the test before has 60,007.
  const std::string text = "4 0.75 " + std::string(70000, 'x') +
                           "\n1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  // /dev/zero delivers zero bytes without end and never a line end, so a reader without a limit
  // would not return from it.
  for (const std::string& name : {data_file("long_first_line.txt", text), std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    expect_refused({name, kSecond},
                   kBanner + "\nThe first line of data file \"" + name +
                       "\" is longer than 65536 characters: it is not a header of the number "
                       "of levels and the criterion!\n");
  }
}

TEST_F(Cli, RefusesADirectoryNamedAsADataFile) {
  // On Linux a directory can be opened for reading and fails only when it is read, so a check on
  // opening alone would not notice it.
  std::filesystem::create_directory(path("folder"));
  expect_refused({"folder", kSecond},
                 kBanner + "\nData file \"folder\" is a directory, not a data file!\n");
  expect_refused({kGood, "folder"},
                 kBanner + kGoodEcho + "\nData file \"folder\" is a directory, not a data file!\n");
}

// A criterion outside (0, 1) is echoed as read, replaced by 0.5, and the
// run is then the run of the same data at 0.5.
TEST_F(Cli, ReplacesACriterionOutsideZeroToOneByOneHalf) {
  const ProgramResult half = run({fixture("cli/criterion_half.txt"), kSecond, "10"});
  ASSERT_EQ(half.exit_status, 0);
  EXPECT_NE(half.output.find(kResults1 + "For a criterion performance level of 50%:\n"),
            std::string::npos);
  const std::string half_echo = "criterion level of performance: 0.50\n";
  // The position of this text is used for the replacement in the loop, where npos would make
  // replace() throw.
  ASSERT_NE(half.output.find(half_echo), std::string::npos);

  const std::string levels = "1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  struct Case {
    std::string file;
    std::string echoed;
  };
  // The echoed values are four characters wide or more, hence the blank in front of nan. Both
  // ends, 0 and 1, count as outside.
  const Case cases[] = {
      {fixture("cli/criterion_0.txt"), "0.00"},
      {fixture("cli/criterion_1.txt"), "1.00"},
      {data_file("above_one.txt", "4 1.5\n" + levels), "1.50"},
      {data_file("negative.txt", "4 -0.25\n" + levels), "-0.25"},
      {data_file("not_a_number.txt", "4 nan\n" + levels), " nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramResult result = run({c.file, kSecond, "10"});
    EXPECT_EQ(result.exit_status, 0);
    std::string expected = half.output;
    // Just this one line of the reference is changed, for instance "0.50" into "1.50" followed by
    // the line that says 0.5 is assumed. The rest must agree to the byte, which shows that the
    // replaced value is what the fit and the bootstrap use.
    expected.replace(expected.find(half_echo), half_echo.size(),
                     "criterion level of performance: " + c.echoed +
                         "\nassuming that criterion p = 0.5\n");
    EXPECT_EQ(result.output, expected);
  }
}

TEST_F(Cli, RefusesABadLevelAfterEchoingTheLevelsBeforeIt) {
  // The echo up to and including a valid first level, for the cases whose fault lies in the second
  // of two levels.
  const std::string head2 = header_echo("2", "0.75") + "    1.0000  40  22\n";
  struct Case {
    const char* what;
    std::string text;
    std::string expected;  // after the banner (and data set 1's echo); %s is the name
  };
  // One name serves all cases, so the expected messages in the table can be built before any of
  // the files is written.
  const std::string n = "data.txt";
  // The expected echoes separate two kinds of fault. A level whose values cannot be read, or whose
  // stimulus is not finite, is refused without being shown. One that reads well but has impossible
  // counts is shown first: "2.0 0 0" prints its line and then the message about fewer than 1
  // trial.
  const Case cases[] = {
      {"too few levels", "3 0.75\n1.0 40 22\n2.0 40 27\n",
       header_echo("3", "0.75") + "    1.0000  40  22\n    2.0000  40  27\n" + malformed(3, n)},
      {"no levels at all", "2 0.75\n", header_echo("2", "0.75") + malformed(1, n)},
      {"text for a stimulus level", "2 0.75\n1.0 40 22\nabc 40 27\n", head2 + malformed(2, n)},
      {"text for trials", "2 0.75\n1.0 40 22\n2.0 forty 27\n", head2 + malformed(2, n)},
      {"text for positives", "2 0.75\n1.0 40 x\n2.0 40 27\n",
       header_echo("2", "0.75") + malformed(1, n)},
      // Values that begin as numbers but are not: typos.
      {"a real for trials", "2 0.75\n1.0 40.5 22\n2.0 40 27\n",
       header_echo("2", "0.75") + level_typo(1, n, "40.5", "a whole number of trials")},
      {"trials written with a decimal point", "2 0.75\n1.0 40.0 22\n2.0 40 27\n",
       header_echo("2", "0.75") + level_typo(1, n, "40.0", "a whole number of trials")},
      {"a letter O for a zero", "2 0.75\n1.0 40 1O\n2.0 40 27\n",
       header_echo("2", "0.75") +
           level_typo(1, n, "1O", "a whole number of positive responses")},
      {"a letter after the last value", "2 0.75\n1.0 40 22\n2.0 40 4B\n",
       head2 + level_typo(2, n, "4B", "a whole number of positive responses")},
      {"a stimulus level with a comma", "2 0.75\n1,5 40 22\n2.0 40 27\n",
       header_echo("2", "0.75") + level_typo(1, n, "1,5", "a stimulus level")},
      {"an exponent for trials", "2 0.75\n1.0 4e1 22\n2.0 40 27\n",
       header_echo("2", "0.75") + level_typo(1, n, "4e1", "a whole number of trials")},
      {"text after a replaced criterion", "2 1.5\n1.0 40 22\n2.0 40 -\n",
       header_echo("2", "1.50") + "assuming that criterion p = 0.5\n    1.0000  40  22\n" +
           malformed(2, n)},
      {"infinite level", "2 0.75\n1.0 40 22\ninf 40 27\n", head2 + not_finite(2, n)},
      {"negative infinity", "2 0.75\n-Infinity 40 22\n2.0 40 27\n",
       header_echo("2", "0.75") + not_finite(1, n)},
      {"not a number", "2 0.75\n1.0 40 22\nnan 40 27\n", head2 + not_finite(2, n)},
      {"beyond the float range", "2 0.75\n1.0 40 22\n1e39 40 27\n", head2 + not_finite(2, n)},
      {"no trials", "2 0.75\n1.0 40 22\n2.0 0 0\n",
       head2 + "    2.0000   0   0\n" + no_trials(2, n)},
      {"negative trials", "2 0.75\n1.0 -5 0\n2.0 40 27\n",
       header_echo("2", "0.75") + "    1.0000  -5   0\n" + no_trials(1, n)},
      {"negative positives", "2 0.75\n1.0 40 22\n2.0 40 -1\n",
       head2 + "    2.0000  40  -1\n" + bad_positives(2, n)},
      {"positives above trials", "2 0.75\n1.0 40 41\n2.0 40 27\n",
       header_echo("2", "0.75") + "    1.0000  40  41\n" + bad_positives(1, n)},
      // Counts beyond the range of int, which would be read as its bounds.
      {"trials beyond the int range", "2 0.75\n1.0 40 22\n2.0 3000000000 27\n",
       head2 + "    2.0000 2147483647  27\n" + beyond_int(2, n)},
      {"both counts beyond the int range", "2 0.75\n1.0 4000000000 3000000000\n2.0 40 27\n",
       header_echo("2", "0.75") + "    1.0000 2147483647 2147483647\n" + beyond_int(1, n)},
      {"positives below the int range", "2 0.75\n1.0 40 -3000000000\n2.0 40 27\n",
       header_echo("2", "0.75") + "    1.0000  40 -2147483648\n" + beyond_int(1, n)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data_file(n, c.text);
    // The replication count of 10 would bring the warning about few replications, but the expected
    // output has none: a bad level ends the run before the count is dealt with.
    expect_refused({n, kSecond, "10"}, kBanner + c.expected);
    // The same message is expected for the second data set, since it tells the sets apart by the
    // file name alone.
    expect_refused({kGood, n, "10"}, kBanner + kGoodEcho + c.expected);
  }
}

TEST_F(Cli, AcceptsTheBoundsOfTrialsAndPositives) {
  // One trial, no positives, and positives equal to trials are all valid.
  const std::string text = "3 0.75\n1.0 1 0\n2.0 40 20\n3.0 40 40\n";
  // Acceptance is the point here: the three levels are echoed, no complaint comes before the
  // warning, and the analysis begins. What the fit makes of such extreme counts is left open.
  const ProgramResult result = run({data_file("bounds.txt", text), kSecond, "10"});
  EXPECT_TRUE(starts_with(result.output, kBanner + header_echo("3", "0.75") +
                                             "    1.0000   1   0\n    2.0000  40  20\n"
                                             "    3.0000  40  40\n" +
                                             kSecondEcho + kFewReplications))
      << result.output;
  EXPECT_NE(result.output.find(kResults1), std::string::npos);
}

TEST_F(Cli, UsesAFileNameLongerThan99CharactersAsGiven) {
  const std::string name = std::string(140, 'n') + ".txt";
  expect_refused({name}, kBanner + failed_to_open(name), "", failed_to_open_error(name));

  data_file(name, "4 0.75\n1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n");
  expect_refused({name}, kBanner + kGoodEcho + "\nOnly one data file given!\n");

  data_file(name, "0 0.75\n");
  expect_refused({kGood, name}, kBanner + kGoodEcho + header_echo("0", "0.75") +
                                    below_one_level(name));
  expect_refused({kGood, "missing/" + name},
                 kBanner + kGoodEcho + failed_to_open("missing/" + name), "",
                 failed_to_open_error("missing/" + name));
}

TEST_F(Cli, RefusesAHeaderWithATypo) {
  const std::string levels = "1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  struct Case {
    std::string header, word, what;
  };
  // A word ends at white space, so "0,75 comment" is reported as "0,75" without the comment. No
  // header echo comes before these messages, unlike the ones about the number of levels.
  const Case cases[] = {
      {"4.5 0.75", "4.5", "a whole number of levels"},
      {"4x 0.75", "4x", "a whole number of levels"},
      {"4 0.75x", "0.75x", "a criterion proportion"},
      {"4 0,75 comment", "0,75", "a criterion proportion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string name = data_file("typo.txt", c.header + "\n" + levels);
    expect_refused({name, kSecond}, kBanner + header_typo(name, c.word, c.what));
    expect_refused({kGood, name}, kBanner + kGoodEcho + header_typo(name, c.word, c.what));
  }
}

// Options: -h and the arguments that begin with "--"; everything else is an
// operand of the table of files and count.
TEST_F(Cli, HelpAndVersion) {
  // The output must begin with the usage line, so the banner is left out for both spellings.
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const ProgramResult help = run({option});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(starts_with(help.output, "Usage: tarnwick [options] data-file-1 data-file-2 "
                                         "[replications]\n"))
        << help.output;
    for (const char* part : {"--version", "Exit status", "man tarnwick"})
      EXPECT_NE(help.output.find(part), std::string::npos) << part;
    EXPECT_FALSE(std::filesystem::exists(path("fitted_curve1.txt")));
  }
  // The help wins over the files, as does the version.
  EXPECT_EQ(run({kGood, "--help", kSecond}).output, run({"--help"}).output);
  const ProgramResult version = run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // One line and nothing else: neither the banner nor the reference list is printed.
  EXPECT_EQ(version.output, "tarnwick 1.0\n");
}

TEST_F(Cli, RefusesUnknownOptionsButReadsOperandsThatLookLikeThem) {
  expect_refused({"--frobnicate", kGood, kSecond},
                 kBanner + "\nUnknown option \"--frobnicate\"!  tarnwick --help lists the "
                           "options.\n");
  expect_refused({kGood, kSecond, "--help=yes"},
                 kBanner + "\nOption \"--help=yes\" takes no value!\n");
  // A file named like an option is read after "--", or as ./--name; "-"
  // is a file name and "-5" a count.
  write_file(path("--data"), read_file(kGood));
  expect_refused({"--", "--data"}, kBanner + kGoodEcho + "\nOnly one data file given!\n");
  expect_refused({"./--data"}, kBanner + kGoodEcho + "\nOnly one data file given!\n");
  expect_refused({"-", kSecond}, kBanner + failed_to_open("-"), "", failed_to_open_error("-"));
  expect_refused({kGood, kSecond, "-5"}, kBanner + kGoodEcho + kSecondEcho + kBelowOne);
}

// Data large enough (2 x 100 levels, 200 replicates) that the classic
// bootstrap runs on threads: the report and the plot data are the same
// bytes on one thread, on several, on more than there are cores, and by
// default.
TEST_F(Cli, ThreadCountChangesNoByteOfTheResults) {
  std::string sets[2];
  for (int k = 0; k < 2; ++k) {
    std::string text = "100 0.5\n";
    for (int i = 0; i < 100; ++i) {
      const double level = -2.0 + 4.0 * i / 99;
      // The cumulative normal distribution at 0.9 * level + 0.1 * k, written with erfc. Both sets
      // have the same slope and the second is shifted a little, so that there is a small
      // difference to bootstrap.
      const double p = 0.5 * std::erfc(-(0.9 * level + 0.1 * k) / std::sqrt(2.0));
      // Adding 0.5 before the cast rounds to the nearest whole count. In the first set the lowest
      // level, -2, gives p = 0.036 and 50 * p = 1.8, so 2 positives.
      text += std::to_string(level) + " 50 " + std::to_string(static_cast<int>(50 * p + 0.5)) +
              "\n";
    }
    sets[k] = data_file("set" + std::to_string(k + 1) + ".txt", text);
  }
  const ProgramResult serial = run({"--threads", "1", sets[0], sets[1], "200"});
  ASSERT_EQ(serial.exit_status, 0);
  const std::string curve1 = read_file(path("fitted_curve1.txt"));
  const std::string curve2 = read_file(path("fitted_curve2.txt"));
  ASSERT_FALSE(curve1.empty());
  // Both spellings of the option are covered, with the value as the next argument and after "=".
  // The empty entry leaves the choice of the number of threads to the program.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--threads", "3"}, {"--threads=64"}, {}}) {
    SCOPED_TRACE(options.empty() ? "default" : options.back());
    std::filesystem::remove(path("fitted_curve1.txt"));
    std::filesystem::remove(path("fitted_curve2.txt"));
    std::vector<std::string> arguments = options;
    for (const std::string& a : {sets[0], sets[1], std::string("200")}) arguments.push_back(a);
    const ProgramResult threaded = run(arguments);
    EXPECT_EQ(threaded.exit_status, 0);
    // Equality of the whole report also means that the number of threads must not be printed in
    // it.
    EXPECT_EQ(threaded.output, serial.output);
    EXPECT_EQ(read_file(path("fitted_curve1.txt")), curve1);
    EXPECT_EQ(read_file(path("fitted_curve2.txt")), curve2);
  }
}

// Standard error: each fatal message when standard output is not a
// terminal (here a pipe), naming the file where the message does not.
TEST_F(Cli, FatalMessagesGoToStandardErrorNamingTheFile) {
  const std::string name = data_file("short.txt", "3 0.75\n1.0 40 22\n");
  const ProgramResult result = run({kGood, name});
  EXPECT_EQ(result.exit_status, 1);
  // Written out in full, where expect_refused derives the text from the standard output; a fault
  // common to both streams would show here.
  EXPECT_EQ(result.errors, "tarnwick: Level 2 of data file \"short.txt\" is missing or "
                           "malformed: expected a stimulus level, a number of trials and a "
                           "number of positive responses!\n");
  const ProgramResult only_count = run({data_file("count_only.txt", "4\n"), kSecond});
  // This message says nothing about the file, so its name stands between the program's name and
  // the text.
  EXPECT_EQ(only_count.errors,
            "tarnwick: count_only.txt: Number of levels or criterion performance not given!\n");
}

// A report that cannot be written is no success.
TEST_F(Cli, ReportThatCannotBeWrittenEndsWithStatus3) {
  // /dev/full is a Linux device on which each write fails for lack of space, so other systems skip
  // the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The shell does the redirection, since the report has to go to the device and not into a pipe.
  // The blank between 10 and > matters: "10>" would redirect descriptor 10 and drop the count.
  const std::string command = std::string(TARNWICK_PROGRAM) + " " + kGood + " " + kSecond +
                              " 10 >/dev/full 2>" + path("errors.txt");
  // The change of directory makes the plot files of this run land with the test's other files.
  const int status = std::system(("cd " + dir_ + " && " + command).c_str());
  // system() returns a wait status and not the exit code, so WEXITSTATUS has a meaning only once
  // WIFEXITED has been confirmed.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(read_file(path("errors.txt")),
            "tarnwick: could not write the report to standard output: No space left on device\n");
}

}  // namespace
