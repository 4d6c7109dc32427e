// The texts of the console report.
#include "output/report.h"

#include <unistd.h>

#include "messages/messages.h"
#include "messages/text.h"
#include "messages/version.h"

#include <cmath>

namespace tarnwick {

namespace {
// The standard terminal sequence: cursor home, erase the screen.
constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";

// A value in a column nine characters wide: with four decimals as the
// classic report has them, or with precise, with enough significant digits
// for a small value (at least three): six decimals below 0.01, and the
// exponent form below 0.0001.  Below 1e-9 a value is taken for 0 (a rate
// at its bound, as the optimiser leaves it), with four decimals.
constexpr double TAKEN_FOR_ZERO = 1e-9;
// Nine is the least width, not a limit: 12345.6789 takes ten characters and pushes the rest of its
// row to the right. With precise, 0.00523 gives " 0.005230" and 0.0000123 gives " 1.23e-05";
// without it they give "   0.0052" and "   0.0000".
std::string column(double x, bool precise) {
  const double size = std::fabs(x);
  // The test is written as !(size < 0.01) rather than size >= 0.01 so that a NaN, for which every
  // comparison is false, also takes this branch and is printed by the plain format instead of
  // falling through to the exponent form.
  if (!precise || !(size < 0.01) || size < TAKEN_FOR_ZERO) return format_text("%9.4f", x);
  // At the lower bound six decimals still show three significant digits: 0.0001 prints as
  // 0.000100, and 0.00012345 as 0.000123.
  if (size >= 0.0001) return format_text("%9.6f", x);
  // A negative value such as -1.23e-05 fills the nine characters exactly, so a third decimal here
  // would break the columns.
  return format_text("%9.2e", x);
}

// The caution for a plot-data file that was not written, and Note 1.
void print_plot_note(std::FILE* out, const char* plot_file_name, PlotStatus plot, int points) {
  // The status is looked at before the number of points: for a file that was not written the count
  // says nothing about what is on disk. This case prints a Note 1 as well as the caution, so that
  // the Note 2 that print_fit_notes adds next still follows a first note.
  if (plot != PlotStatus::written) {
    std::fprintf(out, "\nCAUTION: %s \"%s\"!\n", CAUTION_PLOT_FILE, plot_file_name);
    std::fprintf(out,
                 "\nNote 1: No plot data for the psychometric function: the file\n"
                 "        \"%s\" could not be written.\n",
                 plot_file_name);
  } else if (points == 0) {
    // A curve without points still counts as written, since write_plot_file then puts an empty
    // file in place. This wording keeps the reader from looking for a curve in it.
    std::fprintf(out,
                 "\nNote 1: The file \"%s\" is empty: the fit gave no\n"
                 "        psychometric function to plot.\n",
                 plot_file_name);
  } else {
    std::fprintf(out,
                 "\nNote 1: The file \"%s\" contains plot data for the\n"
                 "        psychometric function.\n",
                 plot_file_name);
  }
}

// Note 2 has a form for each kind of fit. The chi-squared and dispersion forms return early and
// whatever is left is reported as a deviance, so a further kind needs its own branch before the
// end. Each form closes with an empty line, which sets off the text that follows.
void print_lack_of_fit(std::FILE* out, const LackOfFit& l) {
  if (l.kind == LackOfFit::Kind::chi_squared) {
    std::fputs(
        "\nNote 2: The gradient refers to the slope of the linear regression\n"
        "        underlying the psychometric function.\n",
        out);
    // The "-" flags have no field width to act on, so the numbers stand in the sentence without
    // padding: a value of 3.27 with 4 degrees of freedom reads "chi-squared = 3.3 with df = 4."
    std::fprintf(out,
                 "        The lack of fit of the psychometric function is given \n"
                 "        approximately by chi-squared = %-.1f with df = %-d.\n\n",
                 l.value.value(), l.df);
    // The chi-squared form has its own wording for the gradient, so it must not run on into the
    // text below.
    return;
  }
  // Shared by the dispersion and the deviance forms, and therefore printed before the two are told
  // apart.
  std::fputs(
      "\nNote 2: The gradient refers to the slope b of the line a + b x\n"
      "        underlying the psychometric function.\n",
      out);
  if (l.kind == LackOfFit::Kind::dispersion) {
    // The fuller case comes first, because the test of the median alone below would also accept it
    // and the probability of eta = 0 would be lost. With no finite median there is no dispersion
    // to report, and the last branch states the binomial law instead.
    if (l.value.finite() && l.zero_probability.finite())
      std::fprintf(out,
                   "        The data's dispersion beyond the binomial law has a posterior\n"
                   "        median of eta = %.3f (95%% credible interval [%.3f, %.3f]);\n"
                   "        the posterior probability of eta = 0, the binomial law, is %.2f.\n\n",
                   l.value.value(), l.lower95.value(), l.upper95.value(),
                   l.zero_probability.value());
    else if (l.value.finite())
      std::fprintf(out,
                   "        The data's dispersion beyond the binomial law has a posterior\n"
                   "        median of eta = %.3f (95%% credible interval [%.3f, %.3f]).\n\n",
                   l.value.value(), l.lower95.value(), l.upper95.value());
    else
      std::fputs("        The data are taken to follow the binomial law (eta = 0).\n\n", out);
    return;
  }
  // The sentence is left open, without a full stop or line end, as the p-value is optional and the
  // iterations always follow. Complete, it reads for example "deviance = 5.2 with df = 4 (p =
  // 0.267); the fit took 6 iterations."
  std::fprintf(out,
               "        The lack of fit of the psychometric function is given by the\n"
               "        deviance = %.1f with df = %d",
               l.value.value(), l.df);
  // A p-value that is not finite drops the whole parenthesis rather than printing "nan".
  if (l.p_value.finite()) std::fprintf(out, " (p = %.3f)", l.p_value.value());
  std::fprintf(out, "; the fit took %d iterations.\n\n", l.iterations);
}
}  // namespace

void print_banner(std::FILE* out) {
  // Both conditions are needed: the sequence goes out only when the banner is written to standard
  // output itself and that is a terminal. A report redirected to a file or a pipe thus holds no
  // escape characters.
  if (out == stdout && isatty(fileno(stdout))) std::fputs(CLEAR_SCREEN, out);
  std::fprintf(out, "%s Ver %s\n", PROGRAM_NAME, PROGRAM_VERSION);
  std::fputs(
      "\nPlease read the general readme.txt and notice.txt files on disk.\n\n"
      "Reference:\n"
      "  Finney, D. J. (1971). Probit Analysis, 3rd ed. Cambridge University Press.\n"
      "  Efron, B. and Tibshirani, R. J. (1993). An Introduction to the Bootstrap.\n"
      "  Chapman and Hall, New York.\n",
      out);
}

// fputs and not fprintf: the text may quote a file name such as "50%.txt", whose per cent sign
// fprintf would read as a conversion. An empty text, which DocumentTarget::commit uses for a lost
// standard output, prints nothing.
void print_fatal(std::FILE* out, const Fatal& fatal) { std::fputs(fatal.text.c_str(), out); }

void print_default_replications(std::FILE* out, int replications) {
  std::fprintf(out, "Default number of bootstrap replications set to %d.\n", replications);
}

// Prints whenever it is called; the comparison with 1000 is left to the caller.
void print_few_replications(std::FILE* out) {
  std::fputs(
      "\nNumber of bootstrap replications is less than 1000!\n"
      "Result will be approximate.  If possible, use 1000 instead.\n",
      out);
}

void print_method_heading(std::FILE* out, const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& settings) {
  // An empty title suppresses the settings too, as they would stand without a heading.
  if (title.empty()) return;
  std::fprintf(out, "\nMethod: %s\n", title.c_str());
  // The labels are padded to fifteen characters with no space of their own after that, so a label
  // of fifteen or more runs straight into its value.
  for (const auto& [label, value] : settings)
    std::fprintf(out, "  %-15s%s\n", label.c_str(), value.c_str());
}

// The precise form keeps a fractional criterion and the plain form cuts it to a whole number:
// 0.755 is shown as 75.5% by the first and as 75% by the second. The same flag chooses the format
// of the estimates below, so the two change together.
void print_fit_results(std::FILE* out, const char* heading, const std::string& subject,
                       float criterion, bool precise_criterion, const SetFit& fit) {
  // The cautions come before the heading, each on a line of its own; a fit without any prints
  // nothing here.
  for (const Caution c : fit.cautions) std::fprintf(out, "\nCAUTION: %s!\n", caution_text(c));
  std::fprintf(out, "\n%s %s\n", heading, subject.c_str());
  // The criterion in per cent, formed in extended precision and truncated.
  if (precise_criterion)
    std::fprintf(out, "For a criterion performance level of %.4g%%:\n",
                 static_cast<double>(criterion) * 100);
  else
    std::fprintf(out, "For a criterion performance level of %2d%%:\n",
                 static_cast<int>(static_cast<long double>(criterion) * 100));
  std::fputs("              Estimate\n", out);
  const bool p = precise_criterion;
  // A function that does not cross the criterion has no threshold, and its stored estimate is not
  // read. The word "none" is set in nine characters, the width that column gives a number, and the
  // reason follows in brackets.
  if (fit.crossing != Crossing::crosses)
    std::fprintf(out, "threshold:  %9s (%s)\n", "none", crossing_text(fit.crossing));
  else
    std::fprintf(out, "threshold:  %s\n", column(fit.estimates[THRESHOLD].value(), p).c_str());
  // The gradient and its inverse are printed whether or not there is a threshold, since they do
  // not depend on the crossing.
  std::fprintf(out, "gradient:   %s\n", column(fit.estimates[GRADIENT].value(), p).c_str());
  std::fprintf(out, "1/gradient: %s\n",
               column(fit.estimates[INVERSE_GRADIENT].value(), p).c_str());
  // The further rows bring their labels ready padded: nothing is added between label and value, so
  // a label has to be twelve characters long to line up with "threshold:  " above.
  for (const EstimateRow& row : fit.rows)
    std::fprintf(out, "%s%s\n", row.label.c_str(), column(row.value.value(), p).c_str());
}

void print_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                     const SetFit& fit) {
  // The size of the curve tells print_plot_note whether a file that was written is empty. Note 1
  // has to come before Note 2, as the numbers are part of the fixed texts.
  print_plot_note(out, plot_file_name, plot, static_cast<int>(fit.curve.size()));
  print_lack_of_fit(out, fit.lack_of_fit);
}

