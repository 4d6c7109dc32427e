// The strict reader at the boundaries of its words, through the program:
// which words are stimulus levels (and with what value), which are numbers
// that are not finite, which are typos, which are no numbers at all; and the
// longest header line that is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "program_test.h"

namespace {

class ReaderTokens : public ProgramTest {
 protected:
  // Runs data.txt (text) against the shipped second data set.
  ProgramResult run_data(const std::string& text) {
    write_file(path("data.txt"), text);
    return run({"data.txt", fixture("cli/second.txt"), "10"}, 30);
  }
};

const std::string kLevel1 = "    1.0000  40  22\n";

// The word is the stimulus level of level 2, after a good level 1.
TEST_F(ReaderTokens, EachWordIsAValueANonFiniteNumberATypoOrNoNumber) {
  enum Kind { value, not_finite, typo, no_number };
  struct Case {
    std::string word;
    Kind kind;
    std::string echo;  // of level 2, for a value
  };
  const Case cases[] = {
      {".5", value, "    0.5000  40  27\n"},
      {"-.5e-1", value, "   -0.0500  40  27\n"},
      {"1.e1", value, "   10.0000  40  27\n"},
      {"+2.5E+0", value, "    2.5000  40  27\n"},
      {"3.", value, "    3.0000  40  27\n"},
      {"1e-50", value, "    0.0000  40  27\n"},
      // An exponent needs its digits: without them, a typo.
      {"1e", typo, ""},
      {"1e+", typo, ""},
      {"2E-", typo, ""},
      {"2.5e-x", typo, ""},
      {".", no_number, ""},
      {"-", no_number, ""},
      {".e1", no_number, ""},
      {"infin", no_number, ""},
      // Infinities and NaN in any case, and numbers beyond the range.
      {"inf", not_finite, ""},
      {"INF", not_finite, ""},
      {"-Inf", not_finite, ""},
      {"+INFINITY", not_finite, ""},
      {"NaN", not_finite, ""},
      {"NAN", not_finite, ""},
      {"-1e39", not_finite, ""},
      // A number followed by more than white space.
      {"1e5x", typo, ""},
      {"0x10", typo, ""},
      {"1d3", typo, ""},
      {"nanx", typo, ""},
      {"INFx", typo, ""},
  };
  const std::string file = "\"data.txt\"";
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.word + "]");
    const ProgramResult r = run_data("2 0.75\n1.0 40 22\n" + c.word + " 40 27\n");
    const std::string echo = "\nInput data:\n  number of levels: 2, criterion level of "
                             "performance: 0.75\n" + kLevel1;
    ASSERT_NE(r.output.find(echo), std::string::npos) << r.output;
    const std::string after = r.output.substr(r.output.find(echo) + echo.size());
    std::string message;
    switch (c.kind) {
      case value:
        EXPECT_EQ(after.rfind(c.echo, 0), 0u) << after;
        continue;
      case not_finite:
        message = "Stimulus level of level 2 of data file " + file + " is not a finite number!\n";
        break;
      case typo:
        message = "Level 2 of data file " + file + " is malformed: \"" + c.word +
                  "\" is not a stimulus level!\n";
        break;
      case no_number:
        message = "Level 2 of data file " + file + " is missing or malformed: expected a "
                  "stimulus level, a number of trials and a number of positive responses!\n";
        break;
    }
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(after, "\n" + message);
    EXPECT_EQ(r.errors, "tarnwick: " + message);
  }
}

// The criterion of the header is read by the same rules.
TEST_F(ReaderTokens, CriterionWithAnExponentWithoutDigitsIsATypo) {
  const ProgramResult r = run_data("4 0.75e\n1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.errors, "tarnwick: Header line of data file \"data.txt\" is malformed: \"0.75e\" is "
                      "not a criterion proportion!\n");
}

// The header is the first line of at most 65536 characters, its line end
// included.
TEST_F(ReaderTokens, HeaderLineOf65536CharactersIsTheLongestRead) {
  const std::string levels = "1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n";
  struct Case {
    const char* what;
    std::size_t length;  // of the first line, its line end included
    std::string line_end;
    bool read;
  };
  const Case cases[] = {
      {"65536 with the line end", 65536, "\n", true},
      {"65536 with a Windows line end", 65536, "\r\n", true},
      {"65537 with the line end", 65537, "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string header = "4 0.75 ";
    header += std::string(c.length - header.size() - c.line_end.size(), 'x') + c.line_end;
    ASSERT_EQ(header.size(), c.length);
    const ProgramResult r = run_data(header + levels);
    if (c.read) {
      EXPECT_EQ(r.exit_status, 0) << r.errors;
      EXPECT_NE(r.output.find("\nInput data:\n  number of levels: 4, criterion level of "
                              "performance: 0.75\n" + kLevel1),
                std::string::npos);
    } else {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.errors, "tarnwick: The first line of data file \"data.txt\" is longer than "
                          "65536 characters: it is not a header of the number of levels and "
                          "the criterion!\n");
    }
  }
}
// The guides state the limit that the program keeps (none says that the
// header's comment may be of any length): each names 65536 characters.
TEST_F(ReaderTokens, TheGuidesGiveTheHeaderLineTheProgramsLimit) {
  for (const char* guide : {"README.md", "readme.txt", "doc/tarnwick.1"}) {
    SCOPED_TRACE(guide);
    const std::string text = read_file(std::string(TARNWICK_SOURCE) + "/" + guide);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("65536 characters"), std::string::npos);
  }
}
}  // namespace
