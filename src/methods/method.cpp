// What every method shares: the differences of two fits' estimates.
#include "methods/method.h"

#include "methods/forced_choice_check.h"

namespace tarnwick {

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

void advise_on_forced_choice(const DataSet& set, std::vector<Advice>* advice) {
  const std::size_t n = static_cast<std::size_t>(set.level_count);
  const int alternatives =
      forced_choice_alternatives({set.levels.data(), n}, {set.trials.data(), n},
                                 {set.positives.data(), n});
  if (alternatives > 0)
    advice->push_back(Advice{AdviceKind::forced_choice, static_cast<double>(alternatives)});
}

const char* sigmoid_name(Sigmoid sigmoid, bool log_levels) {
  if (log_levels) return "weibull";
  switch (sigmoid) {
    case Sigmoid::probit:
      return "probit";
    case Sigmoid::logit:
      return "logit";
    case Sigmoid::gumbel:
      return "gumbel";
    case Sigmoid::reverse_gumbel:
      return "reverse-gumbel";
    case Sigmoid::cauchy:
      return "cauchy";
  }
  return "";
}

const char* sigmoid_description(Sigmoid sigmoid, bool log_levels) {
  if (log_levels) return "weibull (the Gumbel form 1 - exp(-exp(z)) on the logarithm of the level)";
  switch (sigmoid) {
    case Sigmoid::probit:
      return "probit (the standard normal distribution function)";
    case Sigmoid::logit:
      return "logit (the logistic function)";
    case Sigmoid::gumbel:
      return "gumbel (1 - exp(-exp(z)))";
    case Sigmoid::reverse_gumbel:
      return "reverse-gumbel (exp(-exp(-z)))";
    case Sigmoid::cauchy:
      return "cauchy (Student's t with one degree of freedom)";
  }
  return "";
}

}  // namespace tarnwick