namespace {
// The two data sets of a run of two files, as a difference's words name them.
const char* const SET_NAMES[2] = {"data set 1", "data set 2"};
}  // namespace

// The differences arrive ready made and are not formed here. The parameter is a reference to an
// array of exactly ESTIMATES values, so an array of another length does not compile.
void print_differences(std::FILE* out, const Real (&d)[ESTIMATES], bool precise,
                       const SetFit& first, const SetFit& second) {
  std::fputs("\nDIFFERENCES IN DATA SETS 1 AND 2\n", out);
  std::fputs("                         Estimate\n", out);
  // One set without a threshold is enough to leave the difference undefined. Both flags are kept
  // apart so that the reason can name the set, or the two sets, that lack it.
  const bool lacks[2] = {first.crossing != Crossing::crosses,
                         second.crossing != Crossing::crosses};
  // In this branch d[THRESHOLD] is not read. The reason is a temporary string, which lives until
  // the fprintf call is over, so its c_str() is valid there.
  if (lacks[0] || lacks[1])
    std::fprintf(out, "threshold difference:  %9s (%s)\n", "none",
                 no_threshold_difference_text(SET_NAMES[0], lacks[0], SET_NAMES[1], lacks[1],
                                              false)
                     .c_str());
  else
    std::fprintf(out, "threshold difference:  %s\n",
                 column(d[THRESHOLD].value(), precise).c_str());
  std::fprintf(out, "gradient difference:   %s\n", column(d[GRADIENT].value(), precise).c_str());
  std::fprintf(out, "1/gradient difference: %s\n",
               column(d[INVERSE_GRADIENT].value(), precise).c_str());
}

