// Check whether a data set can support a psychometric function at all.
#ifndef TARNWICK_PROBIT_DEGENERATE_CHECK_H
#define TARNWICK_PROBIT_DEGENERATE_CHECK_H

enum DegenerateCode {
  DATA_NOT_DEGENERATE = 0,
  DATA_ONE_END_ONLY = 1,   // only the last level has a positive response, or only
                           // the first level is short of all-positive
  DATA_NO_GRADE = 2,       // no positive response at all, or all responses positive
  DATA_ONE_GRADED = 3,     // at most one level between none and all positive
  DATA_SYMMETRIC = 4,      // proportions read the same from either end: no trend
};

// Returns a DegenerateCode for count >= 1 levels in file order, each with at
// least one trial.
int check_degenerate(int count, const int* trials, const int* positives);

#endif
