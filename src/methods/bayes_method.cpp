// The Bayesian method: the posterior of a psychometric function with guess
// and lapse rates and overdispersion under the published default priors
// (Schuett, Harmeling, Macke and Wichmann, 2016, Vision Research 122) or,
// by default, with eta 0 or free as the data weigh the binomial model
// against the beta-binomial one (bayes/eta_mixture.h; --priors psignifit
// for the published priors alone), integrated on a grid
// (bayes/bayes_fit.h), and the posteriors of the differences of two
// conditions by convolution (bayes/bayes_difference.h), as records that any
// printer can present.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "methods/degenerate_check.h"
#include "methods/direction_check.h"
#include "methods/method.h"
#include "bayes/bayes_difference.h"
#include "bayes/bayes_equality.h"
#include "bayes/bayes_fit.h"
#include "bayes/bayes_problem.h"
#include "bayes/bayes_shared.h"
#include "bayes/psychometric.h"
#include "bayes/eta_mixture.h"
#include "bayes/marginal.h"
#include "bayes/observer_group.h"
#include "distributions/sigmoid.h"
#include "numerics/percentile.h"
#include "numerics/shortest_interval.h"

namespace tarnwick {

namespace {
Real wide(double x) { return Real::of_double(x); }

// Bins of the histogram of a difference's posterior in the document.
constexpr int DIFFERENCE_BINS = 120;

std::string g_text(const char* pattern, double x) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, x);
  return text;
}

DocumentValue pair_of(double a, double b) {
  return std::vector<DocumentValue>{wide(a), wide(b)};
}

DocumentValue histogram_of(const Marginal& m) {
  return DocumentFields{
      {"low", wide(m.low)},
      {"high", wide(m.high)},
      {"mass", reals_of(m.mass, Precision::double_precision)}};
}

// The spread of a posterior: half the distance between its 15.87 % and
// 84.13 % points (as the bootstraps give it) and its credible intervals.
Spread spread_of(const BayesEstimate& e) {
  return Spread{wide(e.sd), wide(e.interval.lower95), wide(e.interval.upper95),
                wide(e.interval.lower90), wide(e.interval.upper90)};
}

// The joint posterior of m and w: the rectangle, and the masses of its bins
// in rows of equal midpoint.
DocumentValue joint_of(const JointMarginal& j) {
  std::vector<DocumentValue> rows;
  for (int i = 0; i < j.midpoint_bins; ++i) {
    const auto row = j.mass.begin() + static_cast<std::ptrdiff_t>(i) * j.width_bins;
    rows.push_back(reals_of(std::vector<double>(row, row + j.width_bins),
                            Precision::double_precision));
  }
  return DocumentFields{
      {"midpoint", DocumentFields{{"low", wide(j.midpoint_low)}, {"high", wide(j.midpoint_high)}}},
      {"width", DocumentFields{{"low", wide(j.width_low)}, {"high", wide(j.width_high)}}},
      {"mass", std::move(rows)}};
}

// The posterior predictive intervals of a level, as proportions of its
// trials (none for a level of more trials than they are formed for).
DocumentFields predictive_of(const PredictiveInterval& p) {
  if (p.trials == 0) return {};
  const double n = p.trials;
  return DocumentFields{
      {"predictive", DocumentFields{{"ci95", pair_of(p.lower95 / n, p.upper95 / n)},
                                    {"ci90", pair_of(p.lower90 / n, p.upper90 / n)}}}};
}

DocumentValue posterior_of(const BayesEstimate& e) {
  DocumentFields fields{{"at_maximum", wide(e.at_maximum)},
                        {"median", wide(e.interval.median)},
                        {"ci95", pair_of(e.interval.lower95, e.interval.upper95)},
                        {"ci90", pair_of(e.interval.lower90, e.interval.upper90)}};
  if (!e.marginal.mass.empty()) fields.emplace_back("density", histogram_of(e.marginal));
  return fields;
}

DocumentValue rate_of(bool fitted, double value, const char* prior) {
  return fitted ? DocumentFields{{"fitted", true}, {"prior", prior}}
                : DocumentFields{{"fitted", false}, {"value", wide(value)}};
}

// The method's own settings, from the command line's model options: a rate
// given is fixed, else free; the dispersion free unless switched off.
struct BayesMethodSettings {
  BayesModel model;
  const SigmoidChoice* sigmoid;
  bool mixture;  // the default priors (bayes/eta_mixture.h), else psignifit 4's
  std::vector<double> levels;  // of the chosen intervals (none: none)
  bool hdi = false;            // highest-density intervals besides the central ones
  std::optional<double> rope;  // --rope W: each threshold difference's P(|D| <= W)
  unsigned equality_tests = 0;  // --test-equal: EqualityTested bits
  unsigned shared = 0;          // --shared: SharedParameter bits
  // The criteria of the thresholds and slopes asked for (--criterion
  // P1,P2,...); with --slope alone, each set's own criterion.
  std::vector<double> criteria;
  bool at_criteria = false;
  bool slopes = false;
};

// The chosen intervals of a posterior known by its quantile function: the
// central interval at each level and, with hdi, the highest-density one
// beside it; and the posterior mean (none where it is NaN).
// For a reciprocal (the gradient, whose quantiles are those of 1/gradient
// reciprocated), the central interval is 1/gradient's reciprocated, to the
// bit as its 95 % and 90 % intervals are.
ChosenIntervals chosen_of(const BayesMethodSettings& settings,
                          const std::function<double(double)>& quantile, double mean,
                          const std::function<double(double)>* reciprocal_of = nullptr) {
  ChosenIntervals chosen;
  if (settings.levels.empty()) return chosen;
  if (std::isfinite(mean)) chosen.mean = wide(mean);
  for (const double level : settings.levels) {
    const double lower = interval_lower_fraction(level), upper = interval_upper_fraction(level);
    chosen.intervals.push_back(
        reciprocal_of
            ? LevelInterval{level, IntervalKind::central, wide(1.0 / (*reciprocal_of)(upper)),
                            wide(1.0 / (*reciprocal_of)(lower))}
            : LevelInterval{level, IntervalKind::central, wide(quantile(lower)),
                            wide(quantile(upper))});
    if (settings.hdi) {
      const ShortestInterval h = shortest_interval(quantile, level);
      chosen.intervals.push_back(
          LevelInterval{level, IntervalKind::hdi, wide(h.lower), wide(h.upper)});
    }
  }
  return chosen;
}

