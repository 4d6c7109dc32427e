// The maximum-likelihood method: the fit of a psychometric function with
// guess and lapse rates in double precision (ml/ml_fit.h) and its
// parametric bootstrap on counter-based streams (bootstrap/ml_bootstrap.h),
// as records that any printer can present.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "methods/method.h"
#include "methods/ml_set_analysis.h"
#include "bootstrap/bca.h"
#include "bootstrap/dispersion_bootstrap.h"
#include "bootstrap/joint_test.h"
#include "bootstrap/ml_bootstrap.h"
#include "distributions/criterion_point.h"
#include "ml/dispersion.h"
#include "ml/group_means.h"
#include "parallel/thread_policy.h"
#include "distributions/binomial_tail.h"
#include "numerics/percentile.h"

namespace tarnwick {

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Real wide(double x) { return Real::of_double(x); }

std::string g_text(const char* pattern, double x) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, x);
  return text;
}

// The replicates of a comparison's quantities, read from both sets'
// replicates as the document is written: the differences (set < 0) or one
// set's own values.
DocumentFields replicates_of(const std::shared_ptr<const MlSetBootstrap>& first,
                            const std::shared_ptr<const MlSetBootstrap>& second, int set) {
  auto values = [&](MlQuantity q) -> DocumentValue {
    return DocumentReals{std::make_shared<const MlReplicateValues>(first, second, q, set),
                         Precision::double_precision};
  };
  return DocumentFields{{"threshold", values(MlQuantity::threshold)},
                        {"gradient", values(MlQuantity::gradient)},
                        {"inverse_gradient", values(MlQuantity::inverse_gradient)}};
}

Spread spread_of(const MlSummary& s) {
  return Spread{wide(s.sd), wide(s.lower95), wide(s.upper95), wide(s.lower90), wide(s.upper90)};
}

// The method's own settings, from the command line's model options: the
// guess rate 0 and the lapse rate 0 unless given, binomial data unless
// --overdispersion on, the maximum unless --bias-reduction.
struct MlSettings {
  MlModel model;
  const SigmoidChoice* sigmoid;
  bool overdispersion;
  std::vector<double> levels;  // of the chosen intervals (none: none)
  bool bca = false;            // BCa intervals besides the percentile ones
  unsigned shared;             // SharedParameter bits: the joint model's shared parameters
  unsigned equality_tests;     // EqualityTested bits
  bool falling;  // --falling: a fit whose slope is positive is cautioned
  // The criteria of the thresholds and slopes asked for (--criterion
  // P1,P2,...); with --slope alone, each set's own criterion.
  std::vector<double> criteria;
  bool at_criteria = false;
  bool slope = false;
};

MlSettings ml_settings_of(const ModelOptions& o) {
  MlSettings s{};
  s.sigmoid = o.sigmoid;
  s.model.sigmoid = o.sigmoid->sigmoid;
  s.model.guess = o.guess.value_or(0.0);
  s.model.fit_lapse = o.fit_lapse;
  s.model.lapse = o.fit_lapse ? 0.0 : o.lapse.value_or(0.0);
  s.model.bias_reduction = o.bias_reduction ? MlBiasReduction::median : MlBiasReduction::none;
  s.overdispersion = o.overdispersion.value_or(false);
  s.levels = o.chosen_levels();
  s.bca = o.interval == IntervalKind::bca;
  s.shared = o.shared;
  s.equality_tests = o.equality_tests;
  // --fitted-lapse fits the lapse rate within its bounds.
  if (o.lapse_range) {
    s.model.fit_lapse = true;
    s.model.lapse = 0.0;
    s.model.lapse_low = o.lapse_range->first;
    s.model.lapse_high = o.lapse_range->second;
  }
  if (o.fit_guess) {
    s.model.fit_guess = true;
    s.model.guess = 0.0;
    s.model.guess_high = ML_GUESS_MAX;
  }
  s.model.equal_asymptotes = o.equal_asymptotes;
  s.falling = o.falling;
  s.criteria = o.criteria;
  s.at_criteria = o.at_criteria();
  s.slope = o.slope;
  return s;
}

// The chosen intervals of one quantity from its replicates: the percentile
// interval at each level and, where jackknife values are given, the BCa
// interval beside it.
ChosenIntervals chosen_of(const std::vector<double>& levels, std::vector<double> values,
                          double estimate, const std::vector<double>* jackknife) {
  ChosenIntervals chosen;
  if (levels.empty() || values.empty()) return chosen;
  std::sort(values.begin(), values.end());
  const int count = static_cast<int>(values.size());
  const double bias = jackknife ? bca_bias(values, estimate) : 0.0;
  const double acceleration = jackknife ? bca_acceleration(*jackknife) : 0.0;
  for (const double level : levels) {
    const double lower = values[static_cast<std::size_t>(
        percentile_index(interval_lower_fraction(level), count))];
    const double upper = values[static_cast<std::size_t>(std::min(
        count - 1, percentile_index(interval_upper_fraction(level), count)))];
    chosen.intervals.push_back(
        LevelInterval{level, IntervalKind::percentile, wide(lower), wide(upper)});
    if (jackknife) {
      const BcaBounds b = bca_interval(values, bias, acceleration, level);
      chosen.intervals.push_back(
          LevelInterval{level, IntervalKind::bca, wide(b.lower), wide(b.upper)});
    }
  }
  return chosen;
}

// The values of a sequence, in order.
std::vector<double> values_of(const RealSequence& sequence) {
  std::vector<double> values;
  values.reserve(sequence.size());
  sequence.visit([&](std::span<const double> piece) {
    values.insert(values.end(), piece.begin(), piece.end());
  });
  return values;
}

// The words of the shared parameters and of the tests, as the heading, the
// report and the document give them.
std::vector<std::string> shared_words(unsigned shared) {
  std::vector<std::string> words;
  if (shared & SHARED_WIDTH) words.emplace_back("width");
  if (shared & SHARED_LAPSE) words.emplace_back("lapse");
  if (shared & SHARED_GUESS) words.emplace_back("guess");
  return words;
}

std::vector<std::string> test_words(unsigned tests) {
  std::vector<std::string> words;
  if (tests & TEST_THRESHOLDS) words.emplace_back("thresholds");
  if (tests & TEST_WIDTHS) words.emplace_back("widths");
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : ", ") + w;
  return text;
}

