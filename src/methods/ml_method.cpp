// The maximum-likelihood method: the fit of a psychometric function with
// guess and lapse rates in double precision (ml/ml_fit.h) and its
// parametric bootstrap on counter-based streams (bootstrap/ml_bootstrap.h),
// as records that any printer can present.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "methods/method.h"
#include "methods/ml_set_analysis.h"
#include "parallel/cores.h"
#include "bootstrap/ml_bootstrap.h"
#include "parallel/thread_policy.h"
#include "distributions/binomial_tail.h"

namespace tarnwick {

namespace {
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

MethodHeading ml_heading(const MethodSettings& settings) {
  const MlModel& m = settings.model;
  MethodHeading h;
  h.title = "maximum likelihood, P(x) = g + (1 - g - l) F(a + b x)";
  h.settings.emplace_back("sigmoid F:", sigmoid_description(m.sigmoid, settings.bayes.log_levels));
  h.settings.emplace_back("guess rate g:", g_text("%g", m.guess));
  h.settings.emplace_back("lapse rate l:", m.fit_lapse ? g_text("fitted within [0, %g]", ML_LAPSE_MAX)
                                                       : g_text("%g (fixed)", m.lapse));
  const DocumentValue lapse =
      m.fit_lapse
          ? DocumentFields{{"fitted", true},
                           {"range", std::vector<DocumentValue>{0, wide(ML_LAPSE_MAX)}}}
          : DocumentFields{{"fitted", false}, {"value", wide(m.lapse)}};
  h.document = DocumentFields{
      {"sigmoid", sigmoid_name(m.sigmoid, settings.bayes.log_levels)}, {"guess", wide(m.guess)}, {"lapse", lapse}};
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

// The method's own record of a set: its analysis, and its bootstrap
// replicates once a comparison has drawn them.
struct MlOwn {
  MlSetAnalysis analysis;
  std::shared_ptr<const MlSetBootstrap> replicates;
  DataSet fitted;  // the data as fitted: with the Weibull function, the levels' logarithms
};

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

SetFit ml_set_fit(const DataSet& set, const MethodSettings& settings) {
  const MlModel& model = settings.model;
  // The Weibull function is the Gumbel form on the logarithm of the level:
  // the fit and its bootstrap take the levels' logarithms (in single
  // precision, as the levels are read), and the threshold and the curve
  // are given back as levels.
  const bool weibull = settings.bayes.log_levels;
  auto fitted = std::make_unique<DataSet>(set);
  if (weibull) {
    for (int i = 0; i < set.level_count; ++i)
      if (!(set.levels[i] > 0)) {
        SetFit refused;
        refused.no_fit = NoFit{NoFitCause::nonpositive_level, static_cast<double>(set.criterion),
                               model.guess, 1.0 - model.lapse};
        refused.simulable = false;
        return refused;
      }
    for (int i = 0; i < set.level_count; ++i)
      fitted->levels[i] = static_cast<float>(std::log(static_cast<double>(set.levels[i])));
  }
  auto level_of = [&](double x) { return weibull ? std::exp(x) : x; };
  MlSetAnalysis a = analyse_set_ml(*fitted, model);
  const MlFit& f = a.fit;
  SetFit fit;
  fit.degenerate_code = static_cast<int>(a.degeneracy);
  if (a.degeneracy != Degeneracy::none) fit.cautions.push_back(Caution::degenerate);
  if (f.status != MlStatus::converged) {
    fit.no_fit = NoFit{cause_of(f), static_cast<double>(set.criterion), model.guess,
                       1.0 - f.lapse};
    fit.simulable = false;
  }
  // Levels above the ceiling explain a lack of fit, and the caution on them
  // says what to do about it.
  if (!model.fit_lapse && model.lapse > 0 && leaves_no_room(set, 1.0 - model.lapse))
    fit.advice.push_back(Advice{AdviceKind::no_room, 1.0 - model.lapse});
  else
    advise_on_lack_of_fit(f.p_value, &fit.advice);
  if (model.guess == 0) advise_on_forced_choice(set, &fit.advice);
  if (model.fit_lapse && f.status == MlStatus::converged &&
      (f.lapse == 0 || f.lapse == ML_LAPSE_MAX))
    fit.advice.push_back(Advice{AdviceKind::lapse_at_bound, f.lapse});
  fit.estimates[THRESHOLD] = wide(level_of(f.threshold));
  fit.estimates[GRADIENT] = wide(f.gradient);
  fit.estimates[INVERSE_GRADIENT] = wide(f.inverse_gradient);
  if (model.fit_lapse) fit.rows.push_back(EstimateRow{"lapse rate: ", wide(f.lapse)});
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
                                {"bootstrap_p_value", Real()},
                                {"iterations", f.iterations},
                                {"log_likelihood", wide(f.log_likelihood)}};
  fit.own = std::make_shared<MlOwn>(MlOwn{std::move(a), nullptr, *fitted});
  return fit;
}

MlBootstrapSet bootstrap_set(const DataSet& set, const MlFit& fit) {
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  return MlBootstrapSet{std::span<const float>(set.levels.data(), n),
                        std::span<const int>(set.trials.data(), n), set.criterion, fit};
}

// The share of replicates without an estimate above which the intervals may
// be too narrow: in simulation, coverage fell to 77-90 % where more than
// 10 % were dropped.
constexpr double DROPPED_SHARE = 0.05;

Comparison ml_compare(const DataSet& set1, const DataSet& set2, SetFit* fit1, SetFit* fit2,
                      const MethodSettings& settings, const BootstrapProgress* progress) {
  SetFit* fits[2] = {fit1, fit2};
  const DataSet* sets[2] = {&set1, &set2};
  // Each set's replicates once, from its own substream, for every
  // comparison it is part of.
  for (int k = 0; k < 2; ++k) {
    MlOwn& own = *std::any_cast<const std::shared_ptr<MlOwn>&>(fits[k]->own);
    if (own.replicates) continue;
    const int threads = ml_threads_for(sets[k]->level_count, settings.replications,
                                       settings.threads ? *settings.threads : available_cores());
    MlSetBootstrap replicates = ml_set_bootstrap(
        bootstrap_set(own.fitted, own.analysis.fit), settings.model, settings.replications,
        static_cast<std::uint64_t>(settings.seed), static_cast<std::uint64_t>(fits[k]->number),
        threads, progress);
    // The thresholds as levels, with the Weibull function.
    if (settings.bayes.log_levels)
      for (double& threshold : replicates.threshold) threshold = std::exp(threshold);
    own.replicates = std::make_shared<const MlSetBootstrap>(std::move(replicates));
  }
  const std::shared_ptr<const MlSetBootstrap> first =
      std::any_cast<const std::shared_ptr<MlOwn>&>(fit1->own)->replicates;
  const std::shared_ptr<const MlSetBootstrap> second =
      std::any_cast<const std::shared_ptr<MlOwn>&>(fit2->own)->replicates;
  const MlPairSummary b = ml_pair_summary(
      *first, *second, settings.threads ? *settings.threads : available_cores());
  Comparison c;
  c.replications = b.replications;
  c.without_estimate = b.no_estimate;
  if (b.no_estimate == b.replications) {
    c.status = Comparison::Status::no_estimate;
    return c;
  }
  const double dropped = static_cast<double>(b.no_estimate) / b.replications;
  if (dropped > DROPPED_SHARE) c.advice.push_back(Advice{AdviceKind::replicates_dropped, dropped});
  c.spread[THRESHOLD] = spread_of(b.differences[0]);
  c.spread[GRADIENT] = spread_of(b.differences[1]);
  c.spread[INVERSE_GRADIENT] = spread_of(b.differences[2]);
  for (int k = 0; k < 2; ++k) {
    fits[k]->spread[THRESHOLD] = spread_of(b.sets[k][0]);
    fits[k]->spread[GRADIENT] = spread_of(b.sets[k][1]);
    fits[k]->spread[INVERSE_GRADIENT] = spread_of(b.sets[k][2]);
    fits[k]->replicates = replicates_of(first, second, k);
    c.lack_of_fit_p_value[k] = wide(b.deviance_p_value[k]);
    for (auto& [key, value] : fits[k]->document)
      if (key == "bootstrap_p_value") value = wide(b.deviance_p_value[k]);
  }
  c.document_head = DocumentFields{{"no_estimate", b.no_estimate}};
  c.document_tail = DocumentFields{{"replicates", replicates_of(first, second, -1)}};
  return c;
}
}  // namespace

const FittingMethod ML_METHOD{"ml",
                              "maximum-likelihood fit",
                              true,
                              "RESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR",
                              ComparisonKind::bootstrap,
                              ReplicationRule::method_limit,
                              ML_MOST_REPLICATIONS,
                              ml_heading,
                              ml_set_fit,
                              ml_compare};

}  // namespace tarnwick
