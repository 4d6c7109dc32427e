// Whether a data set looks like an N-alternative forced-choice task: data
// whose proportions at the lowest levels lie on a common floor near 1/N
// rather than falling towards 0.  Analysed without a guess rate, such data
// give biased thresholds and slopes, so a method without a guess rate
// cautions about them.
//
// (rule and figures: see forced_choice_check.cpp)
#ifndef TARNWICK_ANALYSIS_FORCED_CHOICE_CHECK_H
#define TARNWICK_ANALYSIS_FORCED_CHOICE_CHECK_H

#include <span>

// The alternatives N of the forced-choice tasks that the check considers.
constexpr int FORCED_CHOICE_FEWEST = 2;
constexpr int FORCED_CHOICE_MOST = 8;

// The evidence for a forced-choice task: the N whose model fits best and
// the log-likelihood ratio of that model over the best yes/no model.
struct ForcedChoiceEvidence {
  int alternatives;             // 2..8, or 0 when no model of either kind could be fitted
  double log_likelihood_ratio;  // NaN when alternatives is 0
};

ForcedChoiceEvidence forced_choice_evidence(std::span<const float> levels,
                                            std::span<const int> trials,
                                            std::span<const int> positives);

// The N (2..8) of the forced-choice task the data look like, or 0 for none.
int forced_choice_alternatives(std::span<const float> levels, std::span<const int> trials,
                               std::span<const int> positives);

#endif