std::optional<std::string> ml_check(const ModelOptions& o) {
  const MlModel m = ml_settings_of(o).model;
  if (o.interval && *o.interval != IntervalKind::percentile && *o.interval != IntervalKind::bca)
    return std::string("\nOption --interval ") + interval_kind_name(*o.interval) +
           " belongs to the Bayesian method: give --interval percentile or bca with --method "
           "ml, or --method bayes!\n";
  if (m.bias_reduction != MlBiasReduction::none && m.fit_lapse)
    return std::string(
        "\nThe bias-reduced estimates take a fixed lapse rate: give --lapse L (or none, for "
        "0) with --bias-reduction, or --method bayes for a free lapse rate!\n");
  const MlSettings s = ml_settings_of(o);
  if (s.shared & SHARED_GUESS)
    return std::string(
        "\nThe maximum-likelihood method fixes the guess rate (--guess G, or 0), which every "
        "condition then shares: give --shared width or lapse, or --method bayes for a free "
        "guess rate!\n");
  if ((s.shared & SHARED_LAPSE) && !m.fit_lapse)
    return std::string(
        "\n--shared lapse shares a fitted lapse rate, and a fixed one is every condition's "
        "already: give --lapse fit with it!\n");
  if ((s.shared & SHARED_WIDTH) && (s.equality_tests & TEST_WIDTHS))
    return std::string(
        "\n--shared width makes the widths equal, which --test-equal widths would test: give "
        "one of them!\n");
  if ((s.shared || s.equality_tests) && m.bias_reduction != MlBiasReduction::none)
    return std::string(
        "\nThe joint model of --shared and --test-equal is fitted by maximum likelihood: give "
        "them without --bias-reduction!\n");
  if ((s.shared || s.equality_tests) && (m.fit_guess || m.equal_asymptotes || o.lapse_range))
    return std::string(
        "\nThe joint model of --shared and --test-equal takes a fixed guess rate and a lapse "
        "rate fixed or fitted within [0, 0.06]: give them without --guess fit, "
        "--equal-asymptotes and --fitted-lapse!\n");
  if ((s.shared || s.equality_tests) && s.overdispersion)
    return std::string(
        "\nThe joint model of --shared and --test-equal simulates binomial counts: give them "
        "without --overdispersion on!\n");
  if (m.equal_asymptotes && (o.guess || o.fit_guess || o.lapse))
    return std::string(
        "\nThe equal-asymptote model fits one rate for both asymptotes: leave out --guess, "
        "--afc and --lapse L with --equal-asymptotes (--fitted-lapse LO,HI bounds the rate)!\n");
  if (m.equal_asymptotes && !(m.lapse_high < 0.5))
    return "\nEqual asymptotes up to " + g_text("%g", m.lapse_high) +
           " leave no room between them: give an upper bound below 0.5 with --fitted-lapse!\n";
  if (m.bias_reduction != MlBiasReduction::none && (m.fit_guess || m.equal_asymptotes))
    return std::string(
        "\nThe bias-reduced estimates take fixed rates: give --guess G and --lapse L (or none) "
        "with --bias-reduction!\n");
  if (m.fit_guess && !(ML_GUESS_MAX + (m.fit_lapse ? m.lapse_high : m.lapse) < 1))
    return "\nA guess rate fitted up to " + g_text("%g", ML_GUESS_MAX) +
           " leaves no room below the lapse rate: give a lapse rate (or an upper bound with "
           "--fitted-lapse) below " + g_text("%g!\n", 1 - ML_GUESS_MAX);
  if (o.lapse_range && o.lapse)
    return std::string(
        "\nOptions --fitted-lapse and --lapse L both set the lapse rate: give --fitted-lapse LO,HI "
        "(with or without --lapse fit) for a fitted one, or --lapse L alone for a fixed one!\n");
  if (m.fit_lapse && !m.fit_guess && !m.equal_asymptotes && !(m.guess + m.lapse_high < 1))
    return "\nA lapse rate fitted up to " + g_text("%g", m.lapse_high) +
           " leaves no room above the guess rate " + g_text("%g: ", m.guess) +
           "give a smaller upper bound with --fitted-lapse LO,HI!\n";
  // Each criterion of a list strictly between the fixed rates.
  const bool lapse_fitted = m.fit_lapse || m.equal_asymptotes;
  if (std::optional<std::string> refusal =
          criteria_refusal(o, m.fit_guess || m.equal_asymptotes ? 0.0 : m.guess,
                           1.0 - (lapse_fitted ? m.lapse_low : m.lapse), lapse_fitted))
    return refusal;
  return std::nullopt;
}

