// Maximum-likelihood fit of a cumulative-normal psychometric function
// P(level) = normal_cdf(intercept + slope * level) by the classical
// iteration of probit analysis.
#ifndef TARNWICK_PROBIT_PROBIT_FIT_H
#define TARNWICK_PROBIT_PROBIT_FIT_H

#include <span>

#include "records/data_set.h"
#include "records/fit_outcome.h"

namespace tarnwick {

// The data of one fit, per level (at most NLEVEL, spans of equal length):
// the stimulus level, the number of trials (at least 1), and the observed
// proportion of positive responses with its probit (observed_point).
struct FitData {
  std::span<const float> levels;
  std::span<const int> trials;
  std::span<const float> proportions;
  std::span<const float> probits;
};

// An outcome whose every field is defined but holds no estimate (NaN).
FitOutcome empty_fit_outcome();

// The course of one fit, for callers that run fits out of their order and
// must know whether a fit's outcome could depend on the record it was
// given.
struct FitTrace {
  // A test of convergence compared a threshold or inverse gradient that
  // this fit had not written: values carried in the record.
  bool read_carried;
  int regressions;  // regressions run, the unit-weight one included
};

// Fits the data at the criterion proportion into *record and returns the
// status that it also stores there; with a trace, also tells its course.
//
// The record is the caller's and may carry values from its previous use:
// its threshold and inverse_gradient change only when a regression of the
// fit writes them, and a test of convergence made before any has written
// compares against them.  line, chi_squared, df and status are stored at
// the end of every fit.  When no regression writes a line, the record
// holds NaN in place of every estimate and the status no_estimate.
FitStatus probit_fit_observed(const FitData& data, float criterion, FitOutcome* record,
                              FitTrace* trace = nullptr);

// The same from counts of positive responses (0 <= positives <= trials).
FitStatus probit_fit(std::span<const float> levels, std::span<const int> trials,
                     std::span<const int> positives, float criterion, FitOutcome* record);

// A data set as read, at its criterion.
FitStatus probit_fit(const DataSet& set, FitOutcome* record);

// probit_fit with every expression evaluated as its rounding rules state,
// in long double; probit_fit gives the same floats faster.
FitStatus probit_fit_reference(std::span<const float> levels, std::span<const int> trials,
                               std::span<const int> positives, float criterion,
                               FitOutcome* record);

}  // namespace tarnwick

#endif