void print_bootstrap_starting(std::FILE* out) { std::fputs("\nBootstrap starting!\n", out); }

void print_bootstrapping(std::FILE* out) { std::fputs("Now bootstrapping ...\n", out); }

namespace {
// The replicates a bootstrap's spread rests on.
void print_based_on(std::FILE* out, const Comparison& c) {
  // With 1000 replications of which 3 gave no estimate, the text says "based on 997 of 1000"; the
  // count of replications itself includes the 3.
  if (c.without_estimate == 0)
    std::fprintf(out, "(based on %d bootstrap replications)\n", c.replications);
  else
    std::fprintf(out,
                 "(based on %d of %d bootstrap replications: %d had no finite estimate)\n",
                 c.replications - c.without_estimate, c.replications, c.without_estimate);
}

// The posteriors of the differences: median, SD, the credible intervals and
// the probability that each difference is positive; none for the threshold
// where a set's posterior has no part with a threshold (the sets named as
// names gives them).
void print_posterior_rows(std::FILE* out, const Comparison& c, const SetFit& first,
                          const SetFit& second, const std::string (&names)[2]) {
  std::fputs("                         Median        SD"
             "            95% CrIs                 90% CrIs     P(>0)\n",
             out);
  // The labels are indexed by the same k as the spreads, so their order must be that of THRESHOLD,
  // GRADIENT and INVERSE_GRADIENT. Each is 23 characters long, padding included, which keeps the
  // figures under the heading above.
  const char* const labels[ESTIMATES] = {"threshold difference:  ", "gradient difference:   ",
                                         "1/gradient difference: "};
  for (int k = 0; k < ESTIMATES; ++k) {
    const Spread& s = c.spread[k];
    // The flag of either set will do, since a posterior of the difference needs a threshold on
    // both sides. These flags concern the posteriors, unlike the crossing of the fitted curves
    // that print_differences looks at, hence the true passed on for the wording.
    if (k == THRESHOLD && (first.no_threshold_posterior || second.no_threshold_posterior)) {
      std::fprintf(out, "%s%9s (%s)\n", labels[k], "none",
                   no_threshold_difference_text(names[0], first.no_threshold_posterior, names[1],
                                                second.no_threshold_posterior, true)
                       .c_str());
      // Only the threshold's row is replaced; the gradients still have posteriors and get their
      // rows in the next rounds.
      continue;
    }
    // Posteriors are shown in the precise form whatever the caller chose for the rest of the
    // report: an SD of 0.00312 appears as 0.003120 and not as 0.0031.
    const auto v = [](double x) { return column(x, true); };
    std::fprintf(out, "%s%s %s    [%s,%s]    [%s,%s]   %5.3f\n", labels[k],
                 v(c.median[k] ? c.median[k]->value() : s.sd.value()).c_str(),
                 v(s.sd.value()).c_str(), v(s.lower95.value()).c_str(),
                 v(s.upper95.value()).c_str(), v(s.lower90.value()).c_str(),
                 v(s.upper90.value()).c_str(),
                 c.probability_positive[k] ? c.probability_positive[k]->value() : 0.0);
  }
}
}  // namespace

void print_comparison(std::FILE* out, const Comparison& c, bool precise, const SetFit& first,
                      const SetFit& second) {
  // The presence of a median for the threshold marks a comparison made from posteriors; print_pair
  // uses the same test. On this path precise has no effect, and only here are the two fits used,
  // to explain a missing threshold.
  if (c.median[THRESHOLD]) {
    std::fputs("\nPOSTERIORS OF THE DIFFERENCES: MEDIANS, SDS AND CREDIBLE INTERVALS\n", out);
    std::fprintf(out,
                 "(the two conditions independent; each posterior integrated on a grid of\n"
                 "%d points or more, never sampled)\n",
                 c.grid_points);
    // The braces form a temporary array of two strings, which lives for the length of the call.
    // The names appear only in the reason for a missing threshold difference.
    print_posterior_rows(out, c, first, second, {SET_NAMES[0], SET_NAMES[1]});
    return;
  }
  std::fputs(
      "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n",
      out);
  // States first how many replicates lie behind the figures, as those without a finite estimate
  // are not among them.
  print_based_on(out, c);
  // This table has no column for the estimates, unlike the one in print_pair, and so its SD stands
  // directly after the label.
  std::fputs("                            SD", out);
  std::fputs("                   95% CIs                  90% CIs\n", out);
  const char* const labels[ESTIMATES] = {"threshold difference:  ", "gradient difference:   ",
                                         "1/gradient difference: "};
  for (int k = 0; k < ESTIMATES; ++k) {
    const Spread& s = c.spread[k];
    std::fprintf(out, "%s%s", labels[k], column(s.sd.value(), precise).c_str());
    std::fprintf(out, "        [%s,%s]    [%s,%s]\n", column(s.lower95.value(), precise).c_str(),
                 column(s.upper95.value(), precise).c_str(),
                 column(s.lower90.value(), precise).c_str(),
                 column(s.upper90.value(), precise).c_str());
  }
  // Both p-values or none: the sentence names the two sets, so one value alone is not printed. A
  // share of 25 in 1000 simulated sets reads 0.025.
  if (c.lack_of_fit_p_value[0] && c.lack_of_fit_p_value[1])
    std::fprintf(out,
                 "\nBootstrap p-values of the deviance (the share of simulated data sets\n"
                 "whose deviance is at least that of the data):\n"
                 "data set 1: %.3f, data set 2: %.3f\n",
                 c.lack_of_fit_p_value[0]->value(), c.lack_of_fit_p_value[1]->value());
}