BayesMethodSettings bayes_settings_of(const ModelOptions& o) {
  BayesMethodSettings s{};
  s.sigmoid = o.sigmoid;
  s.mixture = !o.psignifit_priors;
  BayesModel& m = s.model;
  m.eta_mixture = s.mixture;
  m.sigmoid = o.sigmoid->sigmoid;
  m.scale = o.sigmoid->scale;
  m.equal_asymptotes = o.equal_asymptotes;
  m.fit_guess = !o.guess.has_value() && !o.equal_asymptotes;
  m.guess = o.guess.value_or(0.0);
  m.fit_lapse = !o.lapse.has_value();
  m.lapse = o.lapse.value_or(0.0);
  m.fit_eta = o.overdispersion.value_or(true) && !o.eta;
  m.eta = o.eta.value_or(0.0);
  s.rope = o.rope;
  s.equality_tests = o.equality_tests;
  s.shared = o.shared;
  s.criteria = o.criteria;
  s.at_criteria = o.at_criteria();
  s.slopes = o.slope;
  if (o.width) {
    m.fit_width = false;
    m.width = *o.width;
  }
  if (o.lapse_prior) std::tie(m.lapse_a, m.lapse_b) = *o.lapse_prior;
  if (o.guess_prior) std::tie(m.guess_a, m.guess_b) = *o.guess_prior;
  if (o.eta_prior) std::tie(m.eta_a, m.eta_b) = *o.eta_prior;
  m.falling = o.falling;
  if (o.stimulus_range) {
    m.has_range = true;
    m.range_low = o.stimulus_range->first;
    m.range_high = o.stimulus_range->second;
  }
  s.levels = o.chosen_levels();
  s.hdi = o.interval == IntervalKind::hdi;
  return s;
}

// "Beta(a, b)" as the heading and the document name a prior.
std::string beta_text(double a, double b) {
  return g_text("Beta(%g, ", a) + g_text("%g)", b);
}

std::optional<std::string> bayes_check(const ModelOptions& o) {
  if (o.interval && *o.interval != IntervalKind::central && *o.interval != IntervalKind::hdi)
    return std::string("\nOption --interval ") + interval_kind_name(*o.interval) +
           " belongs to the maximum-likelihood bootstrap: give --interval central or hdi "
           "with --method bayes, or --method ml!\n";
  if (o.equal_asymptotes && (o.guess || o.lapse))
    return std::string(
        "\nThe equal-asymptote model fits one rate for both asymptotes: leave out --guess, "
        "--afc and --lapse L with --equal-asymptotes (--beta-lapse A,B sets the rate's prior)!\n");
  if (o.guess_prior && (o.guess || o.equal_asymptotes))
    return std::string(
        "\nOption --beta-guess is the prior of a free guess rate: leave out --guess G, --afc "
        "and --equal-asymptotes with it!\n");
  if (o.lapse_prior && o.lapse)
    return std::string(
        "\nOption --beta-lapse is the prior of a free lapse rate: leave out --lapse L with it!\n");
  if (o.eta && o.overdispersion)
    return std::string(
        "\nOption --eta fixes the dispersion: leave out --overdispersion with it!\n");
  if (o.eta_prior && (o.eta || o.overdispersion == std::optional<bool>(false)))
    return std::string(
        "\nOption --beta-eta is the prior of a free dispersion: leave out --eta and "
        "--overdispersion off with it!\n");
  if ((o.shared & SHARED_LAPSE) && o.lapse)
    return std::string(
        "\n--shared lapse shares a free lapse rate, and a fixed one is every condition's "
        "already: give --shared lapse without --lapse!\n");
  if ((o.shared & SHARED_GUESS) && o.guess)
    return std::string(
        "\n--shared guess shares a free guess rate, and a fixed one (--guess or --afc) is "
        "every condition's already: give --shared guess without them!\n");
  if ((o.shared & SHARED_WIDTH) && (o.equality_tests & TEST_WIDTHS))
    return std::string(
        "\n--shared width makes the widths equal, which --test-equal widths would test: give "
        "one of them!\n");
  if (o.shared && o.equality_tests)
    return std::string(
        "\nThe Bayesian method's Bayes factors compare conditions whose parameters are each "
        "their own: give --shared and --test-equal in separate runs with --method bayes!\n");
  if ((o.shared || o.equality_tests) && (o.falling || o.equal_asymptotes || o.width))
    return std::string(
        "\nThe Bayesian method's joint models (--shared, --test-equal) take rising functions "
        "with their own rates and a free width: give them without --falling, "
        "--equal-asymptotes and --width!\n");
  // Each criterion of a list strictly between the fixed rates (a free rate
  // from 0).
  if (std::optional<std::string> refusal = criteria_refusal(
          o, o.equal_asymptotes ? 0.0 : o.guess.value_or(0.0), 1.0 - o.lapse.value_or(0.0), false))
    return refusal;
  return std::nullopt;
}

