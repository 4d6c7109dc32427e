// The psychometric functions' shapes that the command line offers, in one
// table: each a sigmoid on a scale of the stimulus, the level itself or its
// logarithm.  The options, the usage text, the reports' headings and the
// results document all read their names and descriptions from here; the
// manual lists the same rows (a test compares them).
//
// A Weibull function is the Gumbel form on the logarithm of the level, not
// a sigmoid of its own: its row pairs Sigmoid::gumbel with the logarithmic
// scale, and the transform of the levels is written once, below.
#ifndef TARNWICK_DISTRIBUTIONS_SIGMOID_TABLE_H
#define TARNWICK_DISTRIBUTIONS_SIGMOID_TABLE_H

#include <span>
#include <string_view>

#include "distributions/sigmoid.h"

namespace tarnwick {

// The scale on which a sigmoid takes the stimulus.
enum class LevelScale {
  linear,       // the level itself
  logarithmic,  // its natural logarithm: every level must be above 0
};

struct SigmoidChoice {
  const char* name;         // as --sigmoid takes it and the document names it
  Sigmoid sigmoid;
  LevelScale scale;
  const char* description;  // the report's heading: the name with its formula
};

// Every shape, in the order that the usage text and the messages list them;
// the first is the default.
std::span<const SigmoidChoice> sigmoid_choices();

// The shape named name, or null.
const SigmoidChoice* find_sigmoid(std::string_view name);

// A level on the sigmoid's scale, and back; whether a level has a place on
// the scale at all (a logarithm needs a level above 0).
double to_scale(LevelScale scale, double level);
double to_level(LevelScale scale, double x);
bool on_scale(LevelScale scale, double level);

}  // namespace tarnwick

#endif
