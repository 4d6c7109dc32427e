// The log posterior of the Bayesian fit on a regular grid over a box of its
// five parameters (midpoint, width, lapse, guess, eta): the nodes are the
// midpoints of equal cells, so that the sum of the posterior over them is
// the midpoint rule for its integral.  A fixed parameter has one node, its
// value.
//
// The structure of the model makes the grid cheap: the sigmoid at each level
// depends on (m, w) alone and is evaluated once per pair; log P and
// log(1 - P) once per (m, w, lapse, guess); and for each eta the
// beta-binomial terms are read from the tables of the log rising factorial
// in u = log P + log nu (log_rising_factorial.h), so that the likelihood at
// one node costs two table readings per level.  Each value agrees with
// bayes_log_posterior to within the tables' error (about 5e-8 per count).
//
// The pairs (midpoint, width) are shared out among threads, on as many
// as the nodes times the levels keep busy (parallel/thread_policy.h); each
// value is computed by one thread alone, so that the values do not depend
// on the number of threads.
#ifndef TARNWICK_BAYES_GRID_POSTERIOR_H
#define TARNWICK_BAYES_GRID_POSTERIOR_H

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bayes/bayes_problem.h"

namespace tarnwick {

enum GridDimension { MIDPOINT = 0, WIDTH = 1, LAPSE = 2, GUESS = 3, ETA = 4 };

// An axis of count cells over [low, high].  With scale 0 the cells are
// equal; with scale > 0 they are equal in u = asinh((x - centre) / scale),
// so that they are narrow, about scale times the cell in u, near the
// centre, where the posterior has its mass, and grow exponentially into its
// tails.  A fixed parameter is one cell with low = high, its node the value.
struct GridAxis {
  double low;
  double high;
  int count;
  double centre = 0.0;
  double scale = 0.0;

  bool fixed() const { return count == 1 && low == high; }
  double to_u(double x) const { return scale > 0 ? std::asinh((x - centre) / scale) : x; }
  double from_u(double u) const { return scale > 0 ? centre + scale * std::sinh(u) : u; }
  double u_step() const { return (to_u(high) - to_u(low)) / count; }
  // Edge k of the cells (k = 0 .. count) and the node at the middle (in u)
  // of cell k; the cell's width in x, the weight of its node.
  double edge(int k) const {
    if (k <= 0) return low;
    if (k >= count) return high;
    return from_u(to_u(low) + k * u_step());
  }
  double node(int k) const { return fixed() ? low : from_u(to_u(low) + (k + 0.5) * u_step()); }
  double cell(int k) const { return fixed() ? 1.0 : edge(k + 1) - edge(k); }
};

// The guess rate at the nodes c of the lapse axis and d of the guess axis:
// the lapse rate's node itself for equal asymptotes.
inline double guess_at(const BayesProblem& p, const GridAxis& lapse, int c, const GridAxis& guess,
                       int d) {
  return p.model.equal_asymptotes ? lapse.node(c) : guess.node(d);
}

struct GridBox {
  std::array<GridAxis, 5> axes;
  std::size_t size() const {
    std::size_t n = 1;
    for (const GridAxis& a : axes) n *= static_cast<std::size_t>(a.count);
    return n;
  }
};

// values[(((a * nw + b) * nl + c) * ng + d) * ne + e] for the nodes a, b, c,
// d, e of the five axes (empty where the pass did not keep them); row_max[a]
// the largest value of row a; best the index of the first node that holds
// the largest value (0 if none is above -infinity).
struct GridValues {
  std::vector<double> values;
  std::vector<double> row_max;
  std::size_t best = 0;
};

// With binomial (for a free eta), also the log posterior of the binomial
// model (eta = 0, without eta's prior) at the nodes of (m, w, lapse,
// guess), on the same box, its eta axis one node at 0: each value from the
// logarithms of P and 1 - P that the beta-binomial terms read.  Without
// keep, the values are computed for their largest and best alone, and not
// kept: grid_masses_again (grid_masses.h) computes them again.
void grid_log_posterior(const BayesProblem& problem, const GridBox& box, int threads,
                        GridValues& out, GridValues* binomial = nullptr, bool keep = true);

// The values of the grid a pair (m, w) at a time, as grid_log_posterior
// computes them: the same bits whoever calls, on any thread.
class GridEvaluator {
 public:
  // binomial: the binomial model's values too (for a free eta).
  GridEvaluator(const BayesProblem& problem, const GridBox& box, bool binomial);

  // Whether the binomial model's values are formed beside the values.
  bool binomial() const { return binomial_; }
  // The pairs, and the values of a pair: nl * ng * ne, and nl * ng of the
  // binomial model.
  int pairs() const { return pairs_; }
  std::size_t pair_size() const { return pair_size_; }
  std::size_t binomial_pair_size() const { return four_pair_; }

  // A thread's work space for pair().
  struct Scratch {
    std::vector<double> cdf, upper, log_p, log_q, sums;
  };
  // The largest value of a pair and the first place in it that holds it
  // (npos where none is above -infinity), of each model.
  struct PairMax {
    double most, binomial_most;
    std::size_t best, binomial_best;
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Pair ab = a * nw + b: its values into values, and where binomial() the
  // binomial model's into binomial_values.
  PairMax pair(int ab, Scratch& scratch, double* values, double* binomial_values) const;

 private:
  const BayesProblem& problem_;
  const GridBox& box_;
  bool binomial_;  // the binomial model beside the beta-binomial one
  bool fixed_eta_;  // the values are the binomial model's (eta fixed at 0)
  bool equal_asymptotes_;  // the guess rate is the lapse rate (its axis one node)
  int pairs_;
  std::size_t pair_size_, four_pair_;
  std::vector<double> prior_w_, prior_l_, prior_g_, prior_e_, log_nu_, trials_term_;
  std::vector<double> nodes_w_, nodes_l_, nodes_g_, shifts_;
};

}  // namespace tarnwick

#endif
