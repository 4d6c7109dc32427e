// The table of methods, and what every method shares: the differences of
// two fits' estimates and the cautions that several methods give.
#include "methods/method.h"

#include <cstdio>

#include "methods/forced_choice_check.h"

namespace tarnwick {

// Each method is defined in a file of its own.
extern const FittingMethod CLASSIC_METHOD;  // classical probit analysis, single precision
extern const FittingMethod ML_METHOD;       // maximum likelihood with guess and lapse rates
extern const FittingMethod BAYES_METHOD;    // the Bayesian posterior, by grid integration

namespace {
// The table of methods: the first is the default.
const FittingMethod* const METHODS[] = {&CLASSIC_METHOD, &ML_METHOD, &BAYES_METHOD};
}  // namespace

std::span<const FittingMethod* const> methods() { return METHODS; }

const FittingMethod* find_method(std::string_view name) {
  for (const FittingMethod* m : METHODS)
    if (name == m->name) return m;
  return nullptr;
}

DocumentFields MethodRun::simulate(int, const BootstrapProgress*, int) { return {}; }

double MethodRun::document_bytes(std::size_t) const { return 0; }

std::optional<SetSpread> MethodRun::own_spread(int) { return std::nullopt; }
std::optional<JointResult> MethodRun::joint(std::span<const int>, int) { return std::nullopt; }

std::optional<ObserverGroup> MethodRun::group(std::span<const std::pair<int, int>>,
                                              std::span<const Comparison* const>, double) {
  return std::nullopt;
}

void estimate_differences(const SetFit& fit1, const SetFit& fit2, Real (&differences)[ESTIMATES]) {
  for (int k = 0; k < ESTIMATES; ++k) {
    const Real a = fit1.estimates[k];
    const Real b = fit2.estimates[k];
    // Single-precision estimates give their difference in single precision,
    // as the classic method has always formed it.
    differences[k] = a.precision() == Precision::single && b.precision() == Precision::single
                         ? Real::of_float(b.single_value() - a.single_value())
                         : Real::of_double(b.value() - a.value());
  }
}

void advise_on_lack_of_fit(double p_value, std::vector<Advice>* advice) {
  if (p_value < LACK_OF_FIT_P) advice->push_back(Advice{AdviceKind::lack_of_fit, p_value});
}

void advise_on_forced_choice(const DataSet& set, bool double_levels, std::vector<Advice>* advice,
                             AdviceKind kind) {
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  std::vector<double> widened;
  if (!double_levels) widened.assign(set.levels.begin(), set.levels.end());
  const std::span<const double> levels =
      double_levels ? std::span<const double>(set.double_levels.data(), n)
                    : std::span<const double>(widened.data(), n);
  const int alternatives =
      forced_choice_alternatives(levels, {set.trials.data(), n}, {set.positives.data(), n});
  if (alternatives > 0)
    advice->push_back(Advice{kind, static_cast<double>(alternatives)});
}

std::optional<std::string> criteria_refusal(const ModelOptions& model, double floor, double top,
                                            bool top_fitted) {
  for (const double c : model.criteria)
    if (!(c > floor && c < top))
    {
      char text[400];
      std::snprintf(
          text, sizeof text,
          "\nThe criterion %g of --criterion is not strictly between %g (the guess rate) and %g "
          "(1 - the %s): the function never reaches it; give criteria between them!\n",
          c, floor, top, top_fitted ? "fitted lapse rate's lower bound" : "lapse rate");
      return std::string(text);
    }
  return std::nullopt;
}

std::string at_criteria_words(const std::vector<double>& criteria, bool slope) {
  std::string text;
  for (const double c : criteria) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", c);
    text += (text.empty() ? "thresholds at " : ", ") + std::string(value);
  }
  if (slope) text += text.empty() ? "the slope dP/dx at the threshold" : ", each with its slope dP/dx";
  return text;
}

DocumentValue at_criteria_document(const std::vector<double>& criteria, bool slope) {
  std::vector<DocumentValue> values;
  for (const double c : criteria) values.push_back(Real::of_double(c));
  return DocumentFields{{"criteria", criteria.empty() ? DocumentValue() : DocumentValue(values)},
                        {"slope", slope}};
}

}  // namespace tarnwick
