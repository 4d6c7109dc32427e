// The classic method: the probit fit of classical probit analysis in single
// precision (Finney, 1971, Probit Analysis, 3rd ed.) and the parametric
// bootstrap of the differences (Efron and Tibshirani, 1993, An Introduction
// to the Bootstrap), as records that any printer can present.
#include <memory>

#include "methods/method.h"
#include "methods/set_analysis.h"
#include "bootstrap/bootstrap.h"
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

// The method's own record of each set: its analysis.
class ClassicRun final : public MethodRun {
 public:
  explicit ClassicRun(const RunSettings& settings)
      : settings_(settings), sets_(static_cast<std::size_t>(settings.sets)) {}
  SetFit fit(const DataSet& set, int number, int threads) override;
  PairResult compare(int first, int second, const BootstrapProgress* progress,
                     int threads) override;
  void release() override { sets_.clear(); }
  // Each pair's differences and each set's values once, three floats a
  // replicate each (some 13 bytes a value as written).
  double document_bytes(std::size_t pairs) const override {
    return (static_cast<double>(pairs) + static_cast<double>(settings_.sets)) * 3.0 *
           settings_.replications * 13.0;
  }

 private:
  struct Fitted {
    DataSet set;
    SetAnalysis analysis;
  };
  RunSettings settings_;
  std::vector<std::unique_ptr<const Fitted>> sets_;
};

SetFit ClassicRun::fit(const DataSet& set, int number, int) {
  if (sets_.size() <= static_cast<std::size_t>(number)) sets_.resize(number + 1);
  auto fitted = std::make_unique<Fitted>(Fitted{set, analyse_set(set)});
  const SetAnalysis& a = fitted->analysis;
  const FitOutcome& o = a.outcome;
  SetFit fit;
  fit.degenerate_code = static_cast<int>(a.degeneracy);
  if (a.degeneracy != Degeneracy::none) fit.cautions.push_back(Caution::degenerate);
  if (o.status != FitStatus::converged) fit.cautions.push_back(Caution::fit_inadequate);
  fit.simulable = o.status != FitStatus::no_estimate;
  if (o.status != FitStatus::converged) fit.advice.push_back(Advice{AdviceKind::fit_unreliable, 0});
  // The classic model has no guess rate.
  advise_on_forced_choice(set, false, &fit.advice);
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
  sets_[static_cast<std::size_t>(number)] = std::move(fitted);
  return fit;
}

// Each pair's bootstrap starts the random stream afresh from the seed, so
// that a pair's digits are those of a run of its two sets alone, and pairs
// can be compared at once on different threads.
PairResult ClassicRun::compare(int first, int second, const BootstrapProgress* progress,
                               int threads) {
  const Fitted& f1 = *sets_.at(static_cast<std::size_t>(first));
  const Fitted& f2 = *sets_.at(static_cast<std::size_t>(second));
  const SetAnalysis& a1 = f1.analysis;
  const SetAnalysis& a2 = f2.analysis;
  Drand48 uniform = drand48_seeded(settings_.seed);
  // The bootstrap's record of its refits starts as data set 1's outcome.
  const auto b = std::make_unique<BootstrapResult>(bootstrap_differences(
      f1.set, a1.outcome.line, f2.set, a2.outcome.line, a1.outcome, settings_.replications,
      &uniform, progress, threads));
  PairResult result;
  Comparison& c = result.comparison;
  c.replications = settings_.replications;
  c.rejected = b->rejected;
  if (b->status != BootstrapStatus::complete) {
    c.status = Comparison::Status::abandoned;
    return result;
  }
  c.spread[THRESHOLD] = spread_of(b->summary.threshold);
  c.spread[GRADIENT] = spread_of(b->summary.gradient);
  c.spread[INVERSE_GRADIENT] = spread_of(b->summary.inverse_gradient);
  const ReplicateDifferences& d = b->replicates;
  for (int k = 0; k < 2; ++k) {
    const BootstrapSummary& own = b->set_summary[k];
    const SetReplicates& r = d.sets[k];
    result.sets[k] = SetSpread{
        {spread_of(own.threshold), spread_of(own.gradient), spread_of(own.inverse_gradient)},
        {},
        {},
        {}};
    if (settings_.document)
      result.sets[k]->replicates =
          DocumentFields{{"threshold", floats_of(r.threshold.data(), d.count)},
                         {"gradient", floats_of(r.gradient.data(), d.count)},
                         {"inverse_gradient", floats_of(r.inverse_gradient.data(), d.count)}};
  }
  c.document_head = DocumentFields{{"rejected", b->rejected}};
  // The replicates are the document's alone: without one, a table's pairs
  // keep none of them.
  if (!settings_.document) return result;
  c.document_tail = DocumentFields{
      {"replicates", DocumentFields{{"threshold", floats_of(d.threshold.data(), d.count)},
                                    {"gradient", floats_of(d.gradient.data(), d.count)},
                                    {"inverse_gradient",
                                     floats_of(d.inverse_gradient.data(), d.count)}}}};
  return result;
}

std::unique_ptr<MethodRun> start_classic(const ModelOptions&, const RunSettings& settings) {
  return std::make_unique<ClassicRun>(settings);
}
}  // namespace

// The method's row of the table of methods (method.cpp).
extern const FittingMethod CLASSIC_METHOD;
const FittingMethod CLASSIC_METHOD{
    "classic",
    "the probit fit of classical probit analysis",
    "the classic method",
    "probit fit",
    false,
    "RESULTS OF INITIAL MAXIMUM LIKELIHOOD FIT FOR",
    ComparisonKind::bootstrap,
    ReplicationRule::classic_limit,
    NBOOT,
    0,
    [](const ModelOptions&) -> std::optional<std::string> { return std::nullopt; },
    [](const ModelOptions&) { return MethodHeading{}; },
    start_classic,
    NLEVEL,
    false};

}  // namespace tarnwick
