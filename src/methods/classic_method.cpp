// The classic method: the probit fit of classical probit analysis in single
// precision (Finney, 1971, Probit Analysis, 3rd ed.) and the parametric
// bootstrap of the differences (Efron and Tibshirani, 1993, An Introduction
// to the Bootstrap), as records that any printer can present.
#include <memory>

#include "methods/method.h"
#include "methods/set_analysis.h"
#include "bootstrap/bootstrap.h"
#include "parallel/cores.h"
#include "bootstrap/uniform_random.h"
#include "distributions/chi_squared.h"
#include "records/limits.h"

namespace tarnwick {

namespace {
Real single(float x) { return Real::of_float(x); }

DocumentValue floats_of(const float* values, int count) {
  return reals_of(std::vector<double>(values, values + count), Precision::single);
}

Spread spread_of(const Summary& s) {
  return Spread{single(s.sd), single(s.interval.lower95), single(s.interval.upper95),
                single(s.interval.lower90), single(s.interval.upper90)};
}

MethodHeading classic_heading(const MethodSettings&) { return MethodHeading{}; }

SetFit classic_fit(const DataSet& set, const MethodSettings&) {
  const SetAnalysis a = analyse_set(set);
  const FitOutcome& o = a.outcome;
  SetFit fit;
  fit.degenerate_code = static_cast<int>(a.degeneracy);
  if (a.degeneracy != Degeneracy::none) fit.cautions.push_back(Caution::degenerate);
  if (o.status != FitStatus::converged) fit.cautions.push_back(Caution::fit_inadequate);
  fit.simulable = o.status != FitStatus::no_estimate;
  if (o.status != FitStatus::converged) fit.advice.push_back(Advice{AdviceKind::fit_unreliable, 0});
  // The classic model has no guess rate.
  advise_on_forced_choice(set, &fit.advice);
  // The chi-squared of a fit that settled, as a test of the binomial model.
  if (o.status == FitStatus::converged && o.df >= 1)
    advise_on_lack_of_fit(chi_squared_upper(static_cast<double>(o.chi_squared), o.df),
                          &fit.advice);
  fit.estimates[THRESHOLD] = single(a.estimates.threshold);
  fit.estimates[GRADIENT] = single(a.estimates.gradient);
  fit.estimates[INVERSE_GRADIENT] = single(a.estimates.inverse_gradient);
  fit.lack_of_fit = LackOfFit{LackOfFit::Kind::chi_squared, single(o.chi_squared), o.df, Real(), 0};
  fit.curve = fit_points(a.curve);
  fit.document = DocumentFields{{"intercept", single(o.line.intercept)},
                                {"slope", single(o.line.slope)},
                                {"threshold", single(a.estimates.threshold)},
                                {"gradient", single(a.estimates.gradient)},
                                {"inverse_gradient", single(a.estimates.inverse_gradient)},
                                {"df", o.df},
                                {"converged", o.status == FitStatus::converged},
                                {"chi_squared", single(o.chi_squared)}};
  fit.own = a;
  return fit;
}

Comparison classic_compare(const DataSet& set1, const DataSet& set2, SetFit* fit1, SetFit* fit2,
                           const MethodSettings& settings, const BootstrapProgress* progress) {
  const SetAnalysis& a1 = std::any_cast<const SetAnalysis&>(fit1->own);
  const SetAnalysis& a2 = std::any_cast<const SetAnalysis&>(fit2->own);
  Drand48 uniform = drand48_seeded(settings.seed);
  // The bootstrap's record of its refits starts as data set 1's outcome.
  const auto b = std::make_unique<BootstrapResult>(bootstrap_differences(
      set1, a1.outcome.line, set2, a2.outcome.line, a1.outcome, settings.replications, &uniform,
      progress, settings.threads ? *settings.threads : available_cores()));
  Comparison c;
  c.replications = settings.replications;
  c.rejected = b->rejected;
  if (b->status != BootstrapStatus::complete) {
    c.status = Comparison::Status::abandoned;
    return c;
  }
  c.spread[THRESHOLD] = spread_of(b->summary.threshold);
  c.spread[GRADIENT] = spread_of(b->summary.gradient);
  c.spread[INVERSE_GRADIENT] = spread_of(b->summary.inverse_gradient);
  const ReplicateDifferences& d = b->replicates;
  SetFit* fits[2] = {fit1, fit2};
  for (int k = 0; k < 2; ++k) {
    const BootstrapSummary& own = b->set_summary[k];
    fits[k]->spread[THRESHOLD] = spread_of(own.threshold);
    fits[k]->spread[GRADIENT] = spread_of(own.gradient);
    fits[k]->spread[INVERSE_GRADIENT] = spread_of(own.inverse_gradient);
    const SetReplicates& r = d.sets[k];
    fits[k]->replicates = DocumentFields{
        {"threshold", floats_of(r.threshold.data(), d.count)},
        {"gradient", floats_of(r.gradient.data(), d.count)},
        {"inverse_gradient", floats_of(r.inverse_gradient.data(), d.count)}};
  }
  c.document_head = DocumentFields{{"rejected", b->rejected}};
  c.document_tail = DocumentFields{
      {"replicates", DocumentFields{{"threshold", floats_of(d.threshold.data(), d.count)},
                                    {"gradient", floats_of(d.gradient.data(), d.count)},
                                    {"inverse_gradient",
                                     floats_of(d.inverse_gradient.data(), d.count)}}}};
  return c;
}
}  // namespace

const FittingMethod CLASSIC_METHOD{"classic", "probit fit", false,
                                   "RESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR",
                                   ComparisonKind::bootstrap,
                                   ReplicationRule::classic_limit, NBOOT, classic_heading,
                                   classic_fit, classic_compare};

}  // namespace tarnwick