MethodHeading ml_heading(const MlSettings& settings) {
  const MlModel& m = settings.model;
  MethodHeading h;
  h.title = "maximum likelihood, P(x) = g + (1 - g - l) F(a + b x)";
  h.settings.emplace_back("sigmoid F:", settings.sigmoid->description);
  const std::string lapse_bounds =
      g_text("fitted within [%g, ", m.lapse_low) + g_text("%g]", m.lapse_high);
  h.settings.emplace_back("guess rate g:", m.equal_asymptotes ? std::string("the lapse rate")
                                           : m.fit_guess ? g_text("fitted within [0, %g]", m.guess_high)
                                                         : g_text("%g", m.guess));
  h.settings.emplace_back("lapse rate l:", m.equal_asymptotes ? lapse_bounds + ", = g"
                                           : m.fit_lapse      ? lapse_bounds
                                                              : g_text("%g (fixed)", m.lapse));
  if (settings.falling)
    h.settings.emplace_back("direction:", "falling (slope b < 0, from 1 - l down to g)");
  // Lines of the new options only where they are given, so that the
  // heading of a run without them stays as it was.
  if (m.bias_reduction != MlBiasReduction::none)
    h.settings.emplace_back("estimates:", "median bias-reduced (adjusted score)");
  if (settings.overdispersion)
    h.settings.emplace_back("bootstrap:", "overdispersed, by the lack of fit of all sets");
  if (!settings.levels.empty())
    h.settings.emplace_back("intervals:", settings.bca ? "percentile and BCa (levels jackknifed)"
                                                       : "percentile");
  if (settings.shared)
    h.settings.emplace_back("shared:", joined(shared_words(settings.shared)) +
                                           " (one for all of an observer's conditions)");
  if (settings.equality_tests)
    h.settings.emplace_back("tests:", "equal " + joined(test_words(settings.equality_tests)) +
                                          " (likelihood ratio, per observer)");
  const DocumentValue lapse =
      m.fit_lapse || m.equal_asymptotes
          ? DocumentFields{{"fitted", true},
                           {"range", std::vector<DocumentValue>{
                                         m.lapse_low == 0 ? DocumentValue(0)
                                                          : DocumentValue(wide(m.lapse_low)),
                                         wide(m.lapse_high)}}}
          : DocumentFields{{"fitted", false}, {"value", wide(m.lapse)}};
  const DocumentValue guess =
      m.equal_asymptotes ? DocumentFields{{"fitted", true}, {"equal_to", "lapse"}}
      : m.fit_guess
          ? DocumentFields{{"fitted", true},
                           {"range", std::vector<DocumentValue>{0, wide(m.guess_high)}}}
          : DocumentValue(wide(m.guess));
  h.document = DocumentFields{
      {"sigmoid", settings.sigmoid->name}, {"guess", guess}, {"lapse", lapse}};
  if (settings.overdispersion) h.document.emplace_back("overdispersion", true);
  if (settings.falling) h.document.emplace_back("direction", "falling");
  if (m.bias_reduction != MlBiasReduction::none)
    h.document.emplace_back("bias_reduction", "median");
  if (!settings.levels.empty()) {
    std::vector<DocumentValue> levels, kinds{"percentile"};
    for (const double level : settings.levels) levels.push_back(wide(level));
    if (settings.bca) kinds.push_back("bca");
    h.document.emplace_back(
        "intervals", DocumentFields{{"levels", std::move(levels)}, {"kinds", std::move(kinds)}});
  }
  const auto list = [](const std::vector<std::string>& words) {
    return std::vector<DocumentValue>(words.begin(), words.end());
  };
  if (settings.shared) h.document.emplace_back("shared", list(shared_words(settings.shared)));
  if (settings.equality_tests)
    h.document.emplace_back("equality_tests", list(test_words(settings.equality_tests)));
  if (settings.at_criteria) {
    h.settings.emplace_back("at criteria:", at_criteria_words(settings.criteria, settings.slope));
    h.document.emplace_back("at_criteria", at_criteria_document(settings.criteria, settings.slope));
  }
  return h;
}

NoFitCause cause_of(const MlFit& fit) {
  switch (fit.cause) {
    case MlCause::all_at_chance:
      return NoFitCause::all_at_chance;
    case MlCause::all_at_top:
      return NoFitCause::all_at_top;
    case MlCause::separation:
      return NoFitCause::separation;
    case MlCause::no_trend:
      return NoFitCause::no_trend;
    case MlCause::criterion_outside:
      return NoFitCause::criterion_outside;
    case MlCause::none:
      break;
  }
  return fit.status == MlStatus::not_converged ? NoFitCause::not_converged : NoFitCause::invalid;
}

// Whether a level lies so far above the model's ceiling top = 1 - lapse
// that the model cannot have given it: its count or more has a probability
// below NO_ROOM_P at that ceiling.
constexpr double NO_ROOM_P = 1e-3;
bool leaves_no_room(const DataSet& set, double top) {
  for (int i = 0; i < set.level_count; ++i)
    if (set.positives[i] > top * set.trials[i] &&
        binomial_upper_tail(set.positives[i], set.trials[i], top) < NO_ROOM_P)
      return true;
  return false;
}

// The share of replicates without an estimate above which the intervals may
// be too narrow: in simulations of 2AFC data, the 95 % intervals of runs
// that dropped 5-10 % covered the truth in only 64-93 % of them, in two
// designs of three (bench/dropped_replicates_coverage.py).
constexpr double DROPPED_SHARE = 0.05;

class MlRun final : public MethodRun {
 public:
  MlRun(const MlSettings& ml, const RunSettings& settings)
      : ml_(ml), settings_(settings), sets_(static_cast<std::size_t>(settings.sets)) {}
  SetFit fit(const DataSet& set, int number, int threads) override;
  DocumentFields simulate(int number, const BootstrapProgress* progress, int threads) override;
  PairResult compare(int first, int second, const BootstrapProgress* progress,
                     int threads) override;
  std::optional<SetSpread> own_spread(int number) override;
  std::optional<JointResult> joint(std::span<const int> sets, int threads) override;
  std::optional<ObserverGroup> group(std::span<const std::pair<int, int>> pairs,
                                     std::span<const Comparison* const> comparisons,
                                     double span) override;
  void release() override { sets_.clear(); }
  // Each pair's differences and each set's values once, three doubles a
  // replicate each (some 22 bytes a value as written).
  double document_bytes(std::size_t pairs) const override {
    return (static_cast<double>(pairs) + static_cast<double>(settings_.sets)) * 3.0 *
           settings_.replications * 22.0;
  }

 private:
  // The method's own record of a set: its analysis, the data as fitted
  // (on the sigmoid's scale), and its bootstrap replicates once simulated.
  struct Fitted {
    MlSetAnalysis analysis;
    DataSet fitted;
    std::shared_ptr<const MlSetBootstrap> replicates;
    bool positive_levels;  // every level above 0, as a ratio of thresholds needs
    double threshold;      // as a level
    MlDispersion dispersion;  // estimated with --overdispersion on
    // Once simulated: whether every replicate has an estimate, and then the
    // summaries of the set's own replicates, which every comparison with
    // another such set gives (the same values in the same order).
    bool all_estimated = false;
    MlSummary own[3] = {};
    // With BCa intervals: the estimates (the threshold as a level) and
    // their jackknife values, each level of the data left out in turn
    // (empty where a refit without a level has no estimate).
    double estimates[3] = {};
    std::vector<double> jackknife[3];
    // With thresholds at the criteria asked for: the criteria, the fit's
    // threshold and slope at each and, once simulated, each replicate's
    // (NaN where the replicate has no estimate or does not reach it).
    std::vector<double> criteria;
    std::vector<CriterionPoint> points;
    std::vector<std::vector<double>> replicate_thresholds, replicate_slopes;
  };
  // The thresholds and slopes at the criteria of a pair's differences, or
  // of set k's own (k 0 or 1), over the replicates where both sets have
  // estimates and both reach the criterion.
  std::vector<AtCriterion> at_criteria(const Fitted& first, const Fitted& second, int k) const;
  void replicates_at_criteria(Fitted* set, const MlSetBootstrap& replicates) const;
  // The chosen intervals of a pair's differences, or of set k's own
  // values (k 0 or 1), over the replicates where both have estimates.
  ChosenIntervals chosen(const std::shared_ptr<const MlSetBootstrap>& first_replicates,
                         const std::shared_ptr<const MlSetBootstrap>& second_replicates,
                         const Fitted& first, const Fitted& second, int k, int q) const;
  void jackknife_levels(Fitted* set) const;
  ThresholdRatio ratio_of(const Fitted& first, const Fitted& second) const;
  const Fitted& fitted(int number) const { return *sets_.at(static_cast<std::size_t>(number)); }
  // The dispersion of every set fitted, together (formed once, when the
  // first set is simulated: every set is fitted by then).
  // Formed once, by whichever set's simulation or comparison asks first
  // (they may run on several threads at once).
  const MlDispersion& pooled_dispersion_of_sets();
  std::once_flag pooled_once_;
  std::optional<MlDispersion> pooled_;
  MlSettings ml_;
  RunSettings settings_;
  std::vector<std::unique_ptr<Fitted>> sets_;
};