MethodHeading bayes_heading(const BayesMethodSettings& settings) {
  const BayesModel& m = settings.model;
  MethodHeading h;
  h.title = "Bayesian posterior, P(x) = g + (1 - g - l) S(x; m, w), beta-binomial";
  h.settings.emplace_back("sigmoid S:", settings.sigmoid->description);
  const std::string guess_prior = beta_text(m.guess_a, m.guess_b) + " on [0, 0.5]";
  const std::string lapse_prior = beta_text(m.lapse_a, m.lapse_b) + " on [0, 0.5]";
  const std::string eta_prior = beta_text(m.eta_a, m.eta_b);
  h.settings.emplace_back("guess rate g:", m.equal_asymptotes ? std::string("the lapse rate")
                                           : m.fit_guess      ? "free, prior " + guess_prior
                                                              : g_text("%g (fixed)", m.guess));
  h.settings.emplace_back("lapse rate l:", m.fit_lapse ? "free, prior " + lapse_prior +
                                                             (m.equal_asymptotes ? ", = g" : "")
                                                       : g_text("%g (fixed)", m.lapse));
  if (!m.fit_width)
    h.settings.emplace_back("width w:", g_text("%g (fixed)", m.width));
  h.settings.emplace_back("dispersion:", !m.fit_eta ? (m.eta > 0 ? g_text("eta = %g (fixed)", m.eta)
                                                                 : "none (eta = 0, the binomial law)")
                                         : settings.mixture
                                             ? "eta 0 or free, prior 1/2 at 0 and 1/2 " + eta_prior
                                             : "eta free, prior " + eta_prior);
  if (m.falling)
    h.settings.emplace_back("direction:", "falling (S from 0.95 down to 0.05 over w)");
  h.settings.emplace_back(
      "priors:", m.has_range
                     ? g_text("m and w from the stimulus range [%g, ", m.range_low) +
                           g_text("%g]", m.range_high)
                     : std::string("m and w from the range of the levels"));
  h.document = DocumentFields{
      {"sigmoid", settings.sigmoid->name},
      {"guess", m.equal_asymptotes ? DocumentFields{{"fitted", true}, {"equal_to", "lapse"}}
                                   : rate_of(m.fit_guess, m.guess, guess_prior.c_str())},
      {"lapse", rate_of(m.fit_lapse, m.lapse, lapse_prior.c_str())},
      {"overdispersion", m.fit_eta},
      {"priors", settings.mixture ? "mixture" : "psignifit"},
      {"stimulus_range",
       m.has_range ? pair_of(m.range_low, m.range_high) : DocumentValue()}};
  // Lines of the new options only where they are given, so that the
  // heading of a run without them stays as it was.
  if (!settings.levels.empty()) {
    h.settings.emplace_back("intervals:", settings.hdi ? "central and highest-density, and the mean"
                                                       : "central, and the mean");
    std::vector<DocumentValue> levels, kinds{"central"};
    for (const double level : settings.levels) levels.push_back(wide(level));
    if (settings.hdi) kinds.push_back("hdi");
    h.document.emplace_back(
        "intervals", DocumentFields{{"levels", std::move(levels)}, {"kinds", std::move(kinds)}});
  }
  // Only where given, so that the heading of a run without it stays as it was.
  if (settings.rope) {
    h.settings.emplace_back("equivalence:",
                            g_text("threshold differences within [-%g, ", *settings.rope) +
                                g_text("%g] (--rope)", *settings.rope));
    h.document.emplace_back("rope", wide(*settings.rope));
  }
  if (settings.shared) {
    std::vector<DocumentValue> words;
    std::string text;
    for (const auto& [bit, word] : {std::pair{SHARED_WIDTH, "width"}, std::pair{SHARED_LAPSE, "lapse"},
                                    std::pair{SHARED_GUESS, "guess"}})
      if (settings.shared & bit) {
        words.emplace_back(word);
        text += (text.empty() ? "" : ", ") + std::string(word);
      }
    h.settings.emplace_back("shared:", text + " (one for all of an observer's conditions)");
    h.document.emplace_back("shared", std::move(words));
  }
  if (settings.equality_tests) {
    std::vector<DocumentValue> words;
    if (settings.equality_tests & TEST_THRESHOLDS) words.emplace_back("thresholds");
    if (settings.equality_tests & TEST_WIDTHS) words.emplace_back("widths");
    std::string text;
    for (const DocumentValue& w : words)
      text += (text.empty() ? "" : ", ") + std::get<std::string>(w.value);
    h.settings.emplace_back("tests:", "equal " + text + " (Bayes factor, per observer)");
    h.document.emplace_back("equality_tests", std::move(words));
  }
  // The new choices only where they are made, so that the document of a
  // run without them stays as it was.
  if (!m.fit_width)
    h.document.emplace_back("width", DocumentFields{{"fitted", false}, {"value", wide(m.width)}});
  if (!m.fit_eta && m.eta > 0)
    h.document.emplace_back("eta", DocumentFields{{"fitted", false}, {"value", wide(m.eta)}});
  if (m.fit_eta && (m.eta_a != 1.0 || m.eta_b != 10.0))
    h.document.emplace_back("eta_prior", eta_prior);
  if (m.falling) h.document.emplace_back("direction", "falling");
  if (settings.at_criteria) {
    h.settings.emplace_back("at criteria:", at_criteria_words(settings.criteria, settings.slopes));
    h.document.emplace_back("at_criteria", at_criteria_document(settings.criteria, settings.slopes));
  }
  return h;
}

// The priors of one set as its ranges set them: m uniform on [low, high]
// with raised-cosine flanks over its support, w uniform on [2 d, s] rising
// from d and falling to 3 s, each on the levels or, with the Weibull
// function, on their logarithms.
DocumentValue prior_of(const BayesFit& b) {
  const BayesPriors& p = b.priors;
  auto rate = [](bool fitted, double high, double a, double shape_b) {
    return fitted ? DocumentValue(DocumentFields{{"beta", pair_of(a, shape_b)},
                                                 {"support", pair_of(0, high)}})
                  : DocumentValue();
  };
  const BayesModel& m = b.model;
  // The mixture prior's point mass at eta = 0 beside the Beta density.
  DocumentValue eta_prior = rate(m.fit_eta, 1.0, m.eta_a, m.eta_b);
  if (m.fit_eta && std::isfinite(b.binomial_weight))
    eta_prior = DocumentFields{{"beta", pair_of(m.eta_a, m.eta_b)}, {"support", pair_of(0, 1.0)},
                               {"p_zero", wide(BINOMIAL_PRIOR)}};
  return DocumentFields{
      {"scale", b.model.scale == LevelScale::logarithmic ? "log level" : "level"},
      {"midpoint", DocumentFields{{"uniform", pair_of(p.low, p.high)},
                                  {"support", pair_of(p.midpoint_low, p.midpoint_high)}}},
      {"width", m.fit_width ? DocumentValue(DocumentFields{
                                  {"uniform", pair_of(2.0 * p.step, p.spread)},
                                  {"support", pair_of(p.width_low, p.width_high)}})
                            : DocumentValue()},
      {"lapse", rate(m.fit_lapse, p.lapse_high, m.lapse_a, m.lapse_b)},
      {"guess", rate(m.fit_guess, p.guess_high, m.guess_a, m.guess_b)},
      {"eta", eta_prior}};
}

// The fine pass's grid: per parameter its box, its nodes and their map.
DocumentValue grid_of(const BayesFit& b) {
  const char* const names[5] = {"midpoint", "width", "lapse", "guess", "eta"};
  DocumentFields axes;
  for (int k = 0; k < 5; ++k) {
    const BayesGridAxis& a = b.grid[k];
    DocumentFields axis{{"low", wide(a.low)}, {"high", wide(a.high)}, {"nodes", a.nodes}};
    if (a.scale > 0) {
      axis.emplace_back("asinh_centre", wide(a.centre));
      axis.emplace_back("asinh_scale", wide(a.scale));
    }
    axes.emplace_back(names[k], std::move(axis));
  }
  // The points of this grid (under the mixture priors the beta-binomial
  // model's; the fit's grid_points counts both models').
  long long points = 1;
  for (const BayesGridAxis& a : b.grid) points *= a.nodes;
  return DocumentFields{{"points", points}, {"axes", std::move(axes)}};
}