namespace {
// Bare names without colon or padding: print_pair adds " difference:" and print_condition_spreads
// adds ":" before print_spread_row pads the whole. The order must be that of the estimate indices.
const char* const ESTIMATE_LABELS[ESTIMATES] = {"threshold", "gradient", "1/gradient"};

// A row of a quantity with its spread: its estimate where given (none where
// it is not), SD, and the 95 % and 90 % intervals.
void print_spread_row(std::FILE* out, const std::string& label, const Real* estimate,
                      const Spread& s, bool precise, bool none = false) {
  const auto v = [&](const Real& x) { return column(x.value(), precise); };
  // The padding to 24 characters matches the blanks at the start of the headings that the callers
  // print; a longer label moves its whole row to the right.
  std::fprintf(out, "%-24s", label.c_str());
  // The flag none comes before the pointer, so a caller may pass an estimate that is not to be
  // shown. With a null pointer and no flag nothing is printed, not even blanks, and the row has
  // one column fewer.
  if (none)
    std::fprintf(out, "%9s", "none");
  else if (estimate)
    std::fputs(v(*estimate).c_str(), out);
  std::fprintf(out, " %s    [%s,%s]    [%s,%s]\n", v(s.sd).c_str(), v(s.lower95).c_str(),
               v(s.upper95).c_str(), v(s.lower90).c_str(), v(s.upper90).c_str());
}
}  // namespace

void print_chosen_intervals(std::FILE* out, const char* heading,
                            const std::vector<std::pair<std::string, const ChosenIntervals*>>& rows,
                            bool precise) {
  // A first pass over the rows finds whether there is anything to show, so that the heading never
  // stands over an empty table. A row's pointer may be null, for a quantity with no chosen
  // intervals, and is tested before use.
  bool any = false;
  for (const auto& row : rows) any = any || (row.second && !row.second->empty());
  if (!any) return;
  std::fprintf(out, "\n%s\n", heading);
  // A bound that could not be formed is printed as "none" in the nine characters of a number, so
  // the brackets stay in line.
  const auto v = [&](const Real& x) {
    return x.finite() ? column(x.value(), precise) : format_text("%9s", "none");
  };
  bool bca_none = false;
  for (const auto& [label, chosen] : rows) {
    if (!chosen || chosen->empty()) continue;
    if (chosen->mean)
      std::fprintf(out, "%-24s  mean %s\n", label.c_str(), v(*chosen->mean).c_str());
    // A label may have several lines, one for each interval. The level is held as a fraction: 0.95
    // is multiplied by 100 and shows as "   95%".
    for (const LevelInterval& i : chosen->intervals) {
      std::fprintf(out, "%-24s%5g%%  %-10s [%s,%s]\n", label.c_str(), i.level * 100,
                   interval_kind_name(i.kind), v(i.lower).c_str(), v(i.upper).c_str());
      // One missing bound of a BCa interval is enough to call for the explanation. The flag
      // gathers this over every row, so that the long note is printed once, after the table. Other
      // kinds of interval with a missing bound show "none" without it.
      bca_none = bca_none ||
                 (i.kind == IntervalKind::bca && !(i.lower.finite() && i.upper.finite()));
    }
  }
  if (bca_none)
    std::fputs("(bca none: no jackknife of the levels, as a data set has fewer than three\n"
               "levels or a refit without one of them has no estimate; or every replicate\n"
               "lies on one side of the estimate, or the adjustment leaves (0, 1))\n",
               out);
}

void print_table_input(std::FILE* out, const TableRecord& t, const std::vector<SetRecord>& sets) {
  // The line is left open here, because the count of observers is added only for a table that has
  // them; the line end is written separately below.
  std::fprintf(out, "\nInput table: \"%s\", %lld rows, %zu conditions", t.file.c_str(), t.rows,
               sets.size());
  if (!t.observers.empty())
    std::fprintf(out, " of %zu observer%s", t.observers.size(), t.observers.size() == 1 ? "" : "s");
  std::fputs("\n", out);
  // The columns read, as the header spells them.
  std::string columns;
  // An empty name means that the table has no column in that role, and it is passed over. The
  // comma depends on what has been gathered so far, so the first column found starts the list
  // whichever it is: condition "drug", level "dose".
  const auto add = [&](const char* role, const std::string& name) {
    if (!name.empty()) columns += (columns.empty() ? "" : ", ") + std::string(role) + " \"" + name + "\"";
  };
  add("observer", t.columns.observer_column);
  // Several columns may together make up the condition, and each is listed in its own right.
  for (const std::string& c : t.columns.condition_columns) add("condition", c);
  add("level", t.columns.level_column);
  add("trials", t.columns.trials_column);
  add("positives", t.columns.positives_column);
  add("response", t.columns.response_column);
  std::fprintf(out, "Columns used: %s\n", columns.c_str());
  // A count of zero prints no line, here and for the blank rows below; the texts thus appear only
  // when rows were in fact passed over.
  if (t.filtered_rows > 0)
    std::fprintf(out, "Rows left out by --where and --exclude: %lld\n", t.filtered_rows);
  if (t.blank_rows > 0)
    std::fprintf(out,
                 "Note: %lld row%s with no condition, level or response (the first "
                 "on line %lld) %s skipped.\n",
                 t.blank_rows, t.blank_rows == 1 ? "" : "s", t.first_blank_line,
                 t.blank_rows == 1 ? "was" : "were");
  // The order of the conditions, which sets the sign of every difference.
  std::string order;
  // With several observers the same condition occurs in several sets. Each name is taken once, at
  // its first appearance; the plain search keeps that order, which a sorted container would lose
  // although the signs are explained by it.
  std::vector<std::string> seen;
  for (const SetRecord& r : sets) {
    bool known = false;
    for (const std::string& name : seen) known = known || name == r.name;
    if (known) continue;
    seen.push_back(r.name);
    // Each name is added with its opening quote but without the closing one, which the next name's
    // separator or the format below supplies. For A and B the string is "A", "B and the format
    // ends it with the last quote.
    order += (order.empty() ? "\"" : "\", \"") + r.name;
  }
  // The reference decides the direction of subtraction, so the two sentences must agree with the
  // way the differences are formed: condition minus reference, or later minus earlier.
  if (t.reference)
    std::fprintf(out,
                 "Order of the conditions: %s\"; each difference is a condition minus the "
                 "reference \"%s\"%s.\n",
                 order.c_str(), t.reference->c_str(),
                 t.observers.empty() ? "" : ", within each observer");
  else
    std::fprintf(out,
                 "Order of the conditions: %s\"; each difference is the later condition minus "
                 "the earlier%s.\n",
                 order.c_str(), t.observers.empty() ? "" : ", within each observer");
}

