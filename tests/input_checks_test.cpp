// Input that the program refuses, seen from outside: option values beyond
// their range are refused, not clamped; an unusable option is an error
// wherever --help stands; -0 is read as 0; a NUL or control character in a
// number is shown, not cut off; the message of a maximum-likelihood fit
// with a step for its best fit is true of every such data set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "program_test.h"

namespace {

const std::string kGood = fixture("cli/good.txt");
const std::string kSecond = fixture("cli/second.txt");

struct Refusal {
  std::vector<std::string> arguments;
  std::string errors;
};

class InputChecks : public ProgramTest {
 protected:
  ProgramResult run(const std::vector<std::string>& arguments) {
    return ProgramTest::run(arguments, 30);
  }
  // Each run ends with status 1 and exactly the message on standard error.
  void expect_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
      SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
      const ProgramResult r = run(c.arguments);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.errors, c.errors);
    }
  }
};

TEST_F(InputChecks, RefusesIntegersBeyondTheirRangeNamingIt) {
  const std::string seed = "is not a whole number from 0 to 2147483647!\n";
  const std::string afc = "is not a whole number of alternatives from 2 to 2147483647!\n";
  const std::string threads = "is not a whole number of threads from 1 to 1024!\n";
  expect_refusals(
      {
          {{"--seed", "2147483648", kGood, kSecond}, "tarnwick: Option --seed: \"2147483648\" " + seed},
          {{"--seed", "99999999999999999999", kGood, kSecond},
           "tarnwick: Option --seed: \"99999999999999999999\" " + seed},
          {{"--seed", "-1", kGood, kSecond}, "tarnwick: Option --seed: \"-1\" " + seed},
          {{"--threads", "4294967297", kGood, kSecond},
           "tarnwick: Option --threads: \"4294967297\" " + threads},
          {{"--method", "ml", "--afc", "99999999999999999999", kGood, kSecond},
           "tarnwick: Option --afc: \"99999999999999999999\" " + afc},
          {{"--method", "ml", "--afc", "2147483648", kGood, kSecond},
           "tarnwick: Option --afc: \"2147483648\" " + afc},
      });
  // The ends of the ranges are taken.
  const ProgramResult top = run({"--seed", "2147483647", "--json", "-", kGood, kSecond, "10"});
  EXPECT_EQ(top.exit_status, 0) << top.errors;
  EXPECT_NE(top.output.find("\"seed\": 2147483647}"), std::string::npos);
  const ProgramResult many = run({"--method", "ml", "--afc", "2147483647", kGood, kSecond, "10"});
  EXPECT_EQ(many.exit_status, 0) << many.errors;
}

// An option that cannot be used is an error before or after --help or
// --version, and the message names it.
TEST_F(InputChecks, AnUnusableOptionIsAnErrorWithHelpOrVersionToo) {
  const std::string unknown =
      "tarnwick: Unknown option \"--bogus\"!  tarnwick --help lists the options.\n";
  expect_refusals({
                      {{"-h", "--bogus"}, unknown},
                      {{"--bogus", "-h"}, unknown},
                      {{"--version", "--bogus"}, unknown},
                      {{"--help", "--seed", "x"},
                       "tarnwick: Option --seed: \"x\" is not a whole number from 0 to "
                       "2147483647!\n"},
                      {{"--help", "--json"}, "tarnwick: Option \"--json\" needs a value!\n"},
                  });
  EXPECT_EQ(run({"--help", kGood}).exit_status, 0);
}

TEST_F(InputChecks, MinusZeroRatesAreZero) {
  const ProgramResult r = run({"--method", "ml", "--guess", "-0", "--lapse", "-0.0", "--json",
                               "-", kGood, kSecond, "10"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_NE(r.output.find("\"guess\": 0,"), std::string::npos);
  EXPECT_NE(r.output.find("\"lapse\": {\"fitted\": false, \"value\": 0}"), std::string::npos);
  EXPECT_EQ(r.output.find("-0,"), std::string::npos);
  EXPECT_EQ(r.output.find("-0}"), std::string::npos);
}

// A NUL or other control character inside a number: the message shows the
// whole word with the character as an escape, in the header as in a level.
TEST_F(InputChecks, ShowsAControlCharacterInsideANumber) {
  auto text = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  write_file(path("header.txt"), text("4\0005 0.75\n1.0 40 22\n"));
  write_file(path("trials.txt"), text("4 0.75\n1.0 4\0000 22\n"));
  write_file(path("tab.txt"), "4 0.75\n1.0 40\x01 22\n");
  expect_refusals(
      {
          {{"header.txt", kSecond},
           "tarnwick: Header line of data file \"header.txt\" is malformed: \"4\\x005\" is not "
           "a whole number of levels!\n"},
          {{"trials.txt", kSecond},
           "tarnwick: Level 1 of data file \"trials.txt\" is malformed: \"4\\x000\" is not a "
           "whole number of trials!\n"},
          {{"tab.txt", kSecond},
           "tarnwick: Level 1 of data file \"tab.txt\" is malformed: \"40\\x01\" is not a "
           "whole number of trials!\n"},
      });
  // A NUL in the header's comment, after its two values, is no fault.
  write_file(path("comment.txt"),
             text("4 0.75 note\000here\n1.0 40 22\n2.0 40 27\n3.0 40 33\n4.0 40 38\n"));
  EXPECT_EQ(run({"comment.txt", kSecond, "10"}).exit_status, 0);
}

// Data whose best fit is a step: with levels at chance and at the top on
// either side, with no level at the top, and with a graded level at the
// step; the message holds for each.
TEST_F(InputChecks, StepMessageIsTrueOfEveryStep) {
  const std::string message =
      "tarnwick: data.txt: No maximum-likelihood fit of data set 1: the levels are separated "
      "by a step, those on one side at or below the guess rate and those on the other at or "
      "above 1 - the lapse rate (all responses positive, with no lapse); one side may be "
      "empty, and only levels at the step itself lie in between, so the best fit is a step "
      "with no finite slope (--bias-reduction gives finite estimates, and so does --method "
      "bayes)!\n";
  // The criterion of the second file, so that no caution on different
  // criteria comes before the message.
  for (const char* data : {"4 0.75\n1 20 0\n2 20 0\n3 20 20\n4 20 20\n",
                           "4 0.75\n1 20 0\n2 20 0\n3 20 0\n4 20 15\n",
                           "5 0.75\n1 40 0\n2 40 0\n3 40 29\n4 40 40\n5 40 40\n"}) {
    SCOPED_TRACE(data);
    write_file(path("data.txt"), data);
    const ProgramResult r = run({"--method", "ml", "data.txt", kSecond, "10"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors, message);
  }
}

}  // namespace
