// The table of the psychometric functions' shapes.
#include "distributions/sigmoid_table.h"

#include <cmath>

namespace tarnwick {

namespace {
// Maps a shape's name to a sigmoid and a scale through one constant array, and converts levels to
// and from that scale. The span and the row pointers refer into the array itself, so they stay
// valid for the whole run. Two rows share Sigmoid::gumbel, so only the name tells rows apart.
constexpr SigmoidChoice CHOICES[] = {
    {"probit", Sigmoid::probit, LevelScale::linear,
     "probit (the standard normal distribution function)"},
    {"logit", Sigmoid::logit, LevelScale::linear, "logit (the logistic function)"},
    {"gumbel", Sigmoid::gumbel, LevelScale::linear, "gumbel (1 - exp(-exp(z)))"},
    {"reverse-gumbel", Sigmoid::reverse_gumbel, LevelScale::linear,
     "reverse-gumbel (exp(-exp(-z)))"},
    {"weibull", Sigmoid::gumbel, LevelScale::logarithmic,
     "weibull (the Gumbel form 1 - exp(-exp(z)) on the logarithm of the level)"},
    {"cauchy", Sigmoid::cauchy, LevelScale::linear,
     "cauchy (Student's t with one degree of freedom)"},
};
}  // namespace

std::span<const SigmoidChoice> sigmoid_choices() { return CHOICES; }

const SigmoidChoice* find_sigmoid(std::string_view name) {
  // The comparison is exact, case included: "Probit" finds nothing.
  for (const SigmoidChoice& c : CHOICES)
    if (name == c.name) return &c;
  return nullptr;
}

double to_scale(LevelScale scale, double level) {
  return scale == LevelScale::logarithmic ? std::log(level) : level;
}

double to_level(LevelScale scale, double x) {
  return scale == LevelScale::logarithmic ? std::exp(x) : x;
}

// To be asked before to_scale, which takes the logarithm unchecked: level 0 would give -infinity,
// a negative level NaN.
bool on_scale(LevelScale scale, double level) {
  return scale == LevelScale::linear || level > 0.0;
}

}  // namespace tarnwick