void print_observer(std::FILE* out, const std::string& observer) {
  std::fprintf(out, "\nOBSERVER \"%s\"\n", observer.c_str());
}

void print_condition_data(std::FILE* out, const std::string& subject, const DataSet& set) {
  std::fprintf(out, "\nInput data of %s:\n", subject.c_str());
  // The criterion is a float, and %g with its six digits hides the rounding of that type: 0.7
  // reads 0.7 and not 0.699999988.
  std::fprintf(out, "  number of levels: %d, criterion level of performance: %g\n", set.level_count,
               static_cast<double>(set.criterion));
  std::fputs("       level  trials  positive\n", out);
  // Levels, trials and positives are parallel arrays, one index for each level, and are read only
  // up to level_count.
  for (int i = 0; i < set.level_count; ++i)
    std::fprintf(out, "  %10.6g %7d %9d\n", static_cast<double>(set.levels[i]), set.trials[i],
                 set.positives[i]);
}

void print_no_estimate(std::FILE* out, const char* heading, const std::string& subject,
                       const std::string& why, const std::string& advice,
                       const char* plot_file_name, PlotStatus plot) {
  std::fprintf(out, "\n%s %s\n", heading, subject.c_str());
  std::fprintf(out, "No estimate: %s.\n", why.c_str());
  std::fprintf(out, "What to do: %s.\n", advice.c_str());
  std::fputs("Its comparisons are not made; every other condition is reported in full.\n", out);
  // Passes 0 points, as a condition without an estimate has no curve: a file that was written is
  // then described as empty, and one that failed still gets its caution.
  print_plot_note(out, plot_file_name, plot, 0);
}

void print_no_comparison(std::FILE* out, const std::string& first, const std::string& second,
                         const std::string& observer, const std::string& why) {
  // The heading reads "B - A", with the first condition subtracted from the second, and says so in
  // words. print_pair prints the same line and the two have to be changed together. An empty
  // observer leaves out that part.
  std::fprintf(out, "\nDIFFERENCES: %s - %s (\"%s\" subtracted from \"%s\"%s%s)\n",
               second.c_str(), first.c_str(), first.c_str(), second.c_str(),
               observer.empty() ? "" : ", observer ", observer.c_str());
  std::fprintf(out, "No comparison: %s.\n", why.c_str());
}

void print_ratio(std::FILE* out, const ThresholdRatio& r, bool logarithm) {
  // Where there is no ratio the reason takes the place of the whole table, and none of the figures
  // in r is read.
  if (r.gap != RatioGap::none) {
    std::fprintf(out, "\nthreshold %s: %s.\n", logarithm ? "log ratio" : "ratio",
                 ratio_gap_text(r.gap).c_str());
    return;
  }
  // A finite median marks a ratio drawn from posteriors. It chooses the headings, the main figure,
  // the last column and the closing line, which all have to agree.
  const bool posterior = r.median.finite();
  // The logarithm is taken only on printing, from the ratio's own figures: a ratio of 2 shows as
  // 0.6931. As the logarithm is increasing, the limits keep their order and a median stays a
  // median. The SD does not carry over in this way, so log_sd is printed as it is in both forms.
  const auto v = [&](const Real& x) {
    return column(logarithm ? std::log(x.value()) : x.value(), true);
  };
  // The last heading changes between P(>1) and P(>0) but the number below it does not: a ratio is
  // above 1 exactly when its logarithm is above 0.
  std::fprintf(out, "\n%s                         %s   SD(log)            95%% %s                 90%% %s%s\n",
               logarithm ? "LOGARITHM OF THE THRESHOLD RATIO\n" : "THRESHOLD RATIO\n",
               posterior ? "Median" : "Estimate", posterior ? "CrIs" : "CIs ",
               posterior ? "CrIs" : "CIs",
               !posterior ? "" : logarithm ? "     P(>0)" : "     P(>1)");
  std::fprintf(out, "%-24s%s %s    [%s,%s]    [%s,%s]", logarithm ? "log threshold ratio:" : "threshold ratio:",
               v(posterior ? r.median : r.estimate).c_str(), column(r.log_sd.value(), true).c_str(),
               v(r.lower95).c_str(), v(r.upper95).c_str(), v(r.lower90).c_str(),
               v(r.upper90).c_str());
  if (posterior) std::fprintf(out, "   %5.3f", r.probability_above_one.value());
  std::fputs("\n", out);
  // The posterior table shows the median in its main column, so the ratio of the point estimates
  // is given here instead. For a bootstrap that ratio is already in the table, and what is left to
  // say is how many replicates had no usable ratio.
  if (posterior)
    std::fprintf(out, "(the %s of the estimates at the posteriors' maxima: %s)\n",
                 logarithm ? "log ratio" : "ratio", v(r.estimate).c_str());
  else if (r.nonpositive > 0)
    std::fprintf(out, "(%d replicates with a threshold at or below 0 left out)\n", r.nonpositive);
}

