// The words of the cautions and of the messages that end a run.
#include "messages/messages.h"

#include "messages/text.h"

namespace tarnwick {

// Turns the enumerators, numbers and names of a run into English sentences, as functions of their
// arguments alone: nothing is printed or stored here, and no order of calls matters. The functions
// ending in _text give a clause without a line end, to be set into a larger sentence, whereas
// those ending in _message give a whole paragraph with a leading blank line and a final line end,
// the shape that Fatal::text holds. no_fit_message shows the link, wrapping the clause of
// no_fit_text. The switches have no default label, so a compiler can warn of an enumerator without
// words, and a return after each switch covers what falls through.
const char* caution_text(Caution caution) {
  switch (caution) {
    case Caution::degenerate:
      return CAUTION_DEGENERATE;
    case Caution::fit_inadequate:
      return CAUTION_INADEQUATE;
  }
  return "";
}

// The result starts in lower case and has no final stop, because no_fit_message sets it after
// "data set N: " and adds the closing mark itself. The field top holds 1 - the lapse rate, not the
// lapse rate: a lapse rate of 0.02 arrives as 0.98.
std::string no_fit_text(const NoFit& n) {
  switch (n.cause) {
    case NoFitCause::all_at_chance:
      return "every level is at or below the guess rate, so the likelihood has no finite "
             "maximum";
    case NoFitCause::all_at_top:
      return "every level has all its responses positive (above 1 - the lapse rate), so the "
             "likelihood has no finite maximum";
    // The braces give the local strings their own scope; without them the later case labels would
    // jump past their initialisation, which C++ does not allow.
    case NoFitCause::separation: {
      // What "1 - the lapse rate" is here: all responses positive with no
      // lapse; with a lapse rate, fixed or as far as its fit went, the value.
      const std::string top =
          n.lapse_fitted && !(n.top == n.top)
              ? std::string("1 - the fitted lapse rate")
          : n.lapse_fitted ? format_text("1 - the fitted lapse rate, %.4g%s", n.top,
                                         n.top == 1 ? ": all responses positive" : "")
          : n.top == 1   ? std::string("1 - the lapse rate (all responses positive, with no lapse)")
                         : format_text("1 - the lapse rate, %.4g", n.top);
      // What gives finite estimates: the bias-reduced ones take a fixed
      // lapse rate.
      const char* finite = n.lapse_fitted
                               ? "--bias-reduction with a fixed lapse rate gives finite estimates"
                               : "--bias-reduction gives finite estimates";
      // The words go by top and lapse_fitted. A top that differs from itself is NaN, so a fitted
      // lapse rate without a value is named without a number; a fixed rate with top 0.98 gives "1
      // - the lapse rate, 0.98", and with top exactly 1 it is spelled out as no lapse. The NaN
      // test has to come first, or "%.4g" would print "nan".
      return "the levels are separated by a step, those on one side at or below the guess "
             "rate and those on the other at or above " + top + "; one side may be empty, and "
             "only levels at the step itself lie in between, so the best fit is a step with no "
             "finite slope (" + finite + ", and so does --method bayes)";
    }
    case NoFitCause::no_trend:
      return "the data show no trend in the level (the same proportion at every level, or a "
             "single distinct level), so there is no threshold";
    case NoFitCause::criterion_outside:
      // Equality counts as outside too: a criterion of 0.5 with a guess rate of 0.5 and top 0.98
      // belongs here, since the function only approaches its lower limit.
      return format_text("the criterion %.4g is not strictly between the guess rate %.4g and "
                         "1 - the lapse rate, %.4g, so the function never reaches it",
                         n.criterion, n.guess, n.top);
    case NoFitCause::not_converged:
      return "the iteration did not converge";
    case NoFitCause::impossible_model:
      return format_text("the guess rate %.4g and the lapse rates its prior allows leave the "
                         "function no room between them",
                         n.guess);
    case NoFitCause::one_level:
      return "the data have fewer than two distinct levels, which give the priors no range";
    case NoFitCause::nonpositive_level:
      return "the Weibull function is the Gumbel form on the logarithm of the level, and a "
             "level (or, with --method bayes, a bound of --stimulus-range) is not above 0";
    case NoFitCause::range_too_narrow:
      return "the range of --stimulus-range is too narrow: the width prior lies between the "
             "smallest step between the levels and three times the range's spread, which "
             "leaves it no room";
    case NoFitCause::range_too_wide:
      return "the range of --stimulus-range is more than 100000 times the spread of the "
             "levels, too wide for the grid to find the levels' function in it";
    // Shares the general sentence below with any value that is not an enumerator, so the result is
    // not empty.
    case NoFitCause::invalid:
      break;
  }
  return "the data cannot be fitted";
}

// The companion of no_fit_text: that one says why there is no fit, this one what to do about it,
// so a new cause needs a case in both. The flag bayes_offered adds a clause for the two one-sided
// causes and for separation, and replaces the whole advice for not_converged; the other causes
// give the same advice either way.
std::string no_fit_advice(const NoFit& n, bool bayes_offered) {
  const std::string bayes =
      bayes_offered ? "; --method bayes gives estimates for such data, its priors keeping them "
                      "finite"
                    : "";
  switch (n.cause) {
    case NoFitCause::all_at_chance:
      return "add higher levels, or check the responses' coding" + bayes;
    case NoFitCause::all_at_top:
      return "add lower levels, or check the responses' coding" + bayes;
    case NoFitCause::separation:
      return "add levels within the step, or more trials there" + bayes;
    case NoFitCause::no_trend:
      return "check that the column of levels is the right one, and give levels that span the "
             "function";
    case NoFitCause::criterion_outside:
      return "give a criterion between the guess rate and 1 - the lapse rate (--criterion)";
    case NoFitCause::not_converged:
      return bayes_offered ? "use --method bayes, whose posterior needs no iteration"
                           : "check the data";
    case NoFitCause::impossible_model:
      return "give a smaller guess rate or lapse rate";
    case NoFitCause::one_level:
      return "give at least two distinct levels";
    case NoFitCause::nonpositive_level:
      return "leave out the levels at or below 0, or use a sigmoid on the linear scale "
             "(--sigmoid probit or logit)";
    case NoFitCause::range_too_narrow:
      return "give a wider --stimulus-range, or none";
    case NoFitCause::range_too_wide:
      return "give a narrower --stimulus-range, or none";
    case NoFitCause::invalid:
      break;
  }
  return "check the data";
}

// The argument opens the sentence as it stands, so it has to be a noun phrase such as the one
// set_subject builds: condition 2 ("drug") has no estimate.
std::string no_comparison_text(const std::string& set) {
  return format_text("%s has no estimate", set.c_str());
}

std::string not_simulable_text(const std::string& set) {
  return format_text("%s has no fitted psychometric function to "
                     "simulate from",
                     set.c_str());
}

// The status picks both the words and the count: replications for no_estimate, rejected for any
// other status. A comparison that was not abandoned would therefore get the second sentence, so
// the caller has to establish the failure first.
std::string abandoned_text(const Comparison& c) {
  if (c.status == Comparison::Status::no_estimate)
    return format_text("none of the %d bootstrap replicates had a finite "
                       "estimate in both refits",
                       c.replications);
  return format_text("the refits of the simulated data kept failing "
                     "(%d replicates rejected)",
                     c.rejected);
}

// Both nonpositive_threshold and none end at the last sentence. The result is thus not empty when
// there is no gap, and a caller has to test for none itself rather than look for an empty string.
std::string ratio_gap_text(RatioGap gap) {
  switch (gap) {
    case RatioGap::nonpositive_level:
      return "no ratio: a threshold ratio needs levels above 0, and a level is not";
    case RatioGap::no_threshold:
      return "no ratio: a set has no threshold, as its function at the posterior's maximum "
             "does not cross the criterion";
    case RatioGap::nonpositive_threshold:
    case RatioGap::none:
      break;
  }
  return "no ratio: a threshold (or all of its replicates or posterior) is not above 0";
}

// The words in fit_words complete "No ... of data set", so they are a singular noun phrase without
// an article. The string from no_fit_text is a temporary, but it lives until the full expression
// ends, so its c_str() stays valid while the message is formatted.
std::string no_fit_message(const char* fit_words, int set_number, const NoFit& no_fit) {
  return format_text("\nNo %s of data set %d: %s!\n", fit_words, set_number,
                     no_fit_text(no_fit).c_str());
}

// Names the set by its number, where not_simulable_text takes a subject already worded by the
// caller.
std::string not_simulable_message(int set_number) {
  return format_text(
      "\nNo bootstrap: data set %d has no fitted psychometric function to simulate from!\n",
      set_number);
}

// Branches on the same status as abandoned_text and prints the same count, then adds what the user
// has to do without. A change to the meaning of either count has to be made in both functions.
std::string abandoned_message(const Comparison& c) {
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

// The format is chosen at run time, so both alternatives must take a number and then a string, in
// that order. Condition 3 named drug gives: condition 3 ("drug").
std::string set_subject(bool condition, int number, const std::string& name) {
  return format_text(condition ? "condition %d (\"%s\")" : "data set %d (\"%s\")", number,
                     name.c_str());
}

// What a.value means depends on the kind: a number of alternatives, a p value, a bound, a slope, a
// trend z, a posterior median or a fraction. Whoever creates an Advice must store the quantity its
// case prints. An empty subject is provided for in dispersion_unknown and replicates_dropped; the
// other cases would start with a bare colon.
std::string advice_text(const Advice& a, const std::string& subject) {
  const std::string& set = subject;
  switch (a.kind) {
    case AdviceKind::fit_unreliable:
      // Joined with + rather than formatted, so the per cent signs stand single. Moved into
      // format_text, they would have to be doubled, as they are in the cases below that do use it.
      return set + ": the probit fit did not converge, so its estimates and the intervals "
                   "built on them are unreliable (in simulation, the 95 % intervals of such "
                   "pairs covered the true difference in only 25-41 % of runs); use "
                   "--method ml";
    case AdviceKind::forced_choice:
      // The value is the number of alternatives, and the casts are needed because "%d" reads an
      // int from the argument list. A value of 2 gives a floor of 1/2, a 2-alternative task and
      // --afc 2.
      return format_text("%s: the proportions at the lowest levels lie near a common floor of "
                         "1/%d, as in a %d-alternative forced-choice task; without a guess rate "
                         "the threshold and gradient are biased: use --method ml --afc %d",
                         set.c_str(), static_cast<int>(a.value), static_cast<int>(a.value),
                         static_cast<int>(a.value));
    case AdviceKind::forced_choice_free_guess:
      // Differs from the case above in the model fitted: here a guess rate is already estimated,
      // so the advice is to fix it. The number appears four times in the format and needs four
      // arguments.
      return format_text("%s: the proportions at the lowest levels lie near a common floor of "
                         "1/%d, as in a %d-alternative forced-choice task; with the guess rate "
                         "free the fit can put it far below 1/%d and the threshold with it: "
                         "give --afc %d",
                         set.c_str(), static_cast<int>(a.value), static_cast<int>(a.value),
                         static_cast<int>(a.value), static_cast<int>(a.value));
    case AdviceKind::lack_of_fit:
      // The value is the p value, to two significant digits: 0.0123 prints as 0.012. The next case
      // says the same but also offers --overdispersion, so the two openings should change
      // together.
      return format_text("%s: the lack of fit is significant (p = %.2g): the data vary more "
                         "than the binomial model allows, so the intervals are too narrow; "
                         "check the data for a mistyped count",
                         set.c_str(), a.value);
    case AdviceKind::lack_of_fit_overdispersion:
      return format_text("%s: the lack of fit is significant (p = %.2g): the data vary more "
                         "than the binomial model allows, so the intervals are too narrow; "
                         "check the data for a mistyped count, or give --overdispersion on "
                         "for a bootstrap that allows for the extra variation",
                         set.c_str(), a.value);
    case AdviceKind::dispersion_unknown:
      // The parentheses are needed because + binds tighter than the conditional operator. With an
      // empty subject the sentence starts directly at "the data".
      return (set.empty() ? "" : set + ": ") +
             "the data leave nothing to estimate the dispersion from (no more levels than "
             "the model has parameters, or a single trial at every level), so the bootstrap "
             "took them as binomial";
    case AdviceKind::lapse_at_bound:
      // The bound is told from its sign alone: 0.1 reads as the upper bound, 0 as the lower one.
      return format_text("%s: the fitted lapse rate is at its %s bound, %g", set.c_str(),
                         a.value > 0 ? "upper" : "lower", a.value);
    case AdviceKind::lapse_at_lower_bound:
      // A lower bound above 0 needs this kind of its own, since the sign test of the case before
      // would call it the upper bound.
      return format_text("%s: the fitted lapse rate is at its lower bound, %g", set.c_str(),
                         a.value);
    case AdviceKind::slope_against_direction:
      // All four choices hang on the sign of the slope and have to turn together. A slope of -0.8
      // reads: falls with the level, though the model rises, so give --falling.
      return format_text("%s: the fitted function %s with the level (slope %g), though %s; "
                         "check the order of the levels and the responses counted as positive, "
                         "or %s",
                         set.c_str(), a.value > 0 ? "rises" : "falls", a.value,
                         a.value > 0 ? "--falling says that it falls" : "the model rises",
                         a.value > 0 ? "leave out --falling" : "give --falling");
    case AdviceKind::data_against_direction:
      // The model's direction is not passed in but taken as the opposite of the trend's sign, so
      // this kind fits only where the two disagree. With z = -3.2 the proportions fall, the model
      // is said to rise, and the advice is --falling.
      return format_text("%s: the proportions %s with the level (trend z = %.1f), but the "
                         "model %s, so its function cannot follow them: %s",
                         set.c_str(), a.value < 0 ? "fall" : "rise", a.value,
                         a.value < 0 ? "rises with it" : "falls (--falling)",
                         a.value < 0 ? "give --falling for a falling function"
                                     : "leave out --falling, or check the responses counted "
                                       "as positive");
    case AdviceKind::no_room:
      // The value is 1 - the lapse rate, the ceiling of the function: 0.98 for a lapse rate of
      // 0.02.
      return format_text("%s: some levels lie above 1 - the lapse rate, %g, where the model "
                         "cannot reach them, so the lack of fit is large and the estimates "
                         "are strained: fix a smaller lapse rate or fit it with --lapse fit",
                         set.c_str(), a.value);
    case AdviceKind::prior_dominates:
      return set + ": the threshold's 95 % credible interval covers most of what its prior "
                   "allows, so the data say little about it and the prior decides it; give "
                   "levels that span the function, or --stimulus-range for the priors";
    case AdviceKind::overdispersed:
      return format_text("%s: the dispersion eta has a posterior median of %.2f: the data vary "
                         "more than a binomial law allows (blocks of trials that differ, "
                         "learning or fatigue?), which the intervals take into account",
                         set.c_str(), a.value);
    case AdviceKind::threshold_undefined:
      // The value is the fraction of the posterior without a threshold. Written as a negated
      // comparison, the test sends NaN here together with 1, so the sentence below gets a real
      // fraction to print.
      if (!(a.value < 1.0))
        return set + ": no part of the posterior has a threshold, as the function never "
                     "crosses the criterion (its guess and lapse rates leave it below or above "
                     "the criterion at every level), so no threshold, nor any difference of "
                     "thresholds, is given; check that the data rise with the level, or choose "
                     "a criterion they reach";
      // The fraction becomes a percentage here: 0.25 prints as 25.0 %.
      return format_text("%s: %.1f %% of the posterior has no threshold, as there the function "
                         "never crosses the criterion (its guess and lapse rates leave it below "
                         "or above the criterion at every level), so the threshold's median, SD "
                         "and credible intervals, and those of its differences, describe only "
                         "the rest of the posterior; check that the data rise with the level, "
                         "or choose a criterion they reach",
                         set.c_str(), 100 * a.value);
    case AdviceKind::replicates_dropped:
      // The joined prefix is a temporary inside the conditional, yet it lasts until the end of the
      // return's full expression, so the pointer is valid while the text is formatted. Storing
      // that pointer in a variable first would leave it dangling. A value of 0.073 prints as 7.3
      // %.
      return format_text("%s%.1f %% of the bootstrap replicates had no finite estimate and were "
                         "left out, so the intervals may be too narrow (in simulations of 2AFC "
                         "data, the 95 %% intervals covered the truth in only 64-93 %% of the "
                         "runs that left out 5-10 %%)",
                         set.empty() ? "" : (set + ": ").c_str(), 100 * a.value);
  }
  return "";
}

// An empty result means that the criterion is crossed and there is nothing to explain.
const char* crossing_text(Crossing crossing) {
  switch (crossing) {
    case Crossing::stays_below:
      return "the function at the posterior's maximum does not reach the criterion";
    case Crossing::stays_above:
      return "the function at the posterior's maximum lies above the criterion at every level";
    case Crossing::crosses:
      break;
  }
  return "";
}

// Expects at least one of the two flags to be set: with neither, the sentence would name the
// second set as lacking a threshold.
std::string no_threshold_difference_text(const std::string& first, bool first_lacks,
                                         const std::string& second, bool second_lacks,
                                         bool posterior) {
  // The two halves make claims of different strength: this one that the whole posterior lacks a
  // threshold, the later one only that the function at its maximum does.
  if (posterior) {
    if (first_lacks && second_lacks)
      return format_text("no part of the posteriors of %s and %s has a threshold", first.c_str(),
                         second.c_str());
    // Just one of the two lacks a threshold by now, so testing first_lacks is enough to pick the
    // name.
    return format_text("no part of the posterior of %s has a threshold",
                       (first_lacks ? first : second).c_str());
  }
  if (first_lacks && second_lacks)
    return format_text("%s and %s have no threshold at their posteriors' maxima", first.c_str(),
                       second.c_str());
  return format_text("%s has no threshold at its posterior's maximum",
                     (first_lacks ? first : second).c_str());
}

std::string different_criteria_text(double criterion1, double criterion2) {
  return format_text("the data sets have different criteria (%g and %g): the differences of "
                     "their thresholds compare levels of different performance",
                     criterion1, criterion2);
}

// The hint is for a criterion typed as a percentage: 75 adds "(did you mean 0.75?)". Both ends are
// left out, as 100 would suggest 1, itself not strictly below 1. A negative value or NaN fails the
// comparisons and gets no hint.
std::string criterion_replaced_text(const std::string& file, double criterion_read) {
  return format_text("data file \"%s\": the criterion %g of its header is not a proportion "
                     "strictly between 0 and 1, so 0.5 is used%s",
                     file.c_str(), criterion_read,
                     criterion_read > 1 && criterion_read < 100
                         ? format_text(" (did you mean %g?)", criterion_read / 100).c_str()
                         : "");
}

// Noun and verb both follow the count, so one word left over reads "the 1 value after them was not
// read" and three read "the 3 values after them were not read".
std::string words_unread_text(const std::string& file, int level_count, int words) {
  return format_text("data file \"%s\": its header counts %d levels, and the %d value%s after "
                     "them %s not read",
                     file.c_str(), level_count, words, words == 1 ? "" : "s",
                     words == 1 ? "was" : "were");
}

// Built from optional clauses whose order makes the grammar work. With 499500 pairs, many_pairs
// set and 2.5e9 bytes it reads: this run makes 499500 comparisons and writes a results document of
// some 2.5 GB, which will take a long time. A size of 0 leaves out the document, and a GB is 10^9
// bytes.
std::string large_run_text(long long pairs, bool many_pairs, double document_bytes,
                           bool suggest_reference) {
  std::string text = format_text("this run makes %lld comparisons", pairs);
  if (document_bytes > 0)
    text += format_text(" and writes a results document of some %.1f GB", document_bytes / 1e9);
  text += many_pairs ? ", which will take a long time" : "";
  if (suggest_reference)
    text += "; --reference NAME compares each condition with condition NAME alone";
  return text;
}

// Listing starts at the third operand, because the first two are still used. With four operands,
// the third is ignored as well, even if it is a number, which is why the text says that the
// default count applies.
std::string operands_ignored_text(const std::vector<std::string>& operands) {
  std::string ignored;
  for (std::size_t i = 2; i < operands.size(); ++i) {
    if (i > 2) ignored += ", ";
    ignored += "\"" + operands[i] + "\"";
  }
  return "more than three arguments: " + ignored +
         " were ignored and the default number of replications is used (give the count as the "
         "third and last argument)";
}

// The count is taken as the text the user typed, so it can be quoted back unchanged.
std::string replications_not_taken_message(const char* method, const std::string& count) {
  return format_text(
      "\nThe method %s has no bootstrap and takes no number of replications (\"%s\"): give "
      "none!\n",
      method, count.c_str());
}

// Takes a string because the argument has no whole number to print.
std::string replications_not_whole_message(const std::string& count) {
  return format_text("\nNumber of bootstrap replications \"%s\" is not a whole number!\n",
                     count.c_str());
}

// Points to the constant NBOOT, as this limit is set when the program is built;
// replications_limit_message names the method instead.
std::string classic_replications_limit_message(int most) {
  return format_text(
      "\nNumber of bootstrap replications > %d.  Increase source code limit NBOOT.\n", most);
}

std::string replications_limit_message(int most, const char* method) {
  return format_text("\nNumber of bootstrap replications > %d, the most that --method %s runs!\n",
                     most, method);
}

// The operand is passed as an argument for "%s", not as part of the format, so a per cent sign in
// it prints as typed. The same holds for the table and condition names below.
std::string table_operand_message(const std::string& operand) {
  return format_text(
      "\nWith --table only a replication count follows the options; \"%s\" is one argument "
      "too many!\n",
      operand.c_str());
}

// Conditions are compared within an observer, so a table can hold many conditions and still end
// here, when each observer has just one.
std::string no_pairs_message(const std::string& table) {
  return format_text(
      "\nThe table \"%s\" has no observer with two conditions: there is nothing to compare!\n",
      table.c_str());
}

std::string single_condition_message(const std::string& table, const std::string& condition) {
  return format_text(
      "\nThe table \"%s\" has a single condition (\"%s\"): there is nothing to compare it "
      "with!\n",
      table.c_str(), condition.c_str());
}

// The list in conditions is inserted as it comes, without quotes, so the caller does the quoting
// and separating of the names; table and reference are quoted here.
std::string no_reference_message(const std::string& table, const std::string& reference,
                                 const std::string& conditions) {
  return format_text(
      "\nThe table \"%s\" has no condition \"%s\" to be the reference; its conditions are %s!\n",
      table.c_str(), reference.c_str(), conditions.c_str());
}

}  // namespace tarnwick