// The jackknife of a set's estimates for its BCa intervals: each level
// left out in turn and the rest fitted with the same model.  A set with
// fewer than three levels, or a refit without an estimate, gives none.
void MlRun::jackknife_levels(Fitted* set) const {
  const MlFit& f = set->analysis.fit;
  const LevelScale scale = ml_.sigmoid->scale;
  set->estimates[0] = to_level(scale, f.threshold);
  set->estimates[1] = f.gradient;
  set->estimates[2] = f.inverse_gradient;
  const DataSet& data = set->fitted;
  const int n = data.level_count;
  if (n < 3) return;
  std::vector<double> values[3];
  std::vector<double> levels;
  std::vector<int> trials, positives;
  for (int out = 0; out < n; ++out) {
    levels.clear();
    trials.clear();
    positives.clear();
    for (int i = 0; i < n; ++i)
      if (i != out) {
        levels.push_back(data.double_levels[i]);
        trials.push_back(data.trials[i]);
        positives.push_back(data.positives[i]);
      }
    const MlFit g = ml_fit(levels, trials, positives, ml_.model, data.double_criterion);
    if (g.status != MlStatus::converged) return;
    values[0].push_back(to_level(scale, g.threshold));
    values[1].push_back(g.gradient);
    values[2].push_back(g.inverse_gradient);
  }
  for (int q = 0; q < 3; ++q) set->jackknife[q] = std::move(values[q]);
}

SetFit MlRun::fit(const DataSet& set, int number, int) {
  const MlModel& model = ml_.model;
  // On the logarithmic scale (the Weibull function) the fit and its
  // bootstrap take the logarithms of the levels as read (in double
  // precision), and the threshold and the curve are given back as levels.
  const LevelScale scale = ml_.sigmoid->scale;
  auto fitted = std::make_unique<DataSet>(set);
  for (int i = 0; i < set.level_count; ++i)
    if (!on_scale(scale, set.double_levels[i])) {
      SetFit refused;
      refused.no_fit = NoFit{NoFitCause::nonpositive_level, set.double_criterion,
                             model.guess, 1.0 - model.lapse};
      refused.simulable = false;
      return refused;
    }
  if (scale != LevelScale::linear)
    for (int i = 0; i < set.level_count; ++i)
      fitted->double_levels[i] = to_scale(scale, set.double_levels[i]);
  auto level_of = [&](double x) { return to_level(scale, x); };
  MlSetAnalysis a = analyse_set_ml(*fitted, model);
  const MlFit& f = a.fit;
  SetFit fit;
  fit.degenerate_code = static_cast<int>(a.degeneracy);
  if (a.degeneracy != Degeneracy::none) fit.cautions.push_back(Caution::degenerate);
  if (f.status != MlStatus::converged) {
    // A fitted rate as the fit left it (its lower bound, where the counts
    // gave the cause).
    const bool rate_fitted = model.fit_lapse || model.equal_asymptotes;
    const double lapse = rate_fitted ? (std::isfinite(f.lapse) ? f.lapse : model.lapse_low)
                                     : model.lapse;
    const double guess = model.equal_asymptotes ? lapse
                         : model.fit_guess      ? (std::isfinite(f.guess) ? f.guess : 0.0)
                                                : model.guess;
    fit.no_fit = NoFit{cause_of(f), set.double_criterion, guess, 1.0 - lapse,
                       rate_fitted};
    fit.simulable = false;
  }
  // Levels above the ceiling explain a lack of fit, and the caution on them
  // says what to do about it.
  if (!model.fit_lapse && model.lapse > 0 && leaves_no_room(set, 1.0 - model.lapse))
    fit.advice.push_back(Advice{AdviceKind::no_room, 1.0 - model.lapse});
  else if (!ml_.overdispersion && f.p_value < LACK_OF_FIT_P)
    fit.advice.push_back(Advice{AdviceKind::lack_of_fit_overdispersion, f.p_value});
  if (model.guess == 0 && !model.fit_guess && !model.equal_asymptotes)
    advise_on_forced_choice(set, true, &fit.advice);
  if ((model.fit_lapse || model.equal_asymptotes) && f.status == MlStatus::converged) {
    // The lower bound 0 in the words it always had.
    if (f.lapse == model.lapse_low && model.lapse_low > 0)
      fit.advice.push_back(Advice{AdviceKind::lapse_at_lower_bound, f.lapse});
    else if (f.lapse == model.lapse_low || f.lapse == model.lapse_high)
      fit.advice.push_back(Advice{AdviceKind::lapse_at_bound, f.lapse});
  }
  if (ml_.falling && f.status == MlStatus::converged && f.slope > 0)
    fit.advice.push_back(Advice{AdviceKind::slope_against_direction, f.slope});
  fit.estimates[THRESHOLD] = wide(level_of(f.threshold));
  fit.estimates[GRADIENT] = wide(f.gradient);
  fit.estimates[INVERSE_GRADIENT] = wide(f.inverse_gradient);
  if (model.fit_guess || model.equal_asymptotes)
    fit.rows.push_back(EstimateRow{"guess rate: ", wide(f.guess)});
  if (model.fit_lapse || model.equal_asymptotes)
    fit.rows.push_back(EstimateRow{"lapse rate: ", wide(f.lapse)});
  fit.lack_of_fit =
      LackOfFit{LackOfFit::Kind::deviance, wide(f.deviance), f.df, wide(f.p_value), f.iterations};
  for (const PlotPoint& p : a.curve)
    fit.curve.push_back(FitPoint{wide(level_of(p.level)), wide(p.proportion)});
  fit.document = DocumentFields{{"intercept", wide(f.intercept)},
                                {"slope", wide(f.slope)},
                                {"threshold", wide(level_of(f.threshold))},
                                {"gradient", wide(f.gradient)},
                                {"inverse_gradient", wide(f.inverse_gradient)},
                                {"df", f.df},
                                {"converged", f.status == MlStatus::converged},
                                {"lapse", wide(f.lapse)},
                                {"deviance", wide(f.deviance)},
                                {"p_value", wide(f.p_value)},
                                {"iterations", f.iterations},
                                {"log_likelihood", wide(f.log_likelihood)}};
  if (model.fit_guess || model.equal_asymptotes) fit.document.emplace_back("guess", wide(f.guess));
  MlDispersion dispersion;
  if (ml_.overdispersion && f.status == MlStatus::converged) {
    const std::size_t n = static_cast<std::size_t>(fitted->level_count);
    dispersion = ml_dispersion(std::span<const double>(fitted->double_levels.data(), n),
                               std::span<const int>(fitted->trials.data(), n),
                               std::span<const int>(fitted->positives.data(), n), model, f);
    fit.rows.push_back(EstimateRow{"dispersion: ", wide(dispersion.phi)});
    fit.document.emplace_back(
        "dispersion",
        dispersion.estimated
            ? DocumentFields{{"estimated", true},
                             {"pearson_chi_squared", wide(dispersion.pearson)},
                             {"df", wide(dispersion.df)},
                             {"levels", dispersion.levels},
                             {"phi", wide(dispersion.phi)}}
            : DocumentFields{{"estimated", false}});
  }
  if (sets_.size() <= static_cast<std::size_t>(number)) sets_.resize(number + 1);
  bool positive = true;
  for (int i = 0; i < set.level_count; ++i) positive = positive && set.double_levels[i] > 0;
  const double threshold = level_of(f.threshold);
  auto record = std::make_unique<Fitted>(
      Fitted{std::move(a), *fitted, nullptr, positive, threshold, std::move(dispersion), false,
             {}, {}, {}, {}, {}, {}, {}});
  if (ml_.at_criteria && std::isfinite(f.slope) && f.slope != 0.0) {
    record->criteria = ml_.criteria.empty() ? std::vector<double>{set.double_criterion}
                                            : ml_.criteria;
    for (const double c : record->criteria) {
      const CriterionPoint p = criterion_point(model.sigmoid, scale, c, f.center, f.center_z,
                                               f.slope, f.guess, f.lapse);
      record->points.push_back(p);
      fit.at_criteria.push_back(AtCriterion{c, wide(p.threshold), wide(p.slope), {}, {}, 0});
    }
  }
  if (ml_.bca && record->analysis.fit.status == MlStatus::converged) {
    jackknife_levels(record.get());
    // The jackknife values, level by level, so that the intervals can be
    // formed again from the document (null where there are none).
    const auto values = [&](int q) -> DocumentValue {
      if (record->jackknife[q].empty()) return DocumentValue();
      return reals_of(record->jackknife[q], Precision::double_precision);
    };
    fit.document.emplace_back("jackknife", DocumentFields{{"threshold", values(0)},
                                                          {"gradient", values(1)},
                                                          {"inverse_gradient", values(2)}});
  }
  sets_[static_cast<std::size_t>(number)] = std::move(record);
  return fit;
}