void print_pair(std::FILE* out, const std::string& first, const std::string& second,
                const std::string& observer, const Real (&differences)[ESTIMATES],
                const Comparison& c, bool precise, const SetFit& first_fit,
                const SetFit& second_fit) {
  std::fprintf(out, "\nDIFFERENCES: %s - %s (\"%s\" subtracted from \"%s\"%s%s)\n",
               second.c_str(), first.c_str(), first.c_str(), second.c_str(),
               observer.empty() ? "" : ", observer ", observer.c_str());
  // The same mark of a posterior as in print_comparison. The conditions are named by their quoted
  // names, for the reason given where a threshold difference is missing.
  if (c.median[THRESHOLD]) {
    std::fputs("(their posteriors, the two conditions independent)\n", out);
    print_posterior_rows(out, c, first_fit, second_fit,
                         {"condition \"" + first + "\"", "condition \"" + second + "\""});
    return;
  }
  print_based_on(out, c);
  std::fputs("                         Estimate        SD"
             "            95% CIs                  90% CIs\n",
             out);
  // Unlike print_comparison, this table holds the estimates of the differences beside their
  // spreads, so a pair needs no separate table of differences.
  for (int k = 0; k < ESTIMATES; ++k)
    print_spread_row(out, std::string(ESTIMATE_LABELS[k]) + " difference:", &differences[k],
                     c.spread[k], precise);
}

void print_at_criteria(std::FILE* out, const std::string& heading,
                       const std::vector<AtCriterion>& rows, bool slope, bool credible) {
  if (rows.empty()) return;
  std::fprintf(out, "\n%s\n", heading.c_str());
  // The headings of the intervals are arguments and not part of the format, so their per cent
  // signs are single; written into the format they would have to be doubled.
  std::fprintf(out, "                         Estimate        SD            %s\n",
               credible ? "95% CrIs                 90% CrIs" : "95% CIs                  90% CIs");
  const auto v = [](const Real& x) {
    return x.finite() ? column(x.value(), true) : format_text("%9s", "none");
  };
  for (const AtCriterion& row : rows) {
    // One round for the threshold and, where slopes are wanted, a second for the slope, so that
    // the two rows of a criterion stand together.
    for (int quantity = 0; quantity < (slope ? 2 : 1); ++quantity) {
      const Real& estimate = quantity == 0 ? row.threshold : row.slope;
      const Spread& s = quantity == 0 ? row.threshold_spread : row.slope_spread;
      // The criterion is a fraction: 0.75 gives "  threshold at 75%:", which is then padded to the
      // 24 characters of the label column.
      const std::string label = format_text(
          "  %s at %.4g%%:", quantity == 0 ? "threshold" : "slope", row.criterion * 100);
      std::fprintf(out, "%-24s%s %s    [%s,%s]    [%s,%s]\n", label.c_str(), v(estimate).c_str(),
                   v(s.sd).c_str(), v(s.lower95).c_str(), v(s.upper95).c_str(),
                   v(s.lower90).c_str(), v(s.upper90).c_str());
    }
    // Printed once for each criterion, after its rows, as the count belongs to the criterion and
    // not to one of the quantities.
    if (row.left_out > 0)
      std::fprintf(out, "  (%d replicates left out at %.4g%%: a function that does not reach it)\n",
                   row.left_out, row.criterion * 100);
  }
}

void print_condition_spreads(std::FILE* out, const std::vector<SetRecord>& sets, bool credible,
                             bool precise) {
  // Without any spread the whole section is left out. Having found one also proves that sets is
  // not empty, which the call of front() below relies on.
  bool any = false;
  for (const SetRecord& r : sets) any = any || r.spread.has_value();
  if (!any) return;
  // The first set decides for the section whether the sets are named conditions or numbered data
  // sets; in the latter case the number is the index plus one.
  const bool conditions = !sets.front().name.empty();
  std::fprintf(out, "\nSTANDARD DEVIATIONS AND %s INTERVALS OF EACH %s\n",
               credible ? "CREDIBLE" : "CONFIDENCE", conditions ? "CONDITION" : "DATA SET");
  std::fprintf(out, "                         Estimate        SD            %s\n",
               credible ? "95% CrIs                 90% CrIs" : "95% CIs                  90% CIs");
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const SetRecord& r = sets[k];
    if (conditions && !r.observer.empty())
      std::fprintf(out, "%s (observer %s)\n", r.name.c_str(), r.observer.c_str());
    else if (conditions)
      std::fprintf(out, "%s\n", r.name.c_str());
    else
      std::fprintf(out, "data set %d\n", static_cast<int>(k) + 1);
    if (r.spread)
      for (int e = 0; e < ESTIMATES; ++e) {
        const std::string label = std::string("  ") + ESTIMATE_LABELS[e] + ":";
        // A missing threshold has two forms. With no posterior for it the row ends after the
        // reason, as there is no spread either. A fitted curve that does not cross the criterion
        // shows "none" for the estimate only, and keeps the SD and intervals of its spread. The
        // posterior is tested first, so its form wins where both hold.
        if (e == THRESHOLD && r.fit.no_threshold_posterior)
          std::fprintf(out, "%-24s%9s (%s)\n", label.c_str(), "none", NO_THRESHOLD_POSTERIOR);
        else
          print_spread_row(out, label, &r.fit.estimates[e], r.spread->spread[e], precise,
                           e == THRESHOLD && r.fit.crossing != Crossing::crosses);
      }
    else
      std::fputs(r.no_estimate ? "  no estimate\n" : "  no spread: none of its comparisons was made\n",
                 out);
  }
}

