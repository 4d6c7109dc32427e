// Whether a data set looks like an N-alternative forced-choice task: data
// whose proportions at the lowest levels lie on a common floor near 1/N
// rather than falling towards 0.  Analysed without a guess rate, such data
// give biased thresholds and slopes, so a method without a guess rate
// cautions about them.
//
// The rule compares two families of maximum-likelihood probit fits
// (ml/ml_fit.h), P(x) = g + (1 - g - l) Phi(a + b x), each with its lapse
// rate l fitted in [0, ML_LAPSE_MAX]:
// - yes/no: g = 0 or a false-alarm rate of a real yes/no observer, g in
//   {0.025, 0.05, 0.075, 0.1}; the best of these five;
// - N-alternative forced choice: g = 1/N, N = 2..8; the best of these seven
//   names N.
// Both families have the same free parameters (a, b, l), so their log-
// likelihoods compare directly (as do those of non-nested models of equal
// dimension in a likelihood-ratio or an information criterion).  The data
// look like N-alternative forced choice when
//   (1) the best forced-choice fit's log-likelihood exceeds the best yes/no
//       fit's by at least 2 (a likelihood ratio of e^2 = 7.4), and
//   (2) the two lowest levels lie on that floor: each proportion within 2.5
//       binomial standard errors sqrt(g (1 - g) / n) of g = 1/N, and their
//       pooled proportion more than 2.5 standard errors above the highest
//       yes/no false-alarm rate, 0.1.
// A yes/no fit with no finite maximum makes the answer 0 (such data have
// levels at or below a false-alarm rate under levels of all positive
// responses); a forced-choice fit with none is left out of the comparison.
//
// The cut-offs were set by simulation with known truth
// (bench/forced_choice_simulation.cpp, output in
// bench/forced_choice_simulation.txt): 5000 data sets per design, 5-8 levels,
// 20-100 trials per level, lapse 0-0.04, the true function a probit unless
// said.  Share of sets for which the check names a forced-choice task:
//   yes/no, g = 0, levels spanning the function         0.02 %
//   yes/no, g = 0.02-0.1, spanning                      0.52 %
//   yes/no, g = 0, levels starting mid-function          1.10 %
//   yes/no, g = 0.02-0.1, starting mid-function          1.08 %
//   2AFC, spanning              37.2 % (N = 2: 36.6 %; 23 % at 20-50 trials
//                                        per level, 45 % at 51-100)
//   3AFC, spanning              36.2 % (N = 3: 29.8 %)
//   4AFC, spanning              31.0 % (N = 4: 13.9 %, N = 3: 15.7 %)
//   2AFC, 3AFC, 4AFC with the lowest level just above the floor  4-8 %
//   logistic truth: yes/no 0.6-0.9 %, 2AFC spanning 38.3 %
//   Weibull truth (skewed): yes/no g = 0 spanning 0 %, with false alarms
//   2.8 %, starting mid-function 3.9 %; 2AFC spanning 65.8 %, 4AFC 72.9 %
// The yes/no designs that start mid-function bound the cut-off: their
// proportions rise from near 0.5 just as a 2AFC function's do, and the
// shapes of the two differ little over 5-8 levels (the expected log-
// likelihood ratio of a 2AFC function spanning Phi = 0.02-0.98 at 7 levels of
// 50 trials is 1.2), so a lower cut-off buys detection with false alarms:
// at a log-likelihood ratio of 1 (without the floor test) 2AFC spanning
// designs are detected in 62 % and yes/no designs starting mid-function
// cautioned in 5.8 %.  A skewed yes/no function (the Weibull's quick approach
// to 1) looks more like a forced-choice probit, hence its higher rates.
#ifndef TARNWICK_METHODS_FORCED_CHOICE_CHECK_H
#define TARNWICK_METHODS_FORCED_CHOICE_CHECK_H

#include <span>

namespace tarnwick {

// The alternatives N of the forced-choice tasks that the check considers.
constexpr int FORCED_CHOICE_FEWEST = 2;
constexpr int FORCED_CHOICE_MOST = 8;

// The evidence for a forced-choice task: the N whose model fits best and
// the log-likelihood ratio of that model over the best yes/no model (the
// first condition of the rule alone; the simulation reads it to show the
// rates at other cut-offs).
struct ForcedChoiceEvidence {
  int alternatives;             // 2..8, or 0 when no model of either kind could be fitted
  double log_likelihood_ratio;  // NaN when alternatives is 0
};

ForcedChoiceEvidence forced_choice_evidence(std::span<const double> levels,
                                            std::span<const int> trials,
                                            std::span<const int> positives);

// The N (2..8) of the forced-choice task the data look like, or 0 for none
// (also for spans of unequal or zero length).  Levels in any order.
int forced_choice_alternatives(std::span<const double> levels, std::span<const int> trials,
                               std::span<const int> positives);

}  // namespace tarnwick

#endif