const MlDispersion& MlRun::pooled_dispersion_of_sets() {
  std::call_once(pooled_once_, [this] {
    std::vector<MlDispersion> each;
    for (const std::unique_ptr<Fitted>& set : sets_)
      if (set) each.push_back(set->dispersion);
    pooled_ = pooled_dispersion(each);
  });
  return *pooled_;
}

MlBootstrapSet bootstrap_set(const DataSet& set, const MlFit& fit) {
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  return MlBootstrapSet{std::span<const double>(set.double_levels.data(), n),
                        std::span<const int>(set.trials.data(), n), set.double_criterion, fit};
}

// Each set's replicates once, from its own substream (its place in the
// run), for every comparison it is part of.
DocumentFields MlRun::simulate(int number, const BootstrapProgress* progress, int allowed) {
  Fitted& own = *sets_.at(static_cast<std::size_t>(number));
  const int threads = ml_bootstrap_threads(own.fitted.level_count, settings_.replications, allowed);
  MlSetBootstrap replicates = ml_set_bootstrap(
      bootstrap_set(own.fitted, own.analysis.fit), ml_.model, settings_.replications,
      static_cast<std::uint64_t>(settings_.seed), static_cast<std::uint64_t>(number), threads,
      progress);
  // Overdispersed data: each replicate moved by its own variance factor, on
  // the sigmoid's scale.
  DocumentFields fields;
  if (ml_.overdispersion) {
    const MlDispersion& pooled = pooled_dispersion_of_sets();
    disperse_replicates(&replicates, own.analysis.fit, pooled,
                        static_cast<std::uint64_t>(settings_.seed));
    fields.emplace_back("bootstrap_dispersion",
                        pooled.estimated
                            ? DocumentFields{{"estimated", true},
                                             {"pearson_chi_squared", wide(pooled.pearson)},
                                             {"df", wide(pooled.df)},
                                             {"levels", pooled.levels},
                                             {"phi", wide(pooled.phi)}}
                            : DocumentFields{{"estimated", false}});
  }
  if (!own.criteria.empty()) replicates_at_criteria(&own, replicates);
  // The thresholds as levels.
  if (ml_.sigmoid->scale != LevelScale::linear)
    for (double& threshold : replicates.threshold)
      threshold = to_level(ml_.sigmoid->scale, threshold);
  own.replicates = std::make_shared<const MlSetBootstrap>(std::move(replicates));
  const MlPairSummary alone = ml_pair_summary(*own.replicates, *own.replicates, allowed);
  own.all_estimated = alone.no_estimate == 0;
  for (int q = 0; q < 3; ++q) own.own[q] = alone.sets[0][q];
  fields.insert(fields.begin(),
                {"bootstrap_p_value", wide(ml_deviance_p_value(*own.replicates))});
  return fields;
}

