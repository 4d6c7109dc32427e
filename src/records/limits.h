// The fixed limits of the classic analysis.  Its storage is sized by them,
// and the messages that refuse larger input name them.
#ifndef TARNWICK_RECORDS_LIMITS_H
#define TARNWICK_RECORDS_LIMITS_H

namespace tarnwick {

// Most stimulus levels in one data set of the classic method.
constexpr int NLEVEL = 500;

// The level limit of a method that takes any number of levels.
constexpr int ANY_NUMBER_OF_LEVELS = 2147483647;

// Most bootstrap replications.
constexpr int NBOOT = 5000;

}  // namespace tarnwick

#endif
