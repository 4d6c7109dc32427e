// The texts of the console report.
#include "output/report.h"

#include <unistd.h>

#include "messages/messages.h"
#include "messages/version.h"

namespace tarnwick {

namespace {
// The standard terminal sequence: cursor home, erase the screen.
constexpr char CLEAR_SCREEN[] = "\033[H\033[2J";

// The caution for a plot-data file that was not written, and Note 1.
void print_plot_note(std::FILE* out, const char* plot_file_name, PlotStatus plot, int points) {
  if (plot != PlotStatus::written) {
    std::fprintf(out, "\nCAUTION: %s \"%s\"!\n", CAUTION_PLOT_FILE, plot_file_name);
    std::fprintf(out,
                 "\nNote 1: No plot data for the psychometric function: the file\n"
                 "        \"%s\" could not be written.\n",
                 plot_file_name);
  } else if (points == 0) {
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

void print_lack_of_fit(std::FILE* out, const LackOfFit& l) {
  if (l.kind == LackOfFit::Kind::chi_squared) {
    std::fputs(
        "\nNote 2: The gradient refers to the slope of the linear regression\n"
        "        underlying the psychometric function.\n",
        out);
    std::fprintf(out,
                 "        The lack of fit of the psychometric function is given \n"
                 "        approximately by chi-squared = %-.1f with df = %-d.\n\n",
                 l.value.value(), l.df);
    return;
  }
  std::fputs(
      "\nNote 2: The gradient refers to the slope b of the line a + b x\n"
      "        underlying the psychometric function.\n",
      out);
  if (l.kind == LackOfFit::Kind::dispersion) {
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
  std::fprintf(out,
               "        The lack of fit of the psychometric function is given by the\n"
               "        deviance = %.1f with df = %d",
               l.value.value(), l.df);
  if (l.p_value.finite()) std::fprintf(out, " (p = %.3f)", l.p_value.value());
  std::fprintf(out, "; the fit took %d iterations.\n\n", l.iterations);
}
}  // namespace

void print_banner(std::FILE* out) {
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

void print_fatal(std::FILE* out, const Fatal& fatal) { std::fputs(fatal.text.c_str(), out); }

void print_default_replications(std::FILE* out, int replications) {
  std::fprintf(out, "Default number of bootstrap replications set to %d.\n", replications);
}

void print_few_replications(std::FILE* out) {
  std::fputs(
      "\nNumber of bootstrap replications is less than 1000!\n"
      "Result will be approximate.  If possible, use 1000 instead.\n",
      out);
}

void print_method_heading(std::FILE* out, const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& settings) {
  if (title.empty()) return;
  std::fprintf(out, "\nMethod: %s\n", title.c_str());
  for (const auto& [label, value] : settings)
    std::fprintf(out, "  %-15s%s\n", label.c_str(), value.c_str());
}

void print_fit_results(std::FILE* out, const char* heading, const std::string& subject,
                       float criterion, bool precise_criterion, const SetFit& fit) {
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
  std::fprintf(out, "threshold:  %9.4f\n", fit.estimates[THRESHOLD].value());
  std::fprintf(out, "gradient:   %9.4f\n", fit.estimates[GRADIENT].value());
  std::fprintf(out, "1/gradient: %9.4f\n", fit.estimates[INVERSE_GRADIENT].value());
  for (const EstimateRow& row : fit.rows)
    std::fprintf(out, "%s%9.4f\n", row.label.c_str(), row.value.value());
}

void print_fit_notes(std::FILE* out, const char* plot_file_name, PlotStatus plot,
                     const SetFit& fit) {
  print_plot_note(out, plot_file_name, plot, static_cast<int>(fit.curve.size()));
  print_lack_of_fit(out, fit.lack_of_fit);
}

void print_differences(std::FILE* out, const Real (&d)[ESTIMATES]) {
  std::fputs("\nDIFFERENCES IN DATA SETS 1 AND 2\n", out);
  std::fputs("                         Estimate\n", out);
  std::fprintf(out, "threshold difference:  %9.4f\n", d[THRESHOLD].value());
  std::fprintf(out, "gradient difference:   %9.4f\n", d[GRADIENT].value());
  std::fprintf(out, "1/gradient difference: %9.4f\n", d[INVERSE_GRADIENT].value());
}

void print_bootstrap_starting(std::FILE* out) { std::fputs("\nBootstrap starting!\n", out); }

void print_bootstrapping(std::FILE* out) { std::fputs("Now bootstrapping ...\n", out); }

namespace {
// The replicates a bootstrap's spread rests on.
void print_based_on(std::FILE* out, const Comparison& c) {
  if (c.without_estimate == 0)
    std::fprintf(out, "(based on %d bootstrap replications)\n", c.replications);
  else
    std::fprintf(out,
                 "(based on %d of %d bootstrap replications: %d had no finite estimate)\n",
                 c.replications - c.without_estimate, c.replications, c.without_estimate);
}

// The posteriors of the differences: median, SD, the credible intervals and
// the probability that each difference is positive.
void print_posterior_rows(std::FILE* out, const Comparison& c) {
  std::fputs("                         Median        SD"
             "            95% CrIs                 90% CrIs     P(>0)\n",
             out);
  const char* const labels[ESTIMATES] = {"threshold difference:  ", "gradient difference:   ",
                                         "1/gradient difference: "};
  for (int k = 0; k < ESTIMATES; ++k) {
    const Spread& s = c.spread[k];
    std::fprintf(out, "%s%9.4f %9.4f    [%9.4f,%9.4f]    [%9.4f,%9.4f]   %5.3f\n", labels[k],
                 c.median[k] ? c.median[k]->value() : s.sd.value(), s.sd.value(),
                 s.lower95.value(), s.upper95.value(), s.lower90.value(), s.upper90.value(),
                 c.probability_positive[k] ? c.probability_positive[k]->value() : 0.0);
  }
}
}  // namespace

void print_comparison(std::FILE* out, const Comparison& c) {
  if (c.median[THRESHOLD]) {
    std::fputs("\nPOSTERIORS OF THE DIFFERENCES: MEDIANS, SDS AND CREDIBLE INTERVALS\n", out);
    std::fprintf(out,
                 "(the two conditions independent; each posterior integrated on a grid of\n"
                 "%d points or more, never sampled)\n",
                 c.grid_points);
    print_posterior_rows(out, c);
    return;
  }
  std::fputs(
      "\nBOOTSTRAP ESTIMATES OF STANDARD DEVIATIONS AND CONFIDENCE INTERVALS OF DIFFERENCES\n",
      out);
  print_based_on(out, c);
  std::fputs("                            SD", out);
  std::fputs("                   95% CIs                  90% CIs\n", out);
  const char* const labels[ESTIMATES] = {"threshold difference:  ", "gradient difference:   ",
                                         "1/gradient difference: "};
  for (int k = 0; k < ESTIMATES; ++k) {
    const Spread& s = c.spread[k];
    std::fprintf(out, "%s%9.4f", labels[k], s.sd.value());
    std::fprintf(out, "        [%9.4f,%9.4f]    [%9.4f,%9.4f]\n", s.lower95.value(),
                 s.upper95.value(), s.lower90.value(), s.upper90.value());
  }
  if (c.lack_of_fit_p_value[0] && c.lack_of_fit_p_value[1])
    std::fprintf(out,
                 "\nBootstrap p-values of the deviance (the share of simulated data sets\n"
                 "whose deviance is at least that of the data):\n"
                 "data set 1: %.3f, data set 2: %.3f\n",
                 c.lack_of_fit_p_value[0]->value(), c.lack_of_fit_p_value[1]->value());
}

namespace {
const char* const ESTIMATE_LABELS[ESTIMATES] = {"threshold", "gradient", "1/gradient"};

// A row of a quantity with its spread: its estimate where given, SD, and
// the 95 % and 90 % intervals.
void print_spread_row(std::FILE* out, const std::string& label, const Real* estimate,
                      const Spread& s) {
  std::fprintf(out, "%-24s", label.c_str());
  if (estimate)
    std::fprintf(out, "%9.4f", estimate->value());
  std::fprintf(out, " %9.4f    [%9.4f,%9.4f]    [%9.4f,%9.4f]\n", s.sd.value(),
               s.lower95.value(), s.upper95.value(), s.lower90.value(), s.upper90.value());
}
}  // namespace

void print_table_input(std::FILE* out, const std::string& file, long long rows,
                       std::size_t conditions) {
  std::fprintf(out, "\nInput table: \"%s\", %lld rows, %zu conditions\n", file.c_str(), rows,
               conditions);
}

void print_pair(std::FILE* out, const std::string& first, const std::string& second,
                const Real (&differences)[ESTIMATES], const Comparison& c) {
  std::fprintf(out, "\nDIFFERENCES: %s - %s\n", second.c_str(), first.c_str());
  if (c.median[THRESHOLD]) {
    std::fputs("(their posteriors, the two conditions independent)\n", out);
    print_posterior_rows(out, c);
    return;
  }
  print_based_on(out, c);
  std::fputs("                         Estimate        SD"
             "            95% CIs                  90% CIs\n",
             out);
  for (int k = 0; k < ESTIMATES; ++k)
    print_spread_row(out, std::string(ESTIMATE_LABELS[k]) + " difference:", &differences[k],
                     c.spread[k]);
}

void print_condition_spreads(std::FILE* out, const std::vector<SetRecord>& sets, bool credible) {
  bool any = false;
  for (const SetRecord& r : sets) any = any || r.spread.has_value();
  if (!any) return;
  const bool conditions = !sets.front().name.empty();
  std::fprintf(out, "\nSTANDARD DEVIATIONS AND %s INTERVALS OF EACH %s\n",
               credible ? "CREDIBLE" : "CONFIDENCE", conditions ? "CONDITION" : "DATA SET");
  std::fprintf(out, "                         Estimate        SD            %s\n",
               credible ? "95% CrIs                 90% CrIs" : "95% CIs                  90% CIs");
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const SetRecord& r = sets[k];
    if (conditions)
      std::fprintf(out, "%s\n", r.name.c_str());
    else
      std::fprintf(out, "data set %d\n", static_cast<int>(k) + 1);
    if (r.spread)
      for (int e = 0; e < ESTIMATES; ++e)
        print_spread_row(out, std::string("  ") + ESTIMATE_LABELS[e] + ":", &r.fit.estimates[e],
                         r.spread->spread[e]);
  }
}

}  // namespace tarnwick
