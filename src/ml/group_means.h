// The maximum-likelihood method's group of observers: the mean of the
// observers' differences in the population of observers from their
// estimates and bootstrap SDs, as a random-effects estimate (REML, with the
// Hartung-Knapp interval: numerics/random_effects.h), beside the plain mean
// of the differences with its t interval, which weighs every observer alike
// and takes the spread from the differences alone.
#ifndef TARNWICK_ML_GROUP_MEANS_H
#define TARNWICK_ML_GROUP_MEANS_H

#include <span>

#include "records/observer_group.h"

namespace tarnwick {

// The group of k >= 2 observers' differences with their SDs (finite, > 0).
// Without a REML estimate (too few differences, an SD not above 0, or the
// scoring not settled) the random-effects mean is NaN throughout.  The
// members carry the differences and SDs as given.
ObserverGroup ml_group_means(std::span<const double> differences, std::span<const double> sds);

}  // namespace tarnwick

#endif