NoFitCause cause_of(BayesStatus status) {
  switch (status) {
    case BayesStatus::impossible_model:
      return NoFitCause::impossible_model;
    case BayesStatus::criterion_outside:
      return NoFitCause::criterion_outside;
    case BayesStatus::one_level:
      return NoFitCause::one_level;
    case BayesStatus::nonpositive_level:
      return NoFitCause::nonpositive_level;
    case BayesStatus::range_too_narrow:
      return NoFitCause::range_too_narrow;
    case BayesStatus::range_too_wide:
      return NoFitCause::range_too_wide;
    case BayesStatus::ok:
    case BayesStatus::invalid_input:
      break;
  }
  return NoFitCause::invalid;
}

// Most posterior mass of a threshold at or below 0 that a ratio of
// thresholds leaves out (the rest of the posterior, renormalised, is the
// posterior of the threshold given that it is above 0).
constexpr double RATIO_MASS_AT_OR_BELOW_0 = 1e-3;

// The posterior of a threshold's natural logarithm, from its marginal (the
// part above 0, from its 1e-7 quantile there), or an empty marginal where
// the threshold's posterior has more than RATIO_MASS_AT_OR_BELOW_0 at or
// below 0.
Marginal log_marginal(const Marginal& m) {
  if (m.mass.empty() || !(m.high > 0)) return Marginal{};
  const double below = m.low < 0 ? marginal_cdf(m, 0.0) : 0.0;
  if (!(below <= RATIO_MASS_AT_OR_BELOW_0)) return Marginal{};
  const double low = m.low > 0 ? m.low : marginal_quantile(m, below + (1 - below) * 1e-7);
  if (!(low > 0) || !(low < m.high)) return Marginal{};
  return marginal_from_cdf(std::log(low), std::log(m.high), MARGINAL_BINS, [&](double x) {
    const double p = (marginal_cdf(m, std::exp(x)) - below) / (1 - below);
    return p < 0 ? 0.0 : p > 1 ? 1.0 : p;
  });
}

// What the comparisons read of a set's posterior: the marginals of its
// threshold, gradient and 1/gradient, kept as their masses alone (the
// tables of their distribution functions formed again for each pair, the
// same numbers, some 0.5 % of its convolutions' work), its threshold at the
// maximum, whether that crosses the criterion, and its grid's points.
struct SetPosterior {
  Marginal threshold, gradient, inverse_gradient;
  double threshold_at_maximum = 0.0;
  // Of the threshold, gradient and 1/gradient: the value at the maximum,
  // and whether it is exact (no spread: a gradient of a fixed width).
  double at_maximum[ESTIMATES] = {};
  bool exact[ESTIMATES] = {};
  Crossing crossing = Crossing::crosses;
  long grid_points = 0;
  bool positive_levels = true;  // every level above 0
  // At the criteria asked for: the thresholds' and slopes' marginals and
  // their values at the maximum.
  std::vector<double> criteria;
  std::vector<Marginal> thresholds_at, slopes_at;
  std::vector<double> thresholds_at_maximum, slopes_at_maximum;
};

Marginal masses_only(Marginal m) {
  m.cdf = {};
  m.cdf_integral = {};
  return m;
}

Marginal tabulated(const Marginal& kept) {
  Marginal m = kept;
  if (!m.mass.empty()) marginal_tables(m);
  return m;
}

// A set's posterior as the comparisons read it, its marginals tabulated.
struct PairSide {
  Marginal threshold, gradient, inverse_gradient;
  const SetPosterior& set;
  explicit PairSide(const SetPosterior& s)
      : threshold(tabulated(s.threshold)),
        gradient(tabulated(s.gradient)),
        inverse_gradient(tabulated(s.inverse_gradient)),
        set(s) {}
};

// The ratio of the thresholds second / first: its posterior is that of the
// difference of their logarithms, exponentiated.
ThresholdRatio ratio_of(const PairSide& first, const PairSide& second, bool positive_levels,
                        const BayesMethodSettings& settings) {
  ThresholdRatio ratio;
  if (!positive_levels) {
    ratio.gap = RatioGap::nonpositive_level;
    return ratio;
  }
  if (first.set.crossing != Crossing::crosses || second.set.crossing != Crossing::crosses) {
    ratio.gap = RatioGap::no_threshold;
    return ratio;
  }
  const Marginal a = log_marginal(first.threshold);
  const Marginal b = log_marginal(second.threshold);
  const double at1 = first.set.threshold_at_maximum, at2 = second.set.threshold_at_maximum;
  if (a.mass.empty() || b.mass.empty() || !(at1 > 0) || !(at2 > 0)) {
    ratio.gap = RatioGap::nonpositive_threshold;
    return ratio;
  }
  const BayesDifference d = marginal_difference(a, b);
  ratio.estimate = wide(at2 / at1);
  ratio.median = wide(std::exp(d.interval.median));
  ratio.log_sd = wide(d.sd);
  ratio.lower95 = wide(std::exp(d.interval.lower95));
  ratio.upper95 = wide(std::exp(d.interval.upper95));
  ratio.lower90 = wide(std::exp(d.interval.lower90));
  ratio.upper90 = wide(std::exp(d.interval.upper90));
  ratio.probability_above_one = wide(d.probability_positive);
  // The ratio's intervals at the levels asked for: those of the log ratio,
  // exponentiated (its mean is not its log's exponentiated: none is given).
  ratio.chosen = chosen_of(
      settings, [&](double p) { return std::exp(difference_quantile(a, b, p)); },
      std::numeric_limits<double>::quiet_NaN());
  return ratio;
}

class BayesRun final : public MethodRun {
 public:
  BayesRun(const BayesMethodSettings& bayes, const RunSettings& settings)
      : bayes_(bayes),
        settings_(settings),
        sets_(static_cast<std::size_t>(settings.sets)),
        joint_fits_(static_cast<std::size_t>(settings.sets)),
        counts_(static_cast<std::size_t>(settings.sets)) {}
  SetFit fit(const DataSet& set, int number, int threads) override;
  PairResult compare(int first, int second, const BootstrapProgress* progress,
                     int threads) override;
  std::optional<JointResult> joint(std::span<const int> sets, int threads) override;
  std::optional<ObserverGroup> group(std::span<const std::pair<int, int>> pairs,
                                     std::span<const Comparison* const> comparisons,
                                     double span) override;
  void release() override {
    sets_.clear();
    joint_fits_.clear();
    counts_.clear();
  }
  // Some 10 kB a pair (three histograms of DIFFERENCE_BINS) and 155 kB a
  // set (its posteriors' histograms, the joint of m and w, the levels'
  // predictive intervals and its curve).
  double document_bytes(std::size_t pairs) const override {
    return static_cast<double>(pairs) * 10e3 + static_cast<double>(settings_.sets) * 155e3;
  }