PairResult MlRun::compare(int first_number, int second_number, const BootstrapProgress*,
                          int threads) {
  const Fitted& first_set = fitted(first_number);
  const Fitted& second_set = fitted(second_number);
  const std::shared_ptr<const MlSetBootstrap>& first = first_set.replicates;
  const std::shared_ptr<const MlSetBootstrap>& second = second_set.replicates;
  const bool known = first_set.all_estimated && second_set.all_estimated;
  MlPairSummary b = ml_pair_summary(*first, *second, threads, !known);
  if (known)
    for (int q = 0; q < 3; ++q) {
      b.sets[0][q] = first_set.own[q];
      b.sets[1][q] = second_set.own[q];
    }
  PairResult result;
  Comparison& c = result.comparison;
  c.replications = b.replications;
  c.without_estimate = b.no_estimate;
  if (b.no_estimate == b.replications) {
    c.status = Comparison::Status::no_estimate;
    return result;
  }
  if (ml_.overdispersion && !pooled_dispersion_of_sets().estimated)
    c.advice.push_back(Advice{AdviceKind::dispersion_unknown, 0});
  const double dropped = static_cast<double>(b.no_estimate) / b.replications;
  if (dropped > DROPPED_SHARE) c.advice.push_back(Advice{AdviceKind::replicates_dropped, dropped});
  c.spread[THRESHOLD] = spread_of(b.differences[0]);
  c.spread[GRADIENT] = spread_of(b.differences[1]);
  c.spread[INVERSE_GRADIENT] = spread_of(b.differences[2]);
  if (!ml_.levels.empty())
    for (int q = 0; q < 3; ++q) c.chosen[q] = chosen(first, second, first_set, second_set, -1, q);
  for (int k = 0; k < 2; ++k) {
    result.sets[k] = SetSpread{
        {spread_of(b.sets[k][0]), spread_of(b.sets[k][1]), spread_of(b.sets[k][2])}, {}, {}, {}};
    if (!ml_.levels.empty())
      for (int q = 0; q < 3; ++q)
        result.sets[k]->chosen[q] = chosen(first, second, first_set, second_set, k, q);
    if (settings_.document) result.sets[k]->replicates = replicates_of(first, second, k);
    c.lack_of_fit_p_value[k] = wide(b.deviance_p_value[k]);
  }
  if (!first_set.criteria.empty() && !second_set.criteria.empty()) {
    c.at_criteria = at_criteria(first_set, second_set, -1);
    for (int k = 0; k < 2; ++k) result.sets[k]->at_criteria = at_criteria(first_set, second_set, k);
  }
  if (settings_.threshold_ratio)
    c.ratio = ratio_of(fitted(first_number), fitted(second_number));
  c.document_head = DocumentFields{{"no_estimate", b.no_estimate}};
  if (settings_.document)
    c.document_tail = DocumentFields{{"replicates", replicates_of(first, second, -1)}};
  return result;
}

// The random-effects mean of the observers' threshold differences (the
// fits' own) with their bootstrap SDs, beside their plain mean.
std::optional<ObserverGroup> MlRun::group(std::span<const std::pair<int, int>> pairs,
                                          std::span<const Comparison* const> comparisons, double) {
  std::vector<double> differences, sds;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    differences.push_back(fitted(pairs[i].second).threshold - fitted(pairs[i].first).threshold);
    sds.push_back(comparisons[i]->spread[THRESHOLD].sd.value());
  }
  return ml_group_means(differences, sds);
}

// A set's own replicates summarised as a pair's are, the set taken as its
// own partner: the replicates with an estimate, in order.
std::optional<SetSpread> MlRun::own_spread(int number) {
  const std::shared_ptr<const MlSetBootstrap>& own = fitted(number).replicates;
  if (!own) return std::nullopt;
  const MlPairSummary b = ml_pair_summary(*own, *own, settings_.threads);
  if (b.no_estimate == b.replications) return std::nullopt;
  SetSpread spread{{spread_of(b.sets[0][0]), spread_of(b.sets[0][1]), spread_of(b.sets[0][2])},
                   replicates_of(own, own, 0), {}, {}};
  if (!ml_.levels.empty())
    for (int q = 0; q < 3; ++q)
      spread.chosen[q] = chosen(own, own, fitted(number), fitted(number), 0, q);
  if (!fitted(number).criteria.empty())
    spread.at_criteria = at_criteria(fitted(number), fitted(number), 0);
  return spread;
}

// Each replicate's line through its threshold at the set's criterion
// (on the sigmoid's scale, the dispersion's move made), with its own rates
// where the model fits them, gives its threshold and slope at each
// criterion.
void MlRun::replicates_at_criteria(Fitted* set, const MlSetBootstrap& replicates) const {
  const MlModel& model = ml_.model;
  const double criterion = set->fitted.double_criterion;
  const std::size_t n = replicates.size();
  const bool rates = !replicates.guess.empty();
  set->replicate_thresholds.assign(set->criteria.size(), std::vector<double>(n, NaN));
  set->replicate_slopes.assign(set->criteria.size(), std::vector<double>(n, NaN));
  for (std::size_t r = 0; r < n; ++r) {
    if (!replicates.estimated(r)) continue;
    const double guess = rates ? replicates.guess[r] : model.guess;
    const double lapse = rates ? replicates.lapse[r] : model.lapse;
    const double z = criterion_z(model.sigmoid, criterion, guess, lapse);
    for (std::size_t c = 0; c < set->criteria.size(); ++c) {
      const CriterionPoint p =
          criterion_point(model.sigmoid, ml_.sigmoid->scale, set->criteria[c],
                          replicates.threshold[r], z, replicates.gradient[r], guess, lapse);
      set->replicate_thresholds[c][r] = p.threshold;
      set->replicate_slopes[c][r] = p.slope;
    }
  }
}