namespace {
// What the joint model's report calls set k.
std::string joint_name_of(const std::vector<SetRecord>& sets, int k) {
  // k counts from 0 and must be a valid index of sets; a set without a name is called by its
  // number from 1, so that k = 0 gives "data set 1".
  const SetRecord& r = sets[static_cast<std::size_t>(k)];
  return r.name.empty() ? format_text("data set %d", k + 1) : r.name;
}

// A p-value as the report prints it after "p": "= " and four decimals, or
// "< 0.0001".
std::string p_text(double p) {
  // A p-value that was not formed reads "none", without the equals sign. Otherwise 0.03127 gives
  // "= 0.0313", and 0.00005 gives "< 0.0001", so that a small value is never shown as zero.
  if (!std::isfinite(p)) return "none";
  return p < 0.0001 ? std::string("< 0.0001") : format_text("= %.4f", p);
}
// The label is printed as it comes and has to bring its own padding. The line is finished here,
// with the last column below.
void print_group_mean(std::FILE* out, const char* label, const GroupMean& m) {
  const auto v = [](Real x) { return column(x.value(), true); };
  std::fprintf(out, "%s%s %s    [%s,%s]    [%s,%s]", label, v(m.estimate).c_str(), v(m.sd).c_str(),
               v(m.lower95).c_str(), v(m.upper95).c_str(), v(m.lower90).c_str(),
               v(m.upper90).c_str());
  // The last column is the probability of a positive mean for a posterior and the degrees of
  // freedom otherwise; the caller prints the heading that fits, "P(>0)" or "df".
  if (m.probability_positive)
    std::fprintf(out, "   %5.3f\n", m.probability_positive->value());
  else
    std::fprintf(out, "   %3d\n", m.df);
}


}  // namespace

void print_equivalence(std::FILE* out, double half_width, double probability) {
  std::fprintf(out, "P(threshold difference within [-%g, %g]) = %.4f (--rope)\n", half_width,
               half_width, probability);
}

void print_joint(std::FILE* out, const std::string& observer, const std::vector<SetRecord>& sets,
                 const JointResult& joint, bool precise) {
  const std::string whose = observer.empty() ? std::string() : " OF OBSERVER " + observer;
  std::fprintf(out, "\nJOINT MODEL OF THE CONDITIONS%s\n", whose.c_str());
  std::string names;
  // joint.sets holds indices into sets, and the names are looked up through them, so sets must be
  // the same list from which the joint model was made.
  for (const int k : joint.sets) names += (names.empty() ? "" : ", ") + joint_name_of(sets, k);
  std::fprintf(out, "Conditions modelled together: %s\n", names.c_str());
  if (joint.no_fit) {
    std::fprintf(out, "No joint fit: %s.\n", joint.no_fit->c_str());
    // Without a joint fit the tests are not printed either.
    return;
  }
  // With nothing shared there is no table of estimates, but the tests further down are still
  // reported.
  if (!joint.shared.empty()) {
    std::string shared;
    for (const std::string& s : joint.shared) shared += (shared.empty() ? "" : ", ") + s;
    std::fprintf(out, "Shared by every condition (one value for all): %s\n", shared.c_str());
    if (joint.posterior) {
      std::fprintf(out, "The joint posterior: each estimate its median, with the SD and the credible intervals\n");
      std::fprintf(out, "                         Estimate        SD            95%% CrIs                 90%% CrIs\n");
    } else {
      std::fprintf(out, "Log-likelihood %.4f with %d parameters\n", joint.log_likelihood,
                   joint.parameters);
      std::fprintf(out, "                         Estimate        SD            95%% CIs                  90%% CIs\n");
    }
    // A negative set marks an estimate shared by the conditions. The start must differ from the
    // set of the first estimate, or its heading would be missing; -1 would do that to shared
    // estimates marked -1.
    int last = -2;
    for (const JointEstimate& e : joint.estimates) {
      // The heading is printed when the set changes from one estimate to the next, so the
      // estimates of a set must stand next to each other in the list; otherwise its heading would
      // be repeated.
      if (e.set != last) {
        std::fprintf(out, "%s\n", e.set < 0 ? "shared" : joint_name_of(sets, e.set).c_str());
        last = e.set;
      }
      const std::string label = "  " + e.parameter + ":";
      if (e.spread) {
        print_spread_row(out, label, &e.estimate, *e.spread, precise);
      } else {
        // Without a spread the row ends after the estimate, in the same label width as
        // print_spread_row uses.
        std::fprintf(out, "%-24s%s\n", label.c_str(), column(e.estimate.value(), precise).c_str());
      }
    }
    // The line appears only for a bootstrap that was run, and the failed refits are mentioned only
    // if there were some.
    if (joint.replications > 0)
      std::fprintf(out, "(parametric bootstrap of the joint model: %d replications%s)\n",
                   joint.replications,
                   joint.dropped > 0 ? format_text(", %d without a fit", joint.dropped).c_str() : "");
  }
  for (const EqualityTest& t : joint.tests) {
    // The parameter is compared with the exact word "thresholds"; anything else is headed WIDTHS,
    // so a test of a third parameter needs a change here.
    std::fprintf(out, "\nTEST THAT THE CONDITIONS%s DIFFER IN %s\n", whose.c_str(),
                 t.parameter == "thresholds" ? "THRESHOLDS" : "WIDTHS");
    if (t.not_made) {
      std::fprintf(out, "No test: %s.\n", t.not_made->c_str());
      continue;
    }
    // A test by Bayes factor has no table of models and no p-values, and goes on to the next test.
    // The factor is for equality: a log10 BF of 1 favours equal values ten to one, which with
    // prior odds of 1 is a probability of 10/11, or 0.9091.
    if (t.log10_bayes_factor) {
      std::fprintf(out, "Bayes factor of equal %s against different: log10 BF %.3f\n",
                   t.parameter.c_str(), *t.log10_bayes_factor);
      std::fprintf(out, "Posterior probability of equal %s (prior odds 1): %.4f\n",
                   t.parameter.c_str(), t.probability_equal);
      continue;
    }
    std::fprintf(out, "Model                Log-likelihood  Parameters          AIC          BIC\n");
    const char* models[2] = {"separate", "equal"};
    // Index 0 is the model with separate values and index 1 the one with equal values; the four
    // arrays of the test must follow that order.
    for (int m = 0; m < 2; ++m)
      std::fprintf(out, "%-20s %15.4f %11d %12.4f %12.4f\n",
                   (std::string(models[m]) + " " + t.parameter).c_str(), t.log_likelihood[m],
                   t.parameters[m], t.aic[m], t.bic[m]);
    std::fprintf(out, "Likelihood ratio %.4f on %d df: asymptotic p %s, bootstrap p %s\n",
                 t.statistic, t.df, p_text(t.asymptotic_p).c_str(),
                 p_text(t.bootstrap_p).c_str());
    std::fprintf(out, "(%d simulations from the model with equal %s%s)\n", t.replications,
                 t.parameter.c_str(),
                 t.dropped > 0 ? format_text(", %d that a model could not be fitted to left out", t.dropped).c_str()
                               : "");
  }
}

