// The joint posterior of the midpoint and the width (described in
// joint_marginal.h).
#include "bayes/joint_marginal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bayes/marginal.h"

namespace tarnwick {

namespace {
// The limited slope of the density at cell k of a row of cells whose
// centres are at centre[], the density of cell j being at(j).
template <class At>
double limited_slope(int k, int count, const std::vector<double>& centre, At at) {
  if (count == 1) return 0.0;
  if (k == 0) return (at(1) - at(0)) / (centre[1] - centre[0]);
  if (k + 1 == count) return (at(k) - at(k - 1)) / (centre[k] - centre[k - 1]);
  const double left = (at(k) - at(k - 1)) / (centre[k] - centre[k - 1]);
  const double right = (at(k + 1) - at(k)) / (centre[k + 1] - centre[k]);
  const double central = (at(k + 1) - at(k - 1)) / (centre[k + 1] - centre[k - 1]);
  return minmod(2.0 * left, central, 2.0 * right);
}

// The part of a cell within one bin: the bin, the length of the overlap and
// the distance of its middle from the cell's centre.
struct Piece {
  int bin;
  double length;
  double offset;
};

// The pieces of each cell of an axis among bins equal bins over [low,
// high]; a cell outside has none.
std::vector<std::vector<Piece>> pieces_of(const std::vector<double>& edges, double low,
                                          double high, int bins) {
  const int cells = static_cast<int>(edges.size()) - 1;
  const double step = (high - low) / bins;
  auto bin_edge = [&](int i) { return i == bins ? high : low + i * step; };
  std::vector<std::vector<Piece>> pieces(static_cast<std::size_t>(cells));
  for (int a = 0; a < cells; ++a) {
    const double from = std::max(edges[a], low), to = std::min(edges[a + 1], high);
    if (!(to > from)) continue;
    const double centre = 0.5 * (edges[a] + edges[a + 1]);
    const int first = static_cast<int>(std::clamp((from - low) / step, 0.0, bins - 1.0));
    for (int i = first; i < bins && bin_edge(i) < to; ++i) {
      const double x0 = std::max(from, bin_edge(i)), x1 = std::min(to, bin_edge(i + 1));
      if (x1 > x0) pieces[a].push_back({i, x1 - x0, 0.5 * (x0 + x1) - centre});
    }
  }
  return pieces;
}

// The ends of the rectangle in one direction: the marginal's JOINT_TAIL and
// 1 - JOINT_TAIL points, or the whole box where they meet.
void ends_of(const Marginal& marginal, const GridAxis& axis, double& low, double& high) {
  low = marginal_quantile(marginal, JOINT_TAIL);
  high = marginal_quantile(marginal, 1.0 - JOINT_TAIL);
  if (!(high > low)) {
    low = axis.low;
    high = axis.high;
  }
}

}  // namespace

JointMarginal midpoint_width_marginal(const GridBox& box, const GridMasses& masses,
                                      const Marginal& midpoint, const Marginal& width) {
  const GridAxis &am = box.axes[MIDPOINT], &aw = box.axes[WIDTH];
  const int na = am.count, nb = aw.count;
  const std::size_t rates = masses.four.size() / (static_cast<std::size_t>(na) * nb);
  JointMarginal joint;
  joint.midpoint_bins = JOINT_BINS;
  joint.width_bins = JOINT_BINS;
  ends_of(midpoint, am, joint.midpoint_low, joint.midpoint_high);
  ends_of(width, aw, joint.width_low, joint.width_high);

  // The cells' edges, centres and widths in x.
  std::vector<double> edges_m(na + 1), edges_w(nb + 1), centre_m(na), centre_w(nb);
  for (int a = 0; a <= na; ++a) edges_m[a] = am.edge(a);
  for (int b = 0; b <= nb; ++b) edges_w[b] = aw.edge(b);
  for (int a = 0; a < na; ++a) centre_m[a] = 0.5 * (edges_m[a] + edges_m[a + 1]);
  for (int b = 0; b < nb; ++b) centre_w[b] = 0.5 * (edges_w[b] + edges_w[b + 1]);

  // The mean density of each cell of (m, w): its mass summed over the rates
  // and eta, over its area.
  std::vector<double> density(static_cast<std::size_t>(na) * nb, 0.0);
  double total = 0.0;
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < nb; ++b) {
      const double* four = masses.four.data() + (static_cast<std::size_t>(a) * nb + b) * rates;
      double sum = 0.0;
      for (std::size_t r = 0; r < rates; ++r) sum += four[r];
      total += sum;
      density[a * nb + b] = sum;
    }
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < nb; ++b)
      density[a * nb + b] /= total * (edges_m[a + 1] - edges_m[a]) * (edges_w[b + 1] - edges_w[b]);

  const auto pieces_m = pieces_of(edges_m, joint.midpoint_low, joint.midpoint_high, JOINT_BINS);
  const auto pieces_w = pieces_of(edges_w, joint.width_low, joint.width_high, JOINT_BINS);
  joint.mass.assign(static_cast<std::size_t>(JOINT_BINS) * JOINT_BINS, 0.0);
  for (int a = 0; a < na; ++a) {
    if (pieces_m[a].empty()) continue;
    for (int b = 0; b < nb; ++b) {
      if (pieces_w[b].empty()) continue;
      const double f = density[a * nb + b];
      if (!(f > 0.0)) continue;
      double slope_m = limited_slope(a, na, centre_m, [&](int j) { return density[j * nb + b]; });
      double slope_w = limited_slope(b, nb, centre_w, [&](int j) { return density[a * nb + j]; });
      // The plane no lower than 0 at the cell's corners.
      const double drop = 0.5 * (std::fabs(slope_m) * (edges_m[a + 1] - edges_m[a]) +
                                 std::fabs(slope_w) * (edges_w[b + 1] - edges_w[b]));
      if (drop > f) {
        slope_m *= f / drop;
        slope_w *= f / drop;
      }
      for (const Piece& pm : pieces_m[a])
        for (const Piece& pw : pieces_w[b]) {
          const double mass =
              pm.length * pw.length * (f + slope_m * pm.offset + slope_w * pw.offset);
          joint.mass[static_cast<std::size_t>(pm.bin) * JOINT_BINS + pw.bin] += std::max(0.0, mass);
        }
    }
  }
  double inside = 0.0;
  for (double v : joint.mass) inside += v;
  if (inside > 0.0)
    for (double& v : joint.mass) v /= inside;
  return joint;
}

}  // namespace tarnwick
