// The words of the cautions and of the messages that end a run.
#include "driver/messages.h"

#include "driver/text.h"

// Turns the codes for cautions, failed fits and abandoned bootstraps into the wording that the
// user reads. no_fit_text gives a clause without capital or final mark, which no_fit_message sets
// into a full sentence with the fit's name and the data set's number. The functions only build
// text; printing and ending the run are left to the caller.
const char* caution_text(Caution caution) {
  switch (caution) {
    case Caution::degenerate:
      return CAUTION_DEGENERATE;
    case Caution::fit_inadequate:
      return CAUTION_INADEQUATE;
  }
  // Reached only by a value outside the enumerators handled above.
  return "";
}

std::string no_fit_text(const NoFit& n) {
  switch (n.cause) {
    case NoFitCause::all_at_chance:
      return "every level is at or below the guess rate, so the likelihood has no finite "
             "maximum";
    case NoFitCause::all_at_top:
      return "every level has all its responses positive (above 1 - the lapse rate), so the "
             "likelihood has no finite maximum";
    case NoFitCause::separation:
      return "the levels at the guess rate and those with all responses positive are "
             "separated, so the best fit is a step with no finite slope";
    case NoFitCause::no_trend:
      return "the data show no trend in the level (the same proportion at every level, or a "
             "single distinct level), so there is no threshold";
    // The one cause that reads the numbers in n. With guess 0.5, top 0.98 and criterion 0.5 the
    // criterion is refused, since equality with a bound counts as outside.
    case NoFitCause::criterion_outside:
      return format_text("the criterion %.4g is not strictly between the guess rate %.4g and "
                         "1 - the lapse rate, %.4g, so the function never reaches it",
                         n.criterion, n.guess, n.top);
    case NoFitCause::not_converged:
      return "the iteration did not converge";
    // Leaves the switch for the general sentence at the end.
    case NoFitCause::invalid:
      break;
  }
  return "the data cannot be fitted";
}

// The temporary string behind c_str() lives until the full expression ends, long enough for
// format_text to read it.
std::string no_fit_message(const char* fit_words, int set_number, const NoFit& no_fit) {
  return format_text("\nNo %s of data set %d: %s!\n", fit_words, set_number,
                     no_fit_text(no_fit).c_str());
}

std::string not_simulable_message(int set_number) {
  return format_text(
      "\nNo bootstrap: data set %d has no fitted psychometric function to simulate from!\n",
      set_number);
}

std::string abandoned_message(const Comparison& c) {
  // Each text reports its own count: replications when the refits gave no finite estimate,
  // rejected otherwise. Any status but no_estimate gets the second text, so this is meant for a
  // comparison already known to be abandoned.
  if (c.status == Comparison::Status::no_estimate)
    return format_text(
        "\nBootstrap abandoned: none of the %d replicates had a finite estimate in both "
        "refits!\n"
        "No standard deviations or confidence intervals can be given for these data.\n",
        c.replications);
  return format_text(
      "\nBootstrap abandoned: the refits of the simulated data kept failing (%d replicates "
      "rejected)!\n"
      "No standard deviations or confidence intervals can be given for these data.\n",
      c.rejected);
}