void print_observer_groups(std::FILE* out, const std::vector<GroupRecord>& groups) {
  if (groups.empty()) return;
  std::fputs("\nGROUPS OF OBSERVERS: EACH COMPARISON IN THE POPULATION OF OBSERVERS\n", out);
  const auto v = [](Real x) { return column(x.value(), true); };
  for (const GroupRecord& r : groups) {
    std::fprintf(out, "\nGROUP: %s - %s (threshold differences of %d observer%s)\n", r.second.c_str(),
                 r.first.c_str(), static_cast<int>(r.observers.size()),
                 r.observers.size() == 1 ? "" : "s");
    // Too few observers leave the group without an estimate, but the record is not skipped: the
    // observers left out are still listed at the end, which may explain the shortage.
    if (!r.group) {
      std::fprintf(out, "no group estimate: fewer than %d observers have this comparison\n",
                   GROUP_LEAST_OBSERVERS);
    } else if (r.group->kind == ObserverGroup::Kind::hierarchical) {
      const ObserverGroup& g = *r.group;
      std::fputs("(d ~ N(mu, tau^2) across observers, its posterior on a grid: mu flat over\n"
                 " -span to span of the levels, tau half-normal of scale the span)\n",
                 out);
      std::fputs("                         Median        SD"
                 "            95% CrIs                 90% CrIs     P(>0)\n",
                 out);
      // A mean that is not finite gets a reason in place of its row; the observers' own
      // differences are printed all the same.
      if (g.mean.estimate.finite())
        print_group_mean(out, "group mean mu:         ", g.mean);
      else
        std::fputs("group mean mu:              none (no part of the grid has a posterior)\n", out);
      // The test of the lower limit stands for both: the upper one is read without a test of its
      // own, so the two have to be set together.
      if (g.tau_lower95 && g.tau.finite())
        std::fprintf(out, "between observers tau: %s               [%s,%s]\n", v(g.tau).c_str(),
                     v(*g.tau_lower95).c_str(), v(*g.tau_upper95).c_str());
      std::fputs("                       Difference      SD         Shrunken      95% CrI\n", out);
      // Members and observers are parallel lists: member i belongs to the observer named at i, and
      // the names list must be at least as long.
      for (std::size_t i = 0; i < g.members.size(); ++i) {
        const GroupMember& m = g.members[i];
        std::fprintf(out, "observer %s\n                       %s %s", r.observers[i].c_str(),
                     v(m.difference).c_str(), v(m.sd).c_str());
        // The shrunken value and its two limits are likewise set together or not at all; without
        // them the row ends after the observer's own difference and SD.
        if (m.shrunken)
          std::fprintf(out, "    %s    [%s,%s]", v(*m.shrunken).c_str(),
                       v(*m.shrunken_lower95).c_str(), v(*m.shrunken_upper95).c_str());
        std::fputs("\n", out);
      }
    } else {
      const ObserverGroup& g = *r.group;
      std::fputs("                         Estimate      SE"
                 "            95% CIs                  90% CIs      df\n",
                 out);
      if (g.mean.estimate.finite())
        print_group_mean(out, "random-effects mean:   ", g.mean);
      else
        std::fputs("random-effects mean:        none (the REML estimate did not settle)\n", out);
      // The plain mean is optional and does not depend on the mean above: it is shown even when
      // the REML estimate did not settle.
      if (g.plain) print_group_mean(out, "plain mean:            ", *g.plain);
      if (g.tau.finite())
        std::fprintf(out, "between observers tau: %s (tau^2 %s)\n", v(g.tau).c_str(),
                     v(g.tau2 ? *g.tau2 : Real()).c_str());
      std::fputs("(the random-effects mean by REML with the Hartung-Knapp interval, weighing\n"
                 " each observer by its bootstrap SD and tau; the plain mean weighs all alike)\n",
                 out);
      std::fputs("                       Difference      SD\n", out);
      for (std::size_t i = 0; i < g.members.size(); ++i)
        std::fprintf(out, "observer %s\n                       %s %s\n", r.observers[i].c_str(),
                     v(g.members[i].difference).c_str(), v(g.members[i].sd).c_str());
    }
    // Follows each of the three forms, so that an observer missing from the group is accounted for
    // with the reason whether or not a group estimate was made.
    for (const auto& [observer, why] : r.left_out)
      std::fprintf(out, "left out: observer %s (%s)\n", observer.c_str(), why.c_str());
  }
}

}  // namespace tarnwick