 private:
  BayesMethodSettings bayes_;
  RunSettings settings_;
  // What the comparisons read of each set's posterior (each set's own
  // record, so that sets fitted at once on different threads write
  // different memory).
  std::vector<std::unique_ptr<const SetPosterior>> sets_;
  // With --shared or --test-equal, what the joint posterior and the Bayes
  // factors read of each set's fit (its marginals of the threshold and, for
  // the widths' test, of w), and with --shared its counts; sized for the
  // run's sets at the start, so that sets fitted at once on different
  // threads write different records and never resize the vectors.
  std::vector<std::unique_ptr<const BayesFit>> joint_fits_;
  struct Counts {
    std::vector<double> levels;
    std::vector<int> trials, positives;
    double criterion = 0;
  };
  std::vector<std::unique_ptr<const Counts>> counts_;
};

SetFit BayesRun::fit(const DataSet& set, int number, int threads) {
  const BayesModel& model = bayes_.model;
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  const std::span<const double> levels(set.double_levels.data(), n);
  const std::span<const int> trials(set.trials.data(), n), positives(set.positives.data(), n);
  BayesSettings grid;
  grid.threads = threads;
  grid.figure_views = settings_.document;
  // Where the run's threads are shared among fits at once (a table's), each
  // fit's grid is not kept but computed again: the memory of a fit in
  // flight then stays near 1 MB, not 10, for some 40 % more work per fit.
  grid.keep_values = threads >= settings_.threads;
  const double criterion = set.double_criterion;
  if (bayes_.at_criteria) {
    grid.criteria = bayes_.criteria.empty() ? std::vector<double>{criterion} : bayes_.criteria;
    grid.slopes = bayes_.slopes;
  }
  auto b = std::make_unique<BayesFit>(bayes_fit(levels, trials, positives, criterion, model, grid));
  SetFit fit;
  const Degeneracy degeneracy = check_degenerate(trials, positives);
  fit.degenerate_code = static_cast<int>(degeneracy);
  if (degeneracy != Degeneracy::none) fit.cautions.push_back(Caution::degenerate);
  if (b->status != BayesStatus::ok) {
    fit.no_fit = NoFit{cause_of(b->status), set.double_criterion, model.guess,
                       1.0 - model.lapse, model.fit_lapse};
    fit.simulable = false;
    return fit;
  }
  if (!model.fit_guess && !model.equal_asymptotes && model.guess == 0)
    advise_on_forced_choice(set, true, &fit.advice);
  // Forced-choice data with the guess rate fitted freely: on 2AFC data the
  // free guess rate's fit can fall near 0, taking the threshold far below
  // the truth, as a fixed guess rate of 0 does.
  if (model.fit_guess && !model.equal_asymptotes)
    advise_on_forced_choice(set, true, &fit.advice, AdviceKind::forced_choice_free_guess);
  {
    // The levels on the scale of the fit, where the prepared problem
    // accepted them.
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = to_scale(model.scale, levels[i]);
    const double z = trend_z(x, trials, positives);
    if (model.falling ? z > DIRECTION_Z : z < -DIRECTION_Z)
      fit.advice.push_back(Advice{AdviceKind::data_against_direction, z});
  }
  if (b->threshold_often_undefined)
    fit.advice.push_back(Advice{AdviceKind::threshold_undefined, b->threshold_undefined});
  if (b->prior_dominates_threshold) fit.advice.push_back(Advice{AdviceKind::prior_dominates, 0});
  if (b->overdispersed)
    fit.advice.push_back(Advice{AdviceKind::overdispersed, b->eta.interval.median});
  fit.crossing = b->crossing_at_maximum;
  fit.no_threshold_posterior = b->threshold.marginal.mass.empty();
  const BayesEstimate* estimates[ESTIMATES] = {&b->threshold, &b->gradient, &b->inverse_gradient};
  SetSpread own{};
  for (int k = 0; k < ESTIMATES; ++k) {
    fit.estimates[k] = wide(estimates[k]->at_maximum);
    own.spread[k] = spread_of(*estimates[k]);
    // The gradient's quantiles are the reciprocals of 1/gradient's (as its
    // 95 % and 90 % intervals are), its mean its own histogram's.
    const Marginal& marginal = estimates[k]->marginal;
    const Marginal& inverse = b->inverse_gradient.marginal;
    const std::function<double(double)> inverse_quantile = [&](double p) {
      return marginal_quantile(inverse, p);
    };
    if (!marginal.mass.empty())
      own.chosen[k] = chosen_of(
          bayes_,
          [&](double p) {
            return k == GRADIENT ? 1.0 / marginal_quantile(inverse, 1.0 - p)
                                 : marginal_quantile(marginal, p);
          },
          marginal_mean(marginal), k == GRADIENT ? &inverse_quantile : nullptr);
  }
  for (const BayesAtCriterion& row : b->at_criteria) {
    AtCriterion at{row.criterion, wide(row.threshold.at_maximum), wide(row.slope.at_maximum),
                   spread_of(row.threshold), spread_of(row.slope), 0};
    fit.at_criteria.push_back(AtCriterion{row.criterion, at.threshold, at.slope, {}, {}, 0});
    own.at_criteria.push_back(at);
  }
  fit.spread = std::move(own);
  fit.rows.push_back(EstimateRow{"midpoint m: ", wide(b->midpoint.at_maximum)});
  fit.rows.push_back(EstimateRow{"width w:    ", wide(b->width.at_maximum)});
  if (model.fit_lapse) fit.rows.push_back(EstimateRow{"lapse rate: ", wide(b->lapse.at_maximum)});
  if (model.fit_guess) fit.rows.push_back(EstimateRow{"guess rate: ", wide(b->guess.at_maximum)});
  if (model.fit_eta) fit.rows.push_back(EstimateRow{"eta:        ", wide(b->eta.at_maximum)});
  fit.lack_of_fit = LackOfFit{LackOfFit::Kind::dispersion, wide(b->eta.interval.median), 0,
                              Real(), 0, wide(b->eta.interval.lower95),
                              wide(b->eta.interval.upper95)};
  if (!model.fit_eta) fit.lack_of_fit.value = Real();
  if (model.fit_eta && std::isfinite(b->binomial_weight))
    fit.lack_of_fit.zero_probability = wide(b->binomial_weight);
  for (const BayesCurvePoint& p : b->curve) {
    fit.curve.push_back(FitPoint{wide(p.level), wide(p.proportion)});
    fit.curve_band.emplace_back(wide(p.lower95), wide(p.upper95));
  }
  // The line z = a + b x of the sigmoid, its midpoint where z is the
  // sigmoid's median.
  const double slope = b->gradient.at_maximum;
  const double intercept = sigmoid_quantile(model.sigmoid, 0.5) - slope * b->midpoint.at_maximum;
  const int free = 1 + (model.fit_width ? 1 : 0) + (model.fit_lapse ? 1 : 0) +
                   (model.fit_guess ? 1 : 0) + (model.fit_eta ? 1 : 0);
  fit.document = DocumentFields{{"intercept", wide(intercept)},
                                {"slope", wide(slope)},
                                {"threshold", wide(b->threshold.at_maximum)},
                                {"gradient", wide(b->gradient.at_maximum)},
                                {"inverse_gradient", wide(b->inverse_gradient.at_maximum)},
                                {"df", set.level_count - free},
                                {"converged", true},
                                {"midpoint", wide(b->midpoint.at_maximum)},
                                {"width", wide(b->width.at_maximum)},
                                {"lapse", wide(b->lapse.at_maximum)},
                                {"guess", wide(b->guess.at_maximum)},
                                {"eta", wide(b->eta.at_maximum)},
                                {"log_posterior", wide(b->log_posterior_at_maximum)},
                                {"threshold_undefined", wide(b->threshold_undefined)},
                                {"grid_points", static_cast<long long>(b->grid_points)}};
  // The posteriors' histograms, and the views for figures, are the
  // document's alone.
  if (settings_.document) {
    // Under the mixture prior, eta's posterior probability of 0 beside the
    // posterior of eta > 0 (its density).
    DocumentValue eta_posterior = posterior_of(b->eta);
    if (std::isfinite(b->binomial_weight))
      std::get<DocumentFields>(eta_posterior.value)
          .emplace_back("p_zero", wide(b->binomial_weight));
    DocumentFields posterior{{"threshold", posterior_of(b->threshold)},
                             {"gradient", posterior_of(b->gradient)},
                             {"inverse_gradient", posterior_of(b->inverse_gradient)},
                             {"midpoint", posterior_of(b->midpoint)},
                             {"width", posterior_of(b->width)},
                             {"lapse", posterior_of(b->lapse)},
                             {"guess", posterior_of(b->guess)},
                             {"eta", eta_posterior}};
    if (!b->midpoint_width.mass.empty())
      posterior.emplace_back("midpoint_width", joint_of(b->midpoint_width));
    fit.more_document = DocumentFields{
        {"prior", prior_of(*b)}, {"grid", grid_of(*b)}, {"posterior", std::move(posterior)}};
    for (const PredictiveInterval& p : b->predictive)
      fit.level_documents.push_back(predictive_of(p));
  }
  // The comparisons read the marginals of threshold, gradient and
  // 1/gradient alone; the joint models of --shared and --test-equal the
  // fit's threshold and w, its priors and its grid.
  if (bayes_.shared || bayes_.equality_tests) {
    auto j = std::make_unique<BayesFit>();
    j->status = b->status;
    j->model = b->model;
    j->criterion = b->criterion;
    j->threshold = b->threshold;
    j->midpoint.at_maximum = b->midpoint.at_maximum;
    j->width = b->width;
    if (!(bayes_.equality_tests & TEST_WIDTHS)) j->width.marginal = Marginal{};
    j->lapse.interval = b->lapse.interval;
    j->guess.interval = b->guess.interval;
    j->threshold_undefined = b->threshold_undefined;
    j->priors = b->priors;
    for (int k = 0; k < 5; ++k) j->grid[k] = b->grid[k];
    if (joint_fits_.size() <= static_cast<std::size_t>(number)) joint_fits_.resize(number + 1);
    joint_fits_[static_cast<std::size_t>(number)] = std::move(j);
  }
  if (bayes_.shared) {
    if (counts_.size() <= static_cast<std::size_t>(number)) counts_.resize(number + 1);
    counts_[static_cast<std::size_t>(number)] = std::make_unique<const Counts>(
        Counts{std::vector<double>(levels.begin(), levels.end()),
               std::vector<int>(trials.begin(), trials.end()),
               std::vector<int>(positives.begin(), positives.end()), criterion});
  }
  auto kept = std::make_unique<SetPosterior>();
  kept->threshold = masses_only(std::move(b->threshold.marginal));
  kept->gradient = masses_only(std::move(b->gradient.marginal));
  kept->inverse_gradient = masses_only(std::move(b->inverse_gradient.marginal));
  kept->threshold_at_maximum = b->threshold.at_maximum;
  {
    const BayesEstimate* of_set[ESTIMATES] = {&b->threshold, &b->gradient, &b->inverse_gradient};
    for (int k = 0; k < ESTIMATES; ++k) {
      kept->at_maximum[k] = of_set[k]->at_maximum;
      kept->exact[k] = of_set[k]->sd == 0;
    }
  }
  for (BayesAtCriterion& row : b->at_criteria) {
    kept->criteria.push_back(row.criterion);
    kept->thresholds_at_maximum.push_back(row.threshold.at_maximum);
    kept->slopes_at_maximum.push_back(row.slope.at_maximum);
    kept->thresholds_at.push_back(masses_only(std::move(row.threshold.marginal)));
    kept->slopes_at.push_back(masses_only(std::move(row.slope.marginal)));
  }
  kept->crossing = b->crossing_at_maximum;
  kept->grid_points = b->grid_points;
  for (const double level : levels) kept->positive_levels = kept->positive_levels && level > 0;
  if (sets_.size() <= static_cast<std::size_t>(number)) sets_.resize(number + 1);
  sets_[static_cast<std::size_t>(number)] = std::move(kept);
  return fit;
}

