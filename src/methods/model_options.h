// What the command line says of the model and of the run, as a plain
// record that every method reads and turns into settings of its own.
#ifndef TARNWICK_METHODS_MODEL_OPTIONS_H
#define TARNWICK_METHODS_MODEL_OPTIONS_H

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "distributions/sigmoid_table.h"
#include "records/method_result.h"

namespace tarnwick {

// The parameters that --shared makes one for all of an observer's
// conditions, one bit each.
enum SharedParameter : unsigned {
  SHARED_WIDTH = 1u << 0,
  SHARED_LAPSE = 1u << 1,
  SHARED_GUESS = 1u << 2,
};

// The parameters that --test-equal tests the conditions of an observer
// for a difference in, one bit each.
enum EqualityTested : unsigned {
  TEST_THRESHOLDS = 1u << 0,
  TEST_WIDTHS = 1u << 1,
};

// The model options, each as given (or not) on the command line.
struct ModelOptions {
  const SigmoidChoice* sigmoid = &sigmoid_choices()[0];  // --sigmoid
  std::optional<double> guess;  // --guess G, or --afc N as 1/N
  bool fit_guess = false;       // --guess fit (bayes: as without --guess)
  std::optional<double> lapse;  // --lapse L: a fixed lapse rate
  bool fit_lapse = false;       // --lapse fit
  // --overdispersion on|off; each method has its own default (bayes: on,
  // ml: off).
  std::optional<bool> overdispersion;
  bool bias_reduction = false;  // --bias-reduction
  bool psignifit_priors = false;  // --priors psignifit (else mixture)
  std::optional<std::pair<double, double>> stimulus_range;  // --stimulus-range LO HI
  // --ci L1,L2,...: the levels of the intervals reported besides the 95 %
  // and 90 % ones, each in (0, 1), in the order given (empty: none).
  std::vector<double> levels;
  // --interval: the kind of those intervals besides the method's own
  // (percentile or central): bca for the bootstrap, hdi for a posterior.
  std::optional<IntervalKind> interval;
  // The levels of the chosen intervals: those of --ci, or the 95 % and
  // 90 % where only --interval is given; none where neither is.
  std::vector<double> chosen_levels() const {
    if (!levels.empty()) return levels;
    if (interval) return {0.95, 0.90};
    return {};
  }
  unsigned shared = 0;          // --shared: SharedParameter bits
  unsigned equality_tests = 0;  // --test-equal: EqualityTested bits
  // --rope W: the half-width of the region of practical equivalence of a
  // threshold difference, [-W, W].
  std::optional<double> rope;
  // --fitted-lapse LO,HI: the bounds of a fitted lapse rate (ml; else
  // [0, 0.06]).
  std::optional<std::pair<double, double>> lapse_range;
  // --falling: the function falls with the level, from 1 - lapse at low
  // levels to the guess rate at high ones.
  bool falling = false;
  // --equal-asymptotes: one rate for both asymptotes, guess = lapse, fitted.
  bool equal_asymptotes = false;
  std::optional<double> width;  // --width W: a fixed width (bayes)
  std::optional<double> eta;    // --eta E: a fixed dispersion (bayes)
  // --beta-lapse, --beta-guess, --beta-eta A,B: Beta(A, B) priors of the
  // free rates (bayes).
  std::optional<std::pair<double, double>> lapse_prior, guess_prior, eta_prior;
  // --criterion P1,P2,...: every criterion of a list of more than one, in
  // the order given (the first is the one the report's estimates are at);
  // empty for a single criterion.
  std::vector<double> criteria;
  // --slope: the slope dP/dx of the function at each threshold.
  bool slope = false;
  // The criteria of the thresholds and slopes reported besides the
  // estimates: the list, or with --slope alone the one criterion of the
  // data (NaN: each set's own); none where neither is given.
  bool at_criteria() const { return !criteria.empty() || slope; }
};

// The run's settings that every method shares.
struct RunSettings {
  std::int32_t seed = 0;  // of the bootstraps' random streams
  int replications = 0;   // bootstrap replications (0 for a method without)
  int threads = 1;        // --threads, or the cores this process may use
  bool threshold_ratio = false;  // --difference ratio or log: each pair's threshold ratio too
  // The sets the run fits, numbered 0 to sets - 1 (0: not known before the
  // fits, which must then come one at a time).  Known, a method sizes its
  // records of them at its start, so that different sets may be fitted,
  // simulated and compared on different threads at once.
  int sets = 0;
  // A results document is written: what it alone holds is formed (the
  // bootstrap's replicates, a posterior difference's histogram), and kept.
  // Without one, a comparison's memory is given back once it is reported.
  bool document = false;
};

}  // namespace tarnwick

#endif
