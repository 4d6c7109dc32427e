// The group of observers of one comparison of two conditions: the mean of
// the observers' threshold differences in the population of observers, the
// spread of the differences between observers, and each observer's own
// difference beside what the group makes of it.  The report and the
// results document are written from this record whatever the method.
#ifndef TARNWICK_RECORDS_OBSERVER_GROUP_H
#define TARNWICK_RECORDS_OBSERVER_GROUP_H

#include <optional>
#include <vector>

#include "records/real.h"

namespace tarnwick {

// An estimate of the group's mean difference with its spread: an estimate
// with a standard error and t intervals (df > 0), or a posterior median
// with its SD and credible intervals (df = 0) and P(mean > 0).
struct GroupMean {
  Real estimate;
  Real sd;
  Real lower95, upper95;
  Real lower90, upper90;
  int df = 0;
  std::optional<Real> probability_positive;
};

// One observer's part: its own threshold difference and SD (the fits' and
// the bootstrap's, or the posterior's median and SD), and where the method
// gives it the difference shrunken towards the group (the posterior of the
// observer's difference under the group model: its median and 95 %
// interval).
struct GroupMember {
  Real difference;
  Real sd;
  std::optional<Real> shrunken, shrunken_lower95, shrunken_upper95;
};

struct ObserverGroup {
  enum class Kind {
    random_effects,  // REML with the Hartung-Knapp interval, beside the plain mean
    hierarchical,    // the posterior of a normal hierarchical model on a grid
  } kind;
  GroupMean mean;  // the random-effects mean, or the posterior of mu
  std::optional<GroupMean> plain;  // the plain mean of the differences with its t interval
  // The between-observer SD tau: the REML estimate (tau^2 beside it), or
  // the posterior median with its 95 % interval.
  Real tau;
  std::optional<Real> tau2;
  std::optional<Real> tau_lower95, tau_upper95;
  std::vector<GroupMember> members;  // in the order of the observers given
  int mu_points = 0, tau_points = 0;  // of a grid, its points on each axis
};

}  // namespace tarnwick

#endif