PairResult BayesRun::compare(int first, int second, const BootstrapProgress*, int) {
  const PairSide b1(*sets_.at(static_cast<std::size_t>(first)));
  const PairSide b2(*sets_.at(static_cast<std::size_t>(second)));
  const Marginal* firsts[ESTIMATES] = {&b1.threshold, &b1.gradient, &b1.inverse_gradient};
  const Marginal* seconds[ESTIMATES] = {&b2.threshold, &b2.gradient, &b2.inverse_gradient};
  BayesDifference d[ESTIMATES];
  for (int k = 0; k < ESTIMATES; ++k) d[k] = marginal_difference(*firsts[k], *seconds[k]);
  const char* const keys[ESTIMATES] = {"threshold", "gradient", "inverse_gradient"};
  PairResult result;
  Comparison& c = result.comparison;
  c.grid_points = static_cast<int>(std::min(b1.set.grid_points, b2.set.grid_points));
  for (int k = 0; k < ESTIMATES; ++k) {
    // A gradient fixed in both sets (a fixed width) differs by its exact
    // difference, which has no spread.
    if (k > 0 && firsts[k]->mass.empty() && seconds[k]->mass.empty() && b1.set.exact[k] &&
        b2.set.exact[k]) {
      const double difference = b2.set.at_maximum[k] - b1.set.at_maximum[k];
      d[k] = BayesDifference{{difference, difference, difference, difference, difference}, 0.0,
                             difference > 0 ? 1.0 : 0.0};
    }
    const BayesDifference& e = d[k];
    c.spread[k] = Spread{wide(e.sd), wide(e.interval.lower95), wide(e.interval.upper95),
                         wide(e.interval.lower90), wide(e.interval.upper90)};
    c.median[k] = wide(e.interval.median);
    c.probability_positive[k] = wide(e.probability_positive);
    if (!firsts[k]->mass.empty() && !seconds[k]->mass.empty())
      c.chosen[k] = chosen_of(
          bayes_,
          [&](double p) { return difference_quantile(*firsts[k], *seconds[k], p); },
          marginal_mean(*seconds[k]) - marginal_mean(*firsts[k]));
    DocumentFields fields{{"median", wide(e.interval.median)},
                          {"sd", wide(e.sd)},
                          {"ci95", pair_of(e.interval.lower95, e.interval.upper95)},
                          {"ci90", pair_of(e.interval.lower90, e.interval.upper90)},
                          {"p_positive", wide(e.probability_positive)}};
    if (k == THRESHOLD && bayes_.rope) {
      const double inside = probability_within(*firsts[k], *seconds[k], *bayes_.rope);
      c.equivalence = std::pair{*bayes_.rope, inside};
      fields.emplace_back("rope", DocumentFields{{"half_width", wide(*bayes_.rope)},
                                                 {"p_inside", wide(inside)}});
    }
    // The histogram is the document's alone (and costs as much again as
    // the summary): without a document, none is formed.
    if (settings_.document) {
      const Marginal density = difference_density(*firsts[k], *seconds[k], e, DIFFERENCE_BINS);
      if (!density.mass.empty()) fields.emplace_back("density", histogram_of(density));
    }
    c.document_tail.emplace_back(keys[k], std::move(fields));
  }
  // The differences at the criteria asked for: each the posterior of the
  // difference, its median as the estimate.
  const SetPosterior& s1 = b1.set;
  const SetPosterior& s2 = b2.set;
  for (std::size_t k = 0; k < s1.criteria.size() && k < s2.criteria.size(); ++k) {
    // Sets of different criteria of their own (--slope alone) have no
    // difference at a criterion.
    if (s1.criteria[k] != s2.criteria[k]) continue;
    AtCriterion at{s1.criteria[k], {}, {}, {}, {}, 0};
    for (int quantity = 0; quantity < 2; ++quantity) {
      const Marginal x = tabulated((quantity == 0 ? s1.thresholds_at : s1.slopes_at)[k]);
      const Marginal y = tabulated((quantity == 0 ? s2.thresholds_at : s2.slopes_at)[k]);
      const BayesDifference e = marginal_difference(x, y);
      (quantity == 0 ? at.threshold : at.slope) = wide(e.interval.median);
      (quantity == 0 ? at.threshold_spread : at.slope_spread) =
          Spread{wide(e.sd), wide(e.interval.lower95), wide(e.interval.upper95),
                 wide(e.interval.lower90), wide(e.interval.upper90)};
    }
    c.at_criteria.push_back(at);
  }
  if (settings_.threshold_ratio)
    c.ratio = ratio_of(b1, b2, b1.set.positive_levels && b2.set.positive_levels, bayes_);
  return result;
}

