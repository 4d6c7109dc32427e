// What a fitting method gives, whatever the method: the fit of one data set
// and the comparison of two.  The report, the plot-data files and the
// results document are written from these records alone, once for every
// method.
#ifndef TARNWICK_RECORDS_METHOD_RESULT_H
#define TARNWICK_RECORDS_METHOD_RESULT_H

#include <optional>
#include <string>
#include <vector>

#include "records/document_value.h"
#include "records/real.h"

namespace tarnwick {

// A caution that a method can give about a data set or a comparison; the
// driver words each.
enum class Caution {
  degenerate,          // the data may support no psychometric function
  fit_inadequate,      // the classic iteration did not settle
};

// A caution on a data set or a comparison that says what the numbers are
// worth and what to do; the driver words each, with its value.  The classic
// report gives them on standard error only, since its text is fixed; the
// other methods' reports print them as well.
enum class AdviceKind {
  fit_unreliable,     // the classic iteration did not settle
  forced_choice,      // the data look like forced choice: value = the alternatives N
  lack_of_fit,        // the lack of fit is significant: value = its p-value
  lack_of_fit_overdispersion,  // the same, where --overdispersion on would allow for it
  dispersion_unknown, // no degrees of freedom to estimate the dispersion from
  lapse_at_bound,     // the fitted lapse rate is at a bound: value = the bound
  no_room,            // levels lie above 1 - the lapse rate: value = that ceiling
  replicates_dropped, // replicates without an estimate: value = their share
  prior_dominates,    // the threshold's posterior is mostly its prior's
  overdispersed,      // the posterior median of the dispersion: value = it
  threshold_undefined,  // a share of the posterior has no threshold: value = the share
  lapse_at_lower_bound,  // the fitted lapse rate is at its lower bound: value = the bound
  slope_against_direction,  // the fitted function runs against --falling (or without it,
                            // falls): value = the slope
  data_against_direction,   // the proportions run against the model's direction:
                            // value = their trend's z (direction_check.h)
  // The data look like forced choice and the guess rate is fitted freely
  // (the Bayesian method without --guess or --afc): value = the alternatives N
  forced_choice_free_guess,
};

// Whether a fitted function crosses the criterion, and so has a threshold.
enum class Crossing {
  crosses,      // it does: the threshold is given
  stays_below,  // it never reaches the criterion (1 - the lapse rate is at or below it)
  stays_above,  // it lies above the criterion everywhere (the guess rate is at or above it)
};

struct Advice {
  AdviceKind kind;
  double value;
};

// Why a method gives no estimates for a data set; the driver words each.
enum class NoFitCause {
  all_at_chance,      // every level at or below the guess rate
  all_at_top,         // every level with all responses positive
  separation,         // levels at chance and levels at the top separated: a step
  no_trend,           // no trend in the level
  criterion_outside,  // the function never reaches the criterion
  not_converged,      // the iteration did not converge
  impossible_model,   // the guess and lapse rates leave the function no room
  one_level,          // fewer than two distinct levels: no range for the priors
  nonpositive_level,  // a level at or below 0 where the model takes logarithms
  range_too_narrow,   // a stimulus range that leaves the width no room
  range_too_wide,     // a stimulus range too wide for the levels to be resolved in it
  invalid,            // the data cannot be fitted
};

// No estimates, with the values the words of the cause name.
struct NoFit {
  NoFitCause cause;
  double criterion;  // the data set's criterion
  double guess;      // the guess rate
  double top;        // 1 - the lapse rate
  bool lapse_fitted = false;  // the lapse rate was fitted (top is where the fit stopped)
};

// A row of a data set's estimates after threshold, gradient and 1/gradient
// ("lapse rate: %9.4f"): its label, padded as printed, and its value.
struct EstimateRow {
  std::string label;
  Real value;
};

// The measure of the lack of fit of a data set, as its Note 2 gives it.
struct LackOfFit {
  enum class Kind {
    chi_squared,  // the weighted residual sum of squares, approximately chi-squared
    deviance,     // twice the log-likelihood ratio against the saturated model
    dispersion,   // the posterior of the dispersion beyond the binomial law
  } kind;
  Real value;
  int df;
  Real p_value;    // not finite where none is given
  int iterations;  // of the fit, where the report names them (0: not named)
  Real lower95 = Real(), upper95 = Real();  // the dispersion's credible interval
  Real zero_probability = Real();  // the posterior probability of no dispersion, where given
};

// A point of a fitted curve: a stimulus level and the fitted proportion.
struct FitPoint {
  Real level;
  Real proportion;
};

// The spread of one quantity: its standard deviation and its 95 % and 90 %
// intervals (bootstrap percentiles or posterior credible intervals).
struct Spread {
  Real sd;
  Real lower95, upper95;
  Real lower90, upper90;
};

// Threshold, gradient and 1/gradient, in the order the report prints them.
enum Estimate { THRESHOLD = 0, GRADIENT = 1, INVERSE_GRADIENT = 2, ESTIMATES = 3 };

// How an interval at a level of the user's choice (--ci) is formed.
enum class IntervalKind {
  percentile,  // of bootstrap replicates
  bca,         // bias-corrected and accelerated, of bootstrap replicates (Efron 1987)
  central,     // equal-tailed, of a posterior
  hdi,         // the highest-density (shortest) interval of a posterior
};

// The name of a kind, as --interval takes it and the document gives it.
constexpr const char* interval_kind_name(IntervalKind kind) {
  return kind == IntervalKind::percentile ? "percentile"
         : kind == IntervalKind::bca      ? "bca"
         : kind == IntervalKind::central  ? "central"
                                          : "hdi";
}

// An interval of one quantity at level (in (0, 1)), of its kind; its
// bounds NaN where they are not given (a BCa interval whose bias
// correction is unbounded: every replicate on one side of the estimate).
struct LevelInterval {
  double level;
  IntervalKind kind;
  Real lower, upper;
};

// The intervals of one quantity at the levels asked for, in the order
// asked, each kind in turn; and a posterior's mean, where the method gives
// one.  Empty where no level or kind was asked for, so that a run without
// them reports as before.
struct ChosenIntervals {
  std::vector<LevelInterval> intervals;
  std::optional<Real> mean;
  bool empty() const { return intervals.empty() && !mean; }
};

// A set's threshold and the slope dP/dx of its function there (dx on the
// level's own scale, the level and not its logarithm) at one criterion of
// those asked for (--criterion P1,P2,... or --slope), with their spreads
// where the record gives them (of a set's spread or of a comparison's
// differences; of a fit, the estimates alone).  NaN where not given.
struct AtCriterion {
  double criterion = 0.0;
  Real threshold, slope;
  Spread threshold_spread{}, slope_spread{};
  // Of a bootstrap's spreads: the replicates with estimates that were left
  // out because a set's function there does not reach this criterion (a
  // fitted lapse or guess rate), where any were.
  int left_out = 0;
};

// The spread of a set's own estimates, and the values it rests on.
struct SetSpread {
  Spread spread[ESTIMATES];
  DocumentFields replicates;  // the document's replicates of each estimate, if any
  ChosenIntervals chosen[ESTIMATES];  // at the levels of --ci
  std::vector<AtCriterion> at_criteria;  // at the criteria asked for, if any
};

struct SetFit {
  int degenerate_code = 0;  // of the degenerate-data check, 0 when none
  // Set when the method gives no estimates for these data.
  std::optional<NoFit> no_fit;
  // Whether the comparison can simulate from this fit.
  bool simulable = true;
  Real estimates[ESTIMATES];        // threshold, gradient, 1/gradient
  // Whether the function of the estimates crosses the criterion: the
  // threshold is not given (NaN) where it does not.
  Crossing crossing = Crossing::crosses;
  // Where a posterior gives the spread: no part of it has a threshold, so
  // the threshold's spread is not given (NaN) either.
  bool no_threshold_posterior = false;
  std::vector<EstimateRow> rows;    // printed after the estimates
  LackOfFit lack_of_fit{};
  std::vector<Caution> cautions;    // printed before the estimates, in order
  std::vector<Advice> advice;       // what the estimates are worth
  std::vector<FitPoint> curve;    // empty when there is no function to draw
  // Where the method gives one, the pointwise 95 % band of the curve: the
  // lower and upper proportion at each point.
  std::vector<std::pair<Real, Real>> curve_band;
  // The document's "fit" object.
  DocumentFields document;
  // The spread of the estimates where the fit itself gives it (a
  // posterior's); other methods' comparisons give it.
  std::optional<SetSpread> spread;
  // Fields of the document's data set after all these (a posterior).
  DocumentFields more_document;
  // Fields of each level's entry in the document after its counts, in the
  // order of the levels (a posterior predictive interval); empty when none.
  std::vector<DocumentFields> level_documents;
  // The estimates at the criteria asked for (--criterion P1,P2,... or
  // --slope), in their order; empty where none were asked for.
  std::vector<AtCriterion> at_criteria;
};

// Why a comparison gives no ratio of its thresholds.
enum class RatioGap {
  none,
  nonpositive_level,      // a level of either set is not above 0
  nonpositive_threshold,  // an estimate (or all the replicates, or the
                          // posterior's mass) is not above 0
  no_threshold,           // a set's function does not cross the criterion: no threshold
};

// The ratio second / first of two sets' thresholds, with the spread of its
// logarithm and its intervals (the logarithm's, exponentiated): from the
// replicates in which both thresholds are above 0, or from the posteriors.
struct ThresholdRatio {
  RatioGap gap = RatioGap::none;
  Real estimate;  // the ratio of the estimates
  Real median;    // of a posterior
  Real log_sd;    // the SD of the ratio's natural logarithm
  Real lower95, upper95, lower90, upper90;  // of the ratio
  Real probability_above_one;  // of a posterior: P(ratio > 1)
  int replicates = 0;          // of a bootstrap: those used
  int nonpositive = 0;         // of a bootstrap: those left out for a threshold <= 0
  ChosenIntervals chosen;      // of the ratio, at the levels of --ci
};

// The comparison of two data sets: the differences set 2 - set 1 and their
// spread.
struct Comparison {
  enum class Status {
    complete,
    abandoned,   // the refits of the simulated data kept failing
    no_estimate, // no replicate had an estimate in both refits
  } status = Status::complete;
  Spread spread[ESTIMATES];
  // A posterior's median of each difference and the probability that it
  // is positive.
  std::optional<Real> median[ESTIMATES];
  std::optional<Real> probability_positive[ESTIMATES];
  int grid_points = 0;    // of a posterior, the grid points of each set
  int replications = 0;   // asked for
  int without_estimate = 0;  // replicates dropped for want of an estimate
  int rejected = 0;       // replicates drawn again
  // Per data set, the bootstrap p-value of its lack of fit, where given.
  std::optional<Real> lack_of_fit_p_value[2];
  std::vector<Advice> advice;  // what the spread is worth
  // Where the run asks for it, the ratio of the thresholds.
  std::optional<ThresholdRatio> ratio;
  // The differences' intervals at the levels of --ci.
  ChosenIntervals chosen[ESTIMATES];
  // Where the run gives a region of practical equivalence [-W, W] of the
  // threshold difference (a posterior's): W, and the posterior probability
  // that the difference lies within it.
  std::optional<std::pair<double, double>> equivalence;
  // The differences of the thresholds and slopes at the criteria asked
  // for, with their spreads; empty where none were asked for.
  std::vector<AtCriterion> at_criteria;
  // The document's "bootstrap" object is "replications", the head, the
  // three spreads, then the tail; a posterior's is the tail alone.
  DocumentFields document_head;
  DocumentFields document_tail;
};

}  // namespace tarnwick

#endif
