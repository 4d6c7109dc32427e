// Parametric bootstrap of the differences between two fitted psychometric
// functions.
#ifndef TARNWICK_BOOTSTRAP_BOOTSTRAP_H
#define TARNWICK_BOOTSTRAP_BOOTSTRAP_H

#include <cstdio>

#include "bootstrap/percentile.h"
#include "driver/data_set.h"
#include "probit/probit_fit.h"

// Most bootstrap replications.
constexpr int NBOOT = 5000;

// The bootstrap gives up when its rejected replicates reach
// REJECTION_ALLOWANCE plus REJECTIONS_PER_ACCEPTED times the replicates
// accepted so far: refits of data that support a fit are rejected far less
// often.
constexpr int REJECTION_ALLOWANCE = 1000;
constexpr int REJECTIONS_PER_ACCEPTED = 10;

enum BootstrapStatus {
  BOOTSTRAP_OK = 0,
  BOOTSTRAP_GAVE_UP = 1,  // the refits kept failing
};

// Prints "Now bootstrapping ...", then simulates both data sets anew from
// their fitted lines (finite intercepts and slopes) with their levels and
// trials, refits them at their criteria into the shared record *outcome1 (on
// entry data set 1's outcome) until replications (1 to NBOOT) replicates are
// accepted, and summarises the differences set 2 - set 1 of the thresholds,
// the inverse gradients and the gradients, in that order.  *rejected, when
// given, receives the number of replicates drawn again.  Returns a
// BootstrapStatus; on BOOTSTRAP_GAVE_UP no summary is written.
int bootstrap_differences(const DataSet& set1, float criterion1, const ProbitLine& line1,
                          FitOutcome* outcome1, int replications, const DataSet& set2,
                          float criterion2, const ProbitLine& line2, float* sd_threshold,
                          Interval* interval_threshold, float* sd_inverse_gradient,
                          Interval* interval_inverse_gradient, float* sd_gradient,
                          Interval* interval_gradient, std::FILE* out,
                          int* rejected = nullptr);

#endif