// The Bayes factors of equal thresholds and widths of one observer's
// conditions (bayes/bayes_equality.h), from their posteriors.
std::optional<JointResult> BayesRun::joint(std::span<const int> numbers, int threads) {
  if (!bayes_.equality_tests && !bayes_.shared) return std::nullopt;
  JointResult result;
  result.posterior = true;
  result.sets.assign(numbers.begin(), numbers.end());
  for (const auto& [bit, word] : {std::pair{SHARED_WIDTH, "width"}, std::pair{SHARED_LAPSE, "lapse"},
                                  std::pair{SHARED_GUESS, "guess"}})
    if (bayes_.shared & bit) result.shared.emplace_back(word);
  if (numbers.size() < 2) {
    result.no_fit = "fewer than two conditions have estimates: none is modelled with another";
    return result;
  }
  std::vector<const BayesFit*> fits;
  for (const int n : numbers) fits.push_back(joint_fits_[static_cast<std::size_t>(n)].get());
  if (bayes_.shared) {
    std::vector<BayesProblem> problems(numbers.size());
    std::vector<const BayesProblem*> pointers;
    for (std::size_t c = 0; c < numbers.size(); ++c) {
      const Counts& k = *counts_[static_cast<std::size_t>(numbers[c])];
      if (prepare_bayes_problem(k.levels, k.trials, k.positives, k.criterion, bayes_.model,
                                problems[c]) != BayesStatus::ok) {
        result.no_fit = "a condition has no posterior";
        return result;
      }
      pointers.push_back(&problems[c]);
    }
    const unsigned shared = ((bayes_.shared & SHARED_WIDTH) ? BAYES_SHARED_WIDTH : 0u) |
                            ((bayes_.shared & SHARED_LAPSE) ? BAYES_SHARED_LAPSE : 0u) |
                            ((bayes_.shared & SHARED_GUESS) ? BAYES_SHARED_GUESS : 0u);
    const BayesSharedFit joint = bayes_shared_fit(pointers, fits, shared, threads);
    if (!joint.made) {
      result.no_fit = "the joint posterior has no mass on the shared parameters' common grid";
      return result;
    }
    auto median_of = [](const BayesEstimate& e) {
      return JointEstimate{"", -1, wide(e.interval.median), spread_of(e)};
    };
    if (shared & BAYES_SHARED_WIDTH) {
      // The gradient b = span / w, its quantiles the images of w's.
      const double span = sigmoid_scale(bayes_.model.sigmoid).span;
      const CredibleSummary& w = joint.width.interval;
      const double sd = 0.5 * (span / marginal_quantile(joint.width.marginal, 0.15865525393145707) -
                               span / marginal_quantile(joint.width.marginal, 0.8413447460685429));
      result.estimates.push_back(JointEstimate{
          "gradient", -1, wide(span / w.median),
          Spread{wide(sd), wide(span / w.upper95), wide(span / w.lower95), wide(span / w.upper90),
                 wide(span / w.lower90)}});
    }
    if (shared & BAYES_SHARED_LAPSE) {
      result.estimates.push_back(median_of(joint.lapse));
      result.estimates.back().parameter = "lapse rate";
    }
    if (shared & BAYES_SHARED_GUESS) {
      result.estimates.push_back(median_of(joint.guess));
      result.estimates.back().parameter = "guess rate";
    }
    for (std::size_t c = 0; c < numbers.size(); ++c) {
      const BayesEstimate& t = joint.threshold[c];
      JointEstimate e{"threshold", numbers[c], wide(t.interval.median), std::nullopt};
      if (!t.marginal.mass.empty()) e.spread = spread_of(t);
      result.estimates.push_back(std::move(e));
    }
  }
  for (const unsigned tested : {TEST_THRESHOLDS, TEST_WIDTHS}) {
    if (!(bayes_.equality_tests & tested)) continue;
    const bool thresholds = tested == TEST_THRESHOLDS;
    const BayesEquality q = bayes_equality(
        fits, thresholds ? EqualParameter::threshold : EqualParameter::width);
    EqualityTest e;
    e.parameter = thresholds ? "thresholds" : "widths";
    if (!q.made)
      e.not_made = "the conditions' posteriors of the " + e.parameter +
                   " have no value in common, or a condition's posterior has none";
    else {
      e.log10_bayes_factor = q.log10_bayes_factor;
      e.probability_equal = q.probability_equal;
    }
    result.tests.push_back(std::move(e));
  }
  return result;
}