std::vector<AtCriterion> MlRun::at_criteria(const Fitted& first, const Fitted& second,
                                            int k) const {
  std::vector<AtCriterion> rows;
  const std::size_t criteria = std::min(first.criteria.size(), second.criteria.size());
  const MlSetBootstrap& a = *first.replicates;
  const MlSetBootstrap& b = *second.replicates;
  for (std::size_t c = 0; c < criteria; ++c) {
    // Sets of different criteria of their own (--slope alone) have no
    // difference at a criterion.
    if (k < 0 && first.criteria[c] != second.criteria[c]) continue;
    const Fitted& own = k == 1 ? second : first;
    AtCriterion row{own.criteria[c], {}, {}, {}, {}, 0};
    const CriterionPoint& p = first.points[c];
    const CriterionPoint& q = second.points[c];
    row.threshold = wide(k < 0 ? q.threshold - p.threshold : k == 0 ? p.threshold : q.threshold);
    row.slope = wide(k < 0 ? q.slope - p.slope : k == 0 ? p.slope : q.slope);
    for (int quantity = 0; quantity < 2; ++quantity) {
      const std::vector<double>& x =
          (quantity == 0 ? first.replicate_thresholds : first.replicate_slopes)[c];
      const std::vector<double>& y =
          (quantity == 0 ? second.replicate_thresholds : second.replicate_slopes)[c];
      const std::vector<double>& xt = first.replicate_thresholds[c];
      const std::vector<double>& yt = second.replicate_thresholds[c];
      std::vector<double> values;
      int left_out = 0;
      for (std::size_t r = 0; r < a.size() && r < b.size(); ++r) {
        if (!a.estimated(r) || !b.estimated(r)) continue;
        if (!std::isfinite(xt[r]) || !std::isfinite(yt[r])) {
          ++left_out;
          continue;
        }
        values.push_back(k < 0 ? y[r] - x[r] : k == 0 ? x[r] : y[r]);
      }
      row.left_out = left_out;
      (quantity == 0 ? row.threshold_spread : row.slope_spread) = spread_of(ml_summary(&values));
    }
    rows.push_back(row);
  }
  return rows;
}

ChosenIntervals MlRun::chosen(const std::shared_ptr<const MlSetBootstrap>& first_replicates,
                              const std::shared_ptr<const MlSetBootstrap>& second_replicates,
                              const Fitted& first, const Fitted& second, int k, int q) const {
  const MlQuantity quantity = static_cast<MlQuantity>(q);
  std::vector<double> values =
      values_of(MlReplicateValues(first_replicates, second_replicates, quantity, k));
  if (!ml_.bca) return chosen_of(ml_.levels, std::move(values), 0.0, nullptr);
  // A difference's jackknife: a level of either set left out, the other
  // set as fitted (Efron and Tibshirani, sec. 14.3, for two samples).
  const std::size_t quantity_index = static_cast<std::size_t>(q);
  double estimate = 0.0;
  std::vector<double> jackknife;
  if (k >= 0) {
    const Fitted& own = k == 0 ? first : second;
    estimate = own.estimates[quantity_index];
    jackknife = own.jackknife[quantity_index];
  } else if (!first.jackknife[quantity_index].empty() &&
             !second.jackknife[quantity_index].empty()) {
    estimate = second.estimates[quantity_index] - first.estimates[quantity_index];
    for (const double t : first.jackknife[quantity_index])
      jackknife.push_back(second.estimates[quantity_index] - t);
    for (const double t : second.jackknife[quantity_index])
      jackknife.push_back(t - first.estimates[quantity_index]);
  }
  ChosenIntervals chosen = chosen_of(ml_.levels, std::move(values), estimate, &jackknife);
  return chosen;
}

// The ratio of the thresholds second / first, and the spread of its
// logarithm over the replicates in which both thresholds are above 0 (the
// percentiles of the logarithm, exponentiated, are the ratio's own).
ThresholdRatio MlRun::ratio_of(const Fitted& first, const Fitted& second) const {
  ThresholdRatio ratio;
  if (!first.positive_levels || !second.positive_levels) {
    ratio.gap = RatioGap::nonpositive_level;
    return ratio;
  }
  if (!(first.threshold > 0 && second.threshold > 0)) {
    ratio.gap = RatioGap::nonpositive_threshold;
    return ratio;
  }
  ratio.estimate = wide(second.threshold / first.threshold);
  const MlSetBootstrap& a = *first.replicates;
  const MlSetBootstrap& b = *second.replicates;
  std::vector<double> logs;
  logs.reserve(a.size());
  for (std::size_t r = 0; r < a.size() && r < b.size(); ++r) {
    if (!a.estimated(r) || !b.estimated(r)) continue;
    if (a.threshold[r] > 0 && b.threshold[r] > 0)
      logs.push_back(std::log(b.threshold[r]) - std::log(a.threshold[r]));
    else
      ++ratio.nonpositive;
  }
  ratio.replicates = static_cast<int>(logs.size());
  if (logs.empty()) {
    ratio.gap = RatioGap::nonpositive_threshold;
    return ratio;
  }
  if (!ml_.levels.empty()) {
    // The log ratio's intervals exponentiated; its BCa jackknife a level
    // of either set left out, where every jackknife threshold is above 0.
    const double estimate = std::log(second.threshold) - std::log(first.threshold);
    std::vector<double> jackknife;
    bool positive = !first.jackknife[0].empty() && !second.jackknife[0].empty();
    for (const double t : first.jackknife[0]) positive = positive && t > 0;
    for (const double t : second.jackknife[0]) positive = positive && t > 0;
    if (positive) {
      for (const double t : first.jackknife[0])
        jackknife.push_back(std::log(second.threshold) - std::log(t));
      for (const double t : second.jackknife[0])
        jackknife.push_back(std::log(t) - std::log(first.threshold));
    }
    ratio.chosen = chosen_of(ml_.levels, logs, estimate, ml_.bca ? &jackknife : nullptr);
    for (LevelInterval& i : ratio.chosen.intervals) {
      i.lower = wide(std::exp(i.lower.value()));
      i.upper = wide(std::exp(i.upper.value()));
    }
  }
  const MlSummary s = ml_summary(&logs);
  ratio.log_sd = wide(s.sd);
  ratio.lower95 = wide(std::exp(s.lower95));
  ratio.upper95 = wide(std::exp(s.upper95));
  ratio.lower90 = wide(std::exp(s.lower90));
  ratio.upper90 = wide(std::exp(s.upper90));
  return ratio;
}

// The substreams of the joint models' simulations, beyond those of the
// sets (their places in the run): four for each first set of an observer.
constexpr std::uint64_t JOINT_SUBSTREAMS = std::uint64_t{1} << 32;

