// The values of the options at and across each boundary, through the
// program: a value just inside is taken (and shows in the report's method
// block or in the results document), a value just outside is refused with a
// message naming the option whose value it is, a repeated option takes its
// last value, and a refusal among several options names the right one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

const std::string kDataA = example("2afc_observer_a.txt");
const std::string kDataB = example("2afc_observer_b.txt");

std::string joined(const std::vector<std::string>& options) {
  std::string text;
  for (const std::string& o : options) text += "[" + o + "] ";
  return text;
}

class OptionValues : public ProgramTest {
 protected:
  ProgramResult run(std::vector<std::string> arguments) {
    for (const std::string& a : {kDataA, kDataB, std::string("20")}) arguments.push_back(a);
    return ProgramTest::run(arguments, 60);
  }
};

// Refused before any data file is read: status 1, the message in the report
// and, prefixed, on standard error.
TEST_F(OptionValues, ValuesAcrossEachBoundaryAreRefusedNamingTheirOption) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string guess = "is not a guess rate from 0 up to (not including) 1, or fit!";
  const std::string lapse_range =
      "is not the bounds LO,HI of a fitted lapse rate, 0 <= LO < HI < 1 (e.g. 0,0.1)!";
  const std::string beta =
      "is not the shapes A,B of a Beta(A, B) prior, each from 1 to 10000 (e.g. 1,10 for the "
      "default, 1,1 for a flat one)!";
  const std::string lapse = "is not a lapse rate from 0 up to (not including) 1, or fit!";
  const std::string threads = "is not a whole number of threads from 1 to 1024!";
  const Case cases[] = {
      // Real numbers are decimals: no hexadecimal, no infinity, no white
      // space around them.
      {{"--method", "ml", "--guess", "0x0.8p0"}, "Option --guess: \"0x0.8p0\" " + guess},
      {{"--method", "ml", "--lapse", "0x1p-6"}, "Option --lapse: \"0x1p-6\" " + lapse},
      {{"--method", "ml", "--guess", "inf"}, "Option --guess: \"inf\" " + guess},
      {{"--method", "ml", "--guess", " 0.5"}, "Option --guess: \" 0.5\" " + guess},
      {{"--method", "ml", "--guess", "0.5 "}, "Option --guess: \"0.5 \" " + guess},
      {{"--method", "ml", "--guess", ""}, "Option --guess: \"\" " + guess},
      {{"--method", "ml", "--guess", "1"}, "Option --guess: \"1\" " + guess},
      {{"--method", "ml", "--lapse", "1"}, "Option --lapse: \"1\" " + lapse},
      {{"--method", "ml", "--afc", "1"},
       "Option --afc: \"1\" is not a whole number of alternatives from 2 to 2147483647!"},
      {{"--threads", "1025"}, "Option --threads: \"1025\" " + threads},
      {{"--threads", "0"}, "Option --threads: \"0\" " + threads},
      {{"--seed", "-1"}, "Option --seed: \"-1\" is not a whole number from 0 to 2147483647!"},
      // Together: the sum of guess and lapse rate stays below 1.
      {{"--method", "ml", "--guess", "0.5", "--lapse", "0.5"},
       "The lapse rate 0.5 leaves no room above the guess rate 0.5: their sum must be below 1!"},
      {{"--method", "ml", "--guess", "0.94", "--lapse", "fit"},
       "A lapse rate fitted up to 0.06 leaves no room above the guess rate 0.94: give a smaller "
       "upper bound with --fitted-lapse LO,HI!"},
      // The lapse rate's bounds: two rates, the first below the second, the
      // second below 1 and leaving room above the guess rate.
      {{"--method", "ml", "--fitted-lapse", "0.1,0.05"}, "Option --fitted-lapse: \"0.1,0.05\" " + lapse_range},
      {{"--method", "ml", "--fitted-lapse", "-0.01,0.05"},
       "Option --fitted-lapse: \"-0.01,0.05\" " + lapse_range},
      {{"--method", "ml", "--fitted-lapse", "0,1"}, "Option --fitted-lapse: \"0,1\" " + lapse_range},
      {{"--method", "ml", "--fitted-lapse", "0.1"}, "Option --fitted-lapse: \"0.1\" " + lapse_range},
      {{"--method", "ml", "--fitted-lapse", "0,0.1,0.2"},
       "Option --fitted-lapse: \"0,0.1,0.2\" " + lapse_range},
      {{"--method", "ml", "--afc", "2", "--fitted-lapse", "0,0.5"},
       "A lapse rate fitted up to 0.5 leaves no room above the guess rate 0.5: give a smaller "
       "upper bound with --fitted-lapse LO,HI!"},
      {{"--method", "ml", "--lapse", "0.02", "--fitted-lapse", "0,0.1"},
       "Options --fitted-lapse and --lapse L both set the lapse rate: give --fitted-lapse LO,HI "
       "(with or without --lapse fit) for a fitted one, or --lapse L alone for a fixed one!"},
      {{"--method", "bayes", "--fitted-lapse", "0,0.1"},
       "Option \"--fitted-lapse\" belongs to the maximum-likelihood method: give --method ml "
       "with it!"},
      // A fitted guess rate and equal asymptotes: room for both rates, no
      // rate given beside the common one, no bias reduction.
      {{"--method", "ml", "--guess", "fit", "--lapse", "0.5"},
       "A guess rate fitted up to 0.5 leaves no room below the lapse rate: give a lapse rate (or "
       "an upper bound with --fitted-lapse) below 0.5!"},
      {{"--method", "ml", "--guess", "fit", "--bias-reduction"},
       "The bias-reduced estimates take fixed rates: give --guess G and --lapse L (or none) "
       "with --bias-reduction!"},
      {{"--method", "ml", "--equal-asymptotes", "--afc", "2"},
       "The equal-asymptote model fits one rate for both asymptotes: leave out --guess, --afc "
       "and --lapse L with --equal-asymptotes (--fitted-lapse LO,HI bounds the rate)!"},
      {{"--method", "ml", "--equal-asymptotes", "--fitted-lapse", "0,0.5"},
       "Equal asymptotes up to 0.5 leave no room between them: give an upper bound below 0.5 "
       "with --fitted-lapse!"},
      {{"--equal-asymptotes", "--seed", "4"},
       "Option \"--equal-asymptotes\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      {{"--method", "classic", "--falling"},
       "Option \"--falling\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      {{"--method", "ml", "--falling=yes"}, "Option \"--falling=yes\" takes no value!"},
      // The Bayesian model's fixed values and priors.
      {{"--method", "ml", "--width", "1"},
       "Option \"--width\" belongs to the Bayesian method: give --method bayes with it!"},
      {{"--method", "bayes", "--width", "0"},
       "Option --width: \"0\" is not a width above 0 (the distance between the levels where "
       "the sigmoid is 0.05 and 0.95; on the logarithms of the levels for the Weibull)!"},
      {{"--method", "bayes", "--eta", "0.995"},
       "Option --eta: \"0.995\" is not a dispersion eta from 0 (binomial) to 0.99!"},
      {{"--method", "bayes", "--eta", "-0.1"},
       "Option --eta: \"-0.1\" is not a dispersion eta from 0 (binomial) to 0.99!"},
      {{"--method", "bayes", "--beta-lapse", "0.5,10"}, "Option --beta-lapse: \"0.5,10\" " + beta},
      {{"--method", "bayes", "--beta-guess", "2"}, "Option --beta-guess: \"2\" " + beta},
      {{"--method", "bayes", "--beta-eta", "1,20000"}, "Option --beta-eta: \"1,20000\" " + beta},
      {{"--method", "ml", "--beta-lapse", "1,5"},
       "Option \"--beta-lapse\" belongs to the Bayesian method: give --method bayes with it!"},
      // Among several options, the one at fault: the first bad value, and
      // the first of the model options given without --method ml, by its
      // full name when abbreviated.
      {{"--method", "ml", "--guess", "0.5", "--lapse", "2"}, "Option --lapse: \"2\" " + lapse},
      {{"--method", "ml", "--guess", "2", "--lapse", "2"}, "Option --guess: \"2\" " + guess},
      {{"--seed", "3", "--threads", "0", "--seed", "-1"},
       "Option --threads: \"0\" " + threads},
      {{"--sigmoid", "logit", "--guess", "0.5"},
       "Option \"--sigmoid\" belongs to the methods ml and bayes: give --method ml or --method bayes with it!"},
      {{"--lapse", "fit", "--seed", "4", "--afc", "2"},
       "Option \"--lapse\" belongs to the methods ml and bayes: give --method ml or --method bayes with it!"},
      {{"--gu", "0.5", "--sigmoid", "logit"},
       "Option \"--guess\" belongs to the methods ml and bayes: give --method ml or --method bayes with it!"},
      // --bias-reduction is the ML method's alone, with a fixed lapse rate;
      // --overdispersion is both model methods'.
      {{"--bias-reduction", "--seed", "4"},
       "Option \"--bias-reduction\" belongs to the maximum-likelihood method: give --method ml "
       "with it!"},
      {{"--method", "bayes", "--bias-reduction"},
       "Option \"--bias-reduction\" belongs to the maximum-likelihood method: give --method ml "
       "with it!"},
      {{"--method", "ml", "--bias-reduction", "--lapse", "fit"},
       "The bias-reduced estimates take a fixed lapse rate: give --lapse L (or none, for 0) "
       "with --bias-reduction, or --method bayes for a free lapse rate!"},
      {{"--method", "ml", "--bias-reduction=on"}, "Option \"--bias-reduction=on\" takes no value!"},
      {{"--method", "ml", "--overdispersion", "yes"},
       "Option --overdispersion: \"yes\" is not on or off!"},
      {{"--overdispersion", "on", "--seed", "4"},
       "Option \"--overdispersion\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      // Levels of intervals: each strictly between 0 and 1, each once, at
      // least one; a percentage is named as the level it may mean.
      {{"--method", "ml", "--ci", "0"},
       "Option --ci: \"0\" in \"0\" is not a level strictly between 0 and 1; give levels "
       "such as --ci 0.68,0.95,0.99!"},
      {{"--method", "ml", "--ci", "0.68,1"},
       "Option --ci: \"1\" in \"0.68,1\" is not a level strictly between 0 and 1; give levels "
       "such as --ci 0.68,0.95,0.99!"},
      {{"--method", "bayes", "--ci", "95"},
       "Option --ci: \"95\" in \"95\" is not a level strictly between 0 and 1 (did you mean "
       "0.95?); give levels such as --ci 0.68,0.95,0.99!"},
      {{"--method", "ml", "--ci", "0.68,,0.9"},
       "Option --ci: \"\" in \"0.68,,0.9\" is not a level strictly between 0 and 1; give "
       "levels such as --ci 0.68,0.95,0.99!"},
      {{"--method", "ml", "--ci", "0.9,"},
       "Option --ci: \"\" in \"0.9,\" is not a level strictly between 0 and 1; give levels "
       "such as --ci 0.68,0.95,0.99!"},
      {{"--method", "ml", "--ci", ""},
       "Option --ci needs at least one level: give levels such as --ci 0.68,0.95,0.99!"},
      {{"--method", "ml", "--ci", "0.9,0.90"},
       "Option --ci: the level 0.9 is given twice in \"0.9,0.90\": give each level once!"},
      {{"--method", "ml", "--ci", "0.9", "--ci", "0.8"},
       "Option --ci is given twice: give it once, with every level!"},
      {{"--ci", "0.9"},
       "Option \"--ci\" belongs to the methods ml and bayes: give --method ml or --method bayes "
       "with it!"},
      // Kinds of intervals: each method's own.
      {{"--method", "ml", "--interval", "hdi"},
       "Option --interval hdi belongs to the Bayesian method: give --interval percentile or bca "
       "with --method ml, or --method bayes!"},
      {{"--method", "bayes", "--interval", "bca"},
       "Option --interval bca belongs to the maximum-likelihood bootstrap: give --interval "
       "central or hdi with --method bayes, or --method ml!"},
      {{"--method", "ml", "--interval", "BCa"},
       "Option --interval: \"BCa\" is not a kind of interval: percentile or bca (ml), central "
       "or hdi (bayes)!"},
      {{"--method", "ml", "--interval", "bca", "--interval", "percentile"},
       "Option --interval is given twice (\"bca\" and \"percentile\"): give it once!"},
      {{"--interval", "percentile"},
       "Option \"--interval\" belongs to the methods ml and bayes: give --method ml or --method "
       "bayes with it!"},
      // --shared and --test-equal are the ML and Bayesian methods'; their
      // lists, and the models they cannot go with.
      {{"--shared", "width", "--seed", "4"},
       "Option \"--shared\" belongs to the methods ml and bayes: give --method ml or --method "
       "bayes with it!"},
      {{"--method", "bayes", "--shared", "lapse", "--lapse", "0.01"},
       "--shared lapse shares a free lapse rate, and a fixed one is every condition's already: "
       "give --shared lapse without --lapse!"},
      {{"--method", "bayes", "--afc", "2", "--shared", "width,guess"},
       "--shared guess shares a free guess rate, and a fixed one (--guess or --afc) is every "
       "condition's already: give --shared guess without them!"},
      {{"--method", "bayes", "--shared", "width", "--test-equal", "widths"},
       "--shared width makes the widths equal, which --test-equal widths would test: give one "
       "of them!"},
      {{"--method", "bayes", "--shared", "lapse", "--test-equal", "thresholds"},
       "The Bayesian method's Bayes factors compare conditions whose parameters are each their "
       "own: give --shared and --test-equal in separate runs with --method bayes!"},
      {{"--method", "bayes", "--test-equal", "thresholds", "--falling"},
       "The Bayesian method's joint models (--shared, --test-equal) take rising functions with "
       "their own rates and a free width: give them without --falling, --equal-asymptotes and "
       "--width!"},
      {{"--test-equal", "thresholds"},
       "Option \"--test-equal\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      {{"--method", "ml", "--shared", "slope"},
       "Option --shared: \"slope\" is not a list of parameters from width, lapse and guess, "
       "such as width,lapse!"},
      {{"--method", "ml", "--shared", "width,"},
       "Option --shared: \"width,\" is not a list of parameters from width, lapse and guess, "
       "such as width,lapse!"},
      {{"--method", "ml", "--shared", ""},
       "Option --shared: \"\" is not a list of parameters from width, lapse and guess, such "
       "as width,lapse!"},
      {{"--method", "ml", "--test-equal", "threshold"},
       "Option --test-equal: \"threshold\" is not thresholds, widths or thresholds,widths!"},
      {{"--method", "ml", "--shared", "lapse"},
       "--shared lapse shares a fitted lapse rate, and a fixed one is every condition's "
       "already: give --lapse fit with it!"},
      {{"--method", "ml", "--shared", "width,guess"},
       "The maximum-likelihood method fixes the guess rate (--guess G, or 0), which every "
       "condition then shares: give --shared width or lapse, or --method bayes for a free "
       "guess rate!"},
      {{"--method", "ml", "--shared", "width", "--test-equal", "thresholds,widths"},
       "--shared width makes the widths equal, which --test-equal widths would test: give one "
       "of them!"},
      {{"--method", "ml", "--test-equal", "thresholds", "--guess", "fit"},
       "The joint model of --shared and --test-equal takes a fixed guess rate and a lapse rate "
       "fixed or fitted within [0, 0.06]: give them without --guess fit, --equal-asymptotes "
       "and --fitted-lapse!"},
      {{"--method", "ml", "--shared", "width", "--equal-asymptotes"},
       "The joint model of --shared and --test-equal takes a fixed guess rate and a lapse rate "
       "fixed or fitted within [0, 0.06]: give them without --guess fit, --equal-asymptotes "
       "and --fitted-lapse!"},
      {{"--method", "ml", "--shared", "lapse", "--fitted-lapse", "0,0.1"},
       "The joint model of --shared and --test-equal takes a fixed guess rate and a lapse rate "
       "fixed or fitted within [0, 0.06]: give them without --guess fit, --equal-asymptotes "
       "and --fitted-lapse!"},
      {{"--method", "ml", "--test-equal", "thresholds", "--bias-reduction"},
       "The joint model of --shared and --test-equal is fitted by maximum likelihood: give "
       "them without --bias-reduction!"},
      {{"--method", "ml", "--shared", "width", "--overdispersion", "on"},
       "The joint model of --shared and --test-equal simulates binomial counts: give them "
       "without --overdispersion on!"},
      // --rope is the Bayesian method's, a half-width above 0.
      {{"--method", "ml", "--rope", "0.1"},
       "Option \"--rope\" belongs to the Bayesian method: give --method bayes with it!"},
      {{"--method", "bayes", "--rope", "0"},
       "Option --rope: \"0\" is not a half-width above 0 of the region of practical "
       "equivalence!"},
      {{"--method", "bayes", "--rope", "-1"},
       "Option --rope: \"-1\" is not a half-width above 0 of the region of practical "
       "equivalence!"},
      // Several criteria and the slopes: ml and bayes, each criterion a
      // proportion, once, none empty, within the fixed rates.
      {{"--criterion", "0.6,0.8"},
       "Option \"--criterion P1,P2,...\" belongs to the methods ml and bayes: give --method ml "
       "or --method bayes with it!"},
      {{"--method", "classic", "--slope"},
       "Option \"--slope\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      {{"--method", "ml", "--criterion", "0.6,,0.8"},
       "Option --criterion: \"0.6,,0.8\" has an empty item; give criteria such as "
       "--criterion 0.5,0.75,0.9!"},
      {{"--method", "bayes", "--criterion", "0.6,"},
       "Option --criterion: \"0.6,\" has an empty item; give criteria such as "
       "--criterion 0.5,0.75,0.9!"},
      {{"--method", "ml", "--criterion", "0.6,0.8,0.60"},
       "Option --criterion: the criterion 0.6 is given twice in \"0.6,0.8,0.60\": give each "
       "criterion once!"},
      {{"--method", "ml", "--criterion", "0.6,80"},
       "Option --criterion: \"80\" is not a proportion strictly between 0 and 1 (did you mean "
       "0.8?)!"},
      {{"--method", "ml", "--afc", "2", "--criterion", "0.75,0.5"},
       "The criterion 0.5 of --criterion is not strictly between 0.5 (the guess rate) and 1 (1 - "
       "the lapse rate): the function never reaches it; give criteria between them!"},
      {{"--method", "ml", "--fitted-lapse", "0.05,0.1", "--criterion", "0.75,0.95"},
       "The criterion 0.95 of --criterion is not strictly between 0 (the guess rate) and 0.95 (1 "
       "- the fitted lapse rate's lower bound): the function never reaches it; give criteria "
       "between them!"},
      {{"--method", "bayes", "--lapse", "0.1", "--criterion", "0.75,0.9"},
       "The criterion 0.9 of --criterion is not strictly between 0 (the guess rate) and 0.9 (1 - "
       "the lapse rate): the function never reaches it; give criteria between them!"},
      {{"--method", "ml", "--slope=yes"}, "Option \"--slope=yes\" takes no value!"},
      // A later --method replaces an earlier one.
      {{"--method", "ml", "--method", "classic", "--afc", "2"},
       "Option \"--afc\" belongs to the methods ml and bayes: give --method ml or --method bayes with it!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.options));
    const ProgramResult r = run(c.options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find("\n" + c.message + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.errors, "tarnwick: " + c.message + "\n");
    EXPECT_EQ(r.output.find("Input data:"), std::string::npos) << "read the data anyway";
  }
}

// Taken: the run goes on to the data, and the method block of the report
// shows the model as set, the last of repeated options winning.
TEST_F(OptionValues, ValuesAtEachBoundaryAreTakenAndTheLastOfRepeatedOnesWins) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;  // of the report's method block
  };
  const std::string probit = "  sigmoid F:     probit (the standard normal distribution function)\n";
  const std::string fitted = "  lapse rate l:  fitted within [0, 0.06]\n";
  const Case cases[] = {
      {{"--method", "ml", "--guess", "0"}, {probit, "  guess rate g:  0\n"}},
      {{"--method", "ml", "--guess", "0.999"}, {"  guess rate g:  0.999\n"}},
      {{"--method", "ml", "--guess", ".25"}, {"  guess rate g:  0.25\n"}},
      {{"--method", "ml", "--guess", "2.5E-1"}, {"  guess rate g:  0.25\n"}},
      {{"--method=ml", "--guess=+0.5"}, {"  guess rate g:  0.5\n"}},
      {{"--method", "ml", "--afc", "2"}, {"  guess rate g:  0.5\n"}},
      {{"--method", "ml", "--lapse", "0.999"}, {"  lapse rate l:  0.999 (fixed)\n"}},
      {{"--method", "ml", "--guess", "0.5", "--lapse", "0.4999"},
       {"  guess rate g:  0.5\n", "  lapse rate l:  0.4999 (fixed)\n"}},
      {{"--method", "ml", "--guess", "0.93", "--lapse", "fit"}, {"  guess rate g:  0.93\n", fitted}},
      {{"--method", "ml", "--lapse", "fit", "--lapse", "0.02"}, {"  lapse rate l:  0.02 (fixed)\n"}},
      {{"--method", "ml", "--lapse", "0.02", "--lapse", "fit"}, {fitted}},
      {{"--method", "ml", "--afc", "4", "--afc", "2"}, {"  guess rate g:  0.5\n"}},
      {{"--method", "ml", "--sigmoid", "logit", "--sigmoid", "probit"}, {probit}},
      {{"--method", "classic", "--method", "ml", "--guess", "0.5"}, {"  guess rate g:  0.5\n"}},
      {{"--method", "ml", "--threads", "1"}, {probit}},
      {{"--method", "ml", "--threads", "1024"}, {probit}},
      // A count may have white space around it, as the replication count
      // may; a real number may not.
      {{"--method", "ml", "--afc", " 4 "}, {"  guess rate g:  0.25\n"}},
      {{"--method", "ml", "--threads", "2 "}, {probit}},
      // Several criteria, the first the run's; the slope alone at each
      // set's own.
      {{"--method", "ml", "--criterion", "0.6,0.9", "--slope"},
       {"  at criteria:   thresholds at 0.6, 0.9, each with its slope dP/dx\n"}},
      {{"--method", "ml", "--criterion", "0.001,0.999"},
       {"  at criteria:   thresholds at 0.001, 0.999\n"}},
      {{"--method", "ml", "--slope"}, {"  at criteria:   the slope dP/dx at the threshold\n"}},
      {{"--method", "ml", "--bias-reduction"},
       {"  estimates:     median bias-reduced (adjusted score)\n", "  lapse rate l:  0 (fixed)\n"}},
      {{"--method", "ml", "--afc", "2", "--lapse", "0.02", "--bias-reduction"},
       {"  lapse rate l:  0.02 (fixed)\n", "  estimates:     median bias-reduced (adjusted score)\n"}},
      {{"--method", "ml", "--overdispersion", "on"},
       {"  bootstrap:     overdispersed, by the lack of fit of all sets\n"}},
      {{"--method", "ml", "--overdispersion", "on", "--overdispersion", "off"}, {probit}},
      {{"--method", "ml", "--ci", "0.001,0.999"}, {"  intervals:     percentile\n"}},
      {{"--method", "ml", "--ci", ".5", "--interval", "percentile"},
       {"  intervals:     percentile\n"}},
      {{"--method", "ml", "--interval", "bca", "--ci", "0.2"},
       {"  intervals:     percentile and BCa (levels jackknifed)\n"}},
      // The lapse rate's bounds, a fitted guess rate, equal asymptotes and
      // a falling function, each in the method block.
      {{"--method", "ml", "--fitted-lapse", "0,0.999"}, {"  lapse rate l:  fitted within [0, 0.999]\n"}},
      {{"--method", "ml", "--fitted-lapse", "0.01,0.1", "--lapse", "fit"},
       {"  lapse rate l:  fitted within [0.01, 0.1]\n"}},
      {{"--method", "ml", "--guess", "fit"},
       {"  guess rate g:  fitted within [0, 0.5]\n", "  lapse rate l:  0 (fixed)\n"}},
      {{"--method", "ml", "--guess", "fit", "--guess", "0.5"}, {"  guess rate g:  0.5\n"}},
      {{"--method", "ml", "--equal-asymptotes", "--fitted-lapse", "0,0.49"},
       {"  guess rate g:  the lapse rate\n", "  lapse rate l:  fitted within [0, 0.49], = g\n"}},
      {{"--method", "ml", "--afc", "2", "--falling"},
       {"  direction:     falling (slope b < 0, from 1 - l down to g)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.options));
    const ProgramResult r = run(c.options);
    EXPECT_NE(r.output.find("\nMethod: maximum likelihood"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nInput data:\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Option"), std::string::npos) << r.output;
    for (const std::string& line : c.lines)
      EXPECT_NE(r.output.find("\n" + line), std::string::npos) << line << r.output;
  }
}

// --criterion with data files: the criterion of both in place of the
// files' own (the 2AFC examples' 0.75), with any method, the threshold the
// level where the document's fitted line reaches it; refused where the
// function never reaches it, and outside (0, 1).
TEST_F(OptionValues, CriterionReplacesEachDataFilesOwn) {
  for (const std::string method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> arguments{"--method", method, "--criterion", "0.9", "--json",
                                       path(method + ".json")};
    if (method != "classic") arguments.insert(arguments.end(), {"--afc", "2"});
    if (method == "bayes") arguments.insert(arguments.end(), {kDataA, kDataB});
    const ProgramResult r = method == "bayes" ? ProgramTest::run(arguments, 60) : run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_NE(r.output.find("\n  criterion from --criterion: 0.9, in place of the file's 0.75\n"),
              std::string::npos)
        << r.output;
    const Json d = Json::parse(read_file(path(method + ".json")));
    for (const Json& set : d.at("data_sets")) {
      EXPECT_FLOAT_EQ(set.at("criterion").get<float>(), 0.9f);
      EXPECT_FLOAT_EQ(set.at("criterion_read").get<float>(), 0.75f);
    }
    if (method != "ml") continue;
    EXPECT_NE(r.output.find("For a criterion performance level of 90%"), std::string::npos);
    // 0.5 + 0.5 Phi(a + b x) = c at the criterion c as read, 0.9 in double
    // precision (as the method reads it): Phi(z) = 2 c - 1, z by Newton's
    // steps from Phi^-1(0.8).
    const double p = 2.0 * 0.9 - 1.0;
    double z = 0.8416212335729143;
    for (int step = 0; step < 3; ++step)
      z += (p - 0.5 * std::erfc(-z / std::sqrt(2.0))) /
           (std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI));
    for (const Json& set : d.at("data_sets")) {
      const Json& fit = set.at("fit");
      EXPECT_NEAR(fit.at("threshold").get<double>(),
                  (z - fit.at("intercept").get<double>()) / fit.at("slope").get<double>(), 1e-9);
    }
  }
  const ProgramResult below = run({"--method", "ml", "--afc", "2", "--criterion", "0.4"});
  EXPECT_EQ(below.exit_status, 1);
  EXPECT_NE(below.errors.find("the criterion 0.4 is not strictly between the guess rate 0.5"),
            std::string::npos)
      << below.errors;
  const ProgramResult outside = run({"--method", "ml", "--criterion", "1"});
  EXPECT_EQ(outside.exit_status, 1);
  EXPECT_EQ(outside.errors,
            "tarnwick: Option --criterion: \"1\" is not a proportion strictly between 0 and 1!\n");
}

// What the document records of the options: the seed at its bounds and
// repeated, the thread count at its bounds (which changes nothing), and a
// fixed lapse rate given after "fit", which the fit then uses.
TEST_F(OptionValues, DocumentRecordsTheSeedAndTheLapseRateThatWereUsed) {
  struct Case {
    std::vector<std::string> options;
    std::string method;
    long long seed;
  };
  const Case cases[] = {
      {{"--seed", "0"}, "classic", 0},
      {{"--seed", "2147483647"}, "classic", 2147483647},
      {{"--seed", "5", "--seed", "7"}, "classic", 7},
      {{"--threads", "1024", "--seed", "1"}, "classic", 1},
      {{"--method", "ml", "--seed", "0", "--threads", "1"}, "ml", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.push_back("--json");
    arguments.push_back("-");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Json d = Json::parse(r.output);
    EXPECT_EQ(d["method"]["name"], c.method);
    EXPECT_EQ(d["method"]["seed"].get<long long>(), c.seed);
  }
  // The seed moves the bootstrap: 0 is a seed of its own, not the default.
  const Json zero = Json::parse(run({"--seed", "0", "--json", "-"}).output);
  const Json plain = Json::parse(run({"--json", "-"}).output);
  EXPECT_NE(zero["bootstrap"]["replicates"], plain["bootstrap"]["replicates"]);

  const ProgramResult r =
      run({"--method", "ml", "--afc", "2", "--lapse", "fit", "--lapse", "0.02", "--json", "-"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  const Json d = Json::parse(r.output);
  EXPECT_EQ(d["method"]["lapse"], Json({{"fitted", false}, {"value", 0.02}}));
  for (const Json& set : d["data_sets"]) {
    EXPECT_EQ(set["fit"]["lapse"], 0.02);
    // Two parameters: the lapse rate was not fitted.
    EXPECT_EQ(set["fit"]["df"].get<std::size_t>() + 2, set["levels"].size());
  }
}
// The document records the model choices as used, in the schema's terms,
// and the sets' estimates follow them: a fitted guess rate in the fit
// object, equal rates, the falling function's negative gradients, a fixed
// width and eta, the priors' shapes.
TEST_F(OptionValues, DocumentRecordsTheModelChoicesAsUsed) {
  struct Case {
    std::vector<std::string> options;  // after --method
    Json method;                       // fields of the document's method object
  };
  const Json range = Json::array({0, 0.5});
  const Case cases[] = {
      {{"ml", "--fitted-lapse", "0.01,0.1", "20"},
       {{"lapse", {{"fitted", true}, {"range", {0.01, 0.1}}}}}},
      {{"ml", "--guess", "fit", "20"},
       {{"guess", {{"fitted", true}, {"range", range}}},
        {"lapse", {{"fitted", false}, {"value", 0}}}}},
      {{"ml", "--equal-asymptotes", "20"},
       {{"guess", {{"fitted", true}, {"equal_to", "lapse"}}},
        {"lapse", {{"fitted", true}, {"range", {0, 0.06}}}}}},
      {{"ml", "--afc", "2", "--falling", "20"}, {{"direction", "falling"}}},
      {{"bayes", "--afc", "2", "--width", "0.8", "--eta", "0.1", "--beta-lapse", "2,20"},
       {{"width", {{"fitted", false}, {"value", 0.8}}},
        {"eta", {{"fitted", false}, {"value", 0.1}}},
        {"overdispersion", false},
        {"lapse", {{"fitted", true}, {"prior", "Beta(2, 20) on [0, 0.5]"}}}}},
      {{"bayes", "--equal-asymptotes", "--beta-eta", "1,5"},
       {{"guess", {{"fitted", true}, {"equal_to", "lapse"}}}, {"eta_prior", "Beta(1, 5)"}}},
      {{"bayes", "--guess", "fit", "--beta-guess", "1,1", "--falling"},
       {{"guess", {{"fitted", true}, {"prior", "Beta(1, 1) on [0, 0.5]"}}},
        {"direction", "falling"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.options));
    std::vector<std::string> arguments{"--method"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end() - (c.options[0] == "ml"));
    arguments.insert(arguments.end(), {"--json", path("choices.json"), kDataA, kDataB});
    if (c.options[0] == "ml") arguments.push_back(c.options.back());
    const ProgramResult r = ProgramTest::run(arguments, 120);
    ASSERT_EQ(r.exit_status, 0) << r.errors << r.output;
    EXPECT_EQ(schema_objections(path("choices.json")), "");
    const Json d = Json::parse(read_file(path("choices.json")));
    for (const auto& [key, value] : c.method.items()) EXPECT_EQ(d["method"][key], value) << key;
    const bool falling = d["method"].contains("direction");
    for (const Json& set : d["data_sets"]) {
      const Json& fit = set["fit"];
      // The 2AFC examples rise: with --falling the ML fit says so in a
      // caution (below); the Bayesian fit of a falling function gives
      // negative gradients whatever the data.
      if (falling && c.options[0] == "bayes") {
        EXPECT_LT(fit["gradient"].get<double>(), 0);
      }
      if (d["method"]["guess"].contains("equal_to")) {
        EXPECT_EQ(fit["guess"], fit["lapse"]);
      }
      if (d["method"].contains("width")) {
        EXPECT_EQ(fit["width"], 0.8);
        EXPECT_EQ(fit["eta"], 0.1);
      }
    }
    if (falling && c.options[0] == "ml") {
      EXPECT_NE(r.errors.find("the fitted function rises with the level"), std::string::npos)
          << r.errors;
    }
    // The Bayesian method's function cannot rise under --falling: the rising
    // data are cautioned by their trend.
    if (falling && c.options[0] == "bayes") {
      EXPECT_NE(r.errors.find("the proportions rise with the level (trend z = "),
                std::string::npos)
          << r.errors;
    }
  }
}
}  // namespace