// The hierarchical model of the observers' threshold differences.  Each
// observer's likelihood of its difference is taken as the posterior of the
// difference (the convolution of its two thresholds' posteriors): with
// priors on the two thresholds nearly flat over the span S of the levels,
// the prior of their difference is nearly the triangle (S - |d|) / S^2,
// which over the few SDs where a likelihood has its mass changes by a
// share |d| / S at most; dividing by it would mostly amplify the far tails
// of the convolution, where it is least exact.
std::optional<ObserverGroup> BayesRun::group(std::span<const std::pair<int, int>> pairs,
                                             std::span<const Comparison* const> comparisons,
                                             double span) {
  std::vector<double> medians, sds;
  for (const Comparison* c : comparisons) {
    medians.push_back(c->median[THRESHOLD] ? c->median[THRESHOLD]->value() : Real().value());
    sds.push_back(c->spread[THRESHOLD].sd.value());
  }
  const GroupRange range = group_range(medians, sds, span);
  std::vector<std::vector<double>> likelihoods;
  for (const auto& [first, second] : pairs) {
    const Marginal a = tabulated(sets_.at(static_cast<std::size_t>(first))->threshold);
    const Marginal b = tabulated(sets_.at(static_cast<std::size_t>(second))->threshold);
    likelihoods.push_back(difference_masses(a, b, range.low, range.high, range.cells));
  }
  const GroupPosterior p = group_posterior(likelihoods, range, span);
  ObserverGroup g{};
  g.kind = ObserverGroup::Kind::hierarchical;
  g.mu_points = p.mu_cells;
  g.tau_points = p.tau_cells;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    GroupMember member{wide(medians[i]), wide(sds[i]), {}, {}, {}};
    if (p.ok) {
      member.shrunken = wide(p.shrunken[i].median);
      member.shrunken_lower95 = wide(p.shrunken[i].lower95);
      member.shrunken_upper95 = wide(p.shrunken[i].upper95);
    }
    g.members.push_back(member);
  }
  if (!p.ok) {
    g.mean.probability_positive = Real();  // a posterior's, not given
    return g;
  }
  g.mean = GroupMean{wide(p.mu.median), wide(p.mu_sd), wide(p.mu.lower95), wide(p.mu.upper95),
                     wide(p.mu.lower90), wide(p.mu.upper90), 0, wide(p.mu_probability_positive)};
  g.tau = wide(p.tau.median);
  g.tau_lower95 = wide(p.tau.lower95);
  g.tau_upper95 = wide(p.tau.upper95);
  return g;
}

std::unique_ptr<MethodRun> start_bayes(const ModelOptions& model, const RunSettings& settings) {
  return std::make_unique<BayesRun>(bayes_settings_of(model), settings);
}
}  // namespace

// The method's row of the table of methods (method.cpp).
extern const FittingMethod BAYES_METHOD;
const FittingMethod BAYES_METHOD{
    "bayes",
    "the posterior with guess and lapse rates and overdispersion, by integration on a grid",
    "the Bayesian method",
    "posterior",
    true,
    "RESULTS OF THE POSTERIOR, AT ITS MAXIMUM, FOR",
    ComparisonKind::posterior,
    ReplicationRule::none,
    0,
    SIGMOID_OPTION | GUESS_OPTION | LAPSE_OPTION | OVERDISPERSION_OPTION | STIMULUS_RANGE_OPTION |
        RATIO_OPTION | PRIORS_OPTION | INTERVALS_OPTION | ROPE_OPTION | FALLING_OPTION |
        EQUAL_ASYMPTOTES_OPTION | FIXED_WIDTH_OPTION | FIXED_ETA_OPTION | RATE_PRIORS_OPTION |
        SHARED_OPTION | EQUALITY_TEST_OPTION | CRITERIA_OPTION | SLOPE_OPTION,
    bayes_check,
    [](const ModelOptions& model) { return bayes_heading(bayes_settings_of(model)); },
    start_bayes,
    ANY_NUMBER_OF_LEVELS,
    true};

}  // namespace tarnwick