std::optional<JointResult> MlRun::joint(std::span<const int> numbers, int threads) {
  if (!ml_.shared && !ml_.equality_tests) return std::nullopt;
  const MlModel& model = ml_.model;
  JointResult result;
  result.sets.assign(numbers.begin(), numbers.end());
  result.shared = shared_words(ml_.shared);
  if (numbers.size() < 2) {
    result.no_fit = "fewer than two conditions have estimates: none is modelled with another";
    return result;
  }
  std::vector<MlJointCondition> conditions;
  MlJointPoint start;
  for (const int n : numbers) {
    const Fitted& f = fitted(n);
    const std::size_t count = static_cast<std::size_t>(f.fitted.level_count);
    conditions.push_back(
        MlJointCondition{std::span<const double>(f.fitted.double_levels.data(), count),
                         std::span<const int>(f.fitted.trials.data(), count),
                         std::span<const int>(f.fitted.positives.data(), count),
                         f.fitted.double_criterion});
    start.threshold.push_back(f.analysis.fit.threshold);
    start.slope.push_back(f.analysis.fit.slope);
    start.lapse.push_back(f.analysis.fit.lapse);
  }
  const unsigned shared = ((ml_.shared & SHARED_WIDTH) ? ML_SHARED_SLOPE : 0u) |
                          ((ml_.shared & SHARED_LAPSE) ? ML_SHARED_LAPSE : 0u);
  const MlJointFit fit = ml_joint_fit(conditions, model, shared, start);
  const std::uint64_t seed = static_cast<std::uint64_t>(settings_.seed);
  const std::uint64_t substream = JOINT_SUBSTREAMS + 4 * static_cast<std::uint64_t>(numbers[0]);
  const LevelScale scale = ml_.sigmoid->scale;
  auto level_of = [scale](double x) { return to_level(scale, x); };
  if (!fit.converged) {
    result.no_fit =
        "the joint model has no maximum-likelihood fit: it did not converge, or its likelihood "
        "has no finite maximum";
    return result;
  }
  result.log_likelihood = fit.log_likelihood;
  result.parameters = fit.parameters;
  // With parameters shared, the joint model's own estimates and their
  // spread; without, the joint model is the conditions' own fits.
  if (ml_.shared) {
    const MlJointSpread spread =
        ml_joint_spread(conditions, model, shared, fit, settings_.replications, seed, substream,
                        threads, level_of);
    result.replications = spread.replications;
    result.dropped = spread.dropped;
    const bool any = spread.dropped < spread.replications;
    auto spread_or = [&](const std::vector<MlSummary>& s, std::size_t c) {
      return any ? std::optional<Spread>(spread_of(s[c])) : std::nullopt;
    };
    if (shared & ML_SHARED_SLOPE)
      result.estimates.push_back(
          JointEstimate{"gradient", -1, wide(fit.point.slope[0]), spread_or(spread.slope, 0)});
    if (shared & ML_SHARED_LAPSE)
      result.estimates.push_back(
          JointEstimate{"lapse rate", -1, wide(fit.point.lapse[0]), spread_or(spread.lapse, 0)});
    for (std::size_t c = 0; c < numbers.size(); ++c) {
      result.estimates.push_back(JointEstimate{"threshold", numbers[c],
                                               wide(level_of(fit.point.threshold[c])),
                                               spread_or(spread.threshold, c)});
      if (!(shared & ML_SHARED_SLOPE))
        result.estimates.push_back(JointEstimate{"gradient", numbers[c], wide(fit.point.slope[c]),
                                                 spread_or(spread.slope, c)});
      if (model.fit_lapse && !(shared & ML_SHARED_LAPSE))
        result.estimates.push_back(JointEstimate{"lapse rate", numbers[c],
                                                 wide(fit.point.lapse[c]),
                                                 spread_or(spread.lapse, c)});
    }
  }
  const int replications = std::max(settings_.replications, ML_EQUALITY_LEAST_REPLICATIONS);
  for (const unsigned tested : {TEST_THRESHOLDS, TEST_WIDTHS}) {
    if (!(ml_.equality_tests & tested)) continue;
    const MlEqualityTest t = ml_equality_test(
        conditions, model, shared, tested == TEST_THRESHOLDS ? ML_SHARED_THRESHOLD : ML_SHARED_SLOPE,
        fit, replications, seed, substream + (tested == TEST_THRESHOLDS ? 1 : 2), threads);
    EqualityTest e;
    e.parameter = tested == TEST_THRESHOLDS ? "thresholds" : "widths";
    if (!t.usable) {
      e.not_made = "the model with equal " + e.parameter +
                   " has no maximum-likelihood fit (it did not converge)";
    } else if (t.dropped == t.replications) {
      e.not_made = "no simulation from the model with equal " + e.parameter +
                   " could be fitted by both models";
    }
    e.statistic = t.statistic;
    e.df = t.df;
    e.asymptotic_p = t.asymptotic_p;
    e.replications = t.replications;
    e.dropped = t.dropped;
    e.bootstrap_p = t.bootstrap_p;
    const MlJointFit* both[2] = {&t.separate, &t.equal};
    for (int m = 0; m < 2; ++m) {
      e.log_likelihood[m] = both[m]->log_likelihood;
      e.parameters[m] = both[m]->parameters;
      e.aic[m] = t.aic[m];
      e.bic[m] = t.bic[m];
    }
    result.tests.push_back(std::move(e));
  }
  return result;
}

std::unique_ptr<MethodRun> start_ml(const ModelOptions& model, const RunSettings& settings) {
  return std::make_unique<MlRun>(ml_settings_of(model), settings);
}
}  // namespace

// The method's row of the table of methods (method.cpp).
extern const FittingMethod ML_METHOD;
const FittingMethod ML_METHOD{
    "ml",
    "maximum likelihood with guess and lapse rates",
    "the maximum-likelihood method",
    "maximum-likelihood fit",
    true,
    "RESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR",
    ComparisonKind::bootstrap,
    ReplicationRule::method_limit,
    ML_MOST_REPLICATIONS,
    SIGMOID_OPTION | GUESS_OPTION | LAPSE_OPTION | RATIO_OPTION | OVERDISPERSION_OPTION |
        BIAS_REDUCTION_OPTION | INTERVALS_OPTION | SHARED_OPTION | EQUALITY_TEST_OPTION |
        LAPSE_RANGE_OPTION | FALLING_OPTION | EQUAL_ASYMPTOTES_OPTION | CRITERIA_OPTION |
        SLOPE_OPTION,
    ml_check,
    [](const ModelOptions& model) { return ml_heading(ml_settings_of(model)); },
    start_ml,
    ANY_NUMBER_OF_LEVELS,
    true};

}  // namespace tarnwick
