// The step of a run after its comparisons, of a table with an observer
// column and at least three observers: each comparison of two conditions
// (by their names) made within observers is taken across the observers
// that have it, for the method's group analysis, and reported; one that a
// single observer makes is not.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/report.h"
#include "parallel/parallel_for.h"
#include "program/run_state.h"

namespace tarnwick {

namespace {

// A comparison of two conditions across observers: the pairs of its
// observers, in the run's order.
struct GroupPairs {
  std::vector<std::size_t> pairs;
};

// The span of the levels of the sets of the pairs: the largest difference
// their levels can show.
double span_of(const Run& run, const std::vector<std::size_t>& pairs) {
  // The levels as the ML and Bayesian methods read them, in double.
  double low = 0, high = 0;
  bool any = false;
  for (const std::size_t p : pairs)
    for (const int s : {run.pairs[p].first, run.pairs[p].second}) {
      const DataSet& set = run.record.sets[static_cast<std::size_t>(s)].set;
      for (int i = 0; i < set.level_count; ++i) {
        const double level = set.double_levels[static_cast<std::size_t>(i)];
        low = any ? std::min(low, level) : level;
        high = any ? std::max(high, level) : level;
        any = true;
      }
    }
  return high - low;
}

// Why pair p's observer is left out of its group, if it is.
std::optional<std::string> left_out_because(const Run& run, std::size_t p) {
  const std::optional<Run::GroupInput>& c = run.group_comparisons[p];
  if (!c) return "its conditions were not compared";
  const Spread& s = c->spread;
  const bool posterior = c->median.has_value();
  const Real difference =
      posterior ? *c->median
                : run.record.sets[static_cast<std::size_t>(run.pairs[p].second)].fit.estimates[THRESHOLD];
  const Real first = run.record.sets[static_cast<std::size_t>(run.pairs[p].first)].fit.estimates[THRESHOLD];
  if (!difference.finite() || (!posterior && !first.finite()))
    return "its threshold difference is not given";
  if (!s.sd.finite() || !(s.sd.value() > 0)) return "its threshold difference has no spread";
  return std::nullopt;
}

}  // namespace

std::optional<Fatal> group_observers(Run& run) {
  RunRecord& record = run.record;
  if (run.group_comparisons.empty()) return std::nullopt;
  // The comparisons by their conditions' names, in the order of their first pair.
  std::vector<std::pair<std::string, std::string>> order;
  std::map<std::pair<std::string, std::string>, GroupPairs> by_names;
  for (std::size_t p = 0; p < run.pairs.size(); ++p) {
    const auto names = std::pair{record.sets[static_cast<std::size_t>(run.pairs[p].first)].name,
                                 record.sets[static_cast<std::size_t>(run.pairs[p].second)].name};
    auto [it, added] = by_names.try_emplace(names);
    if (added) order.push_back(names);
    it->second.pairs.push_back(p);
  }
  std::vector<GroupRecord> groups;
  std::vector<std::vector<std::size_t>> members;
  for (const auto& names : order) {
    // A comparison that one observer alone makes is that observer's only.
    if (by_names[names].pairs.size() < 2) continue;
    GroupRecord g{names.first, names.second, {}, {}, {}};
    std::vector<std::size_t> in;
    std::vector<std::string> seen;
    for (const std::size_t p : by_names[names].pairs) {
      const std::string& observer = record.sets[static_cast<std::size_t>(run.pairs[p].first)].observer;
      seen.push_back(observer);
      if (auto why = left_out_because(run, p)) {
        g.left_out.emplace_back(observer, *why);
      } else {
        g.observers.push_back(observer);
        in.push_back(p);
      }
    }
    for (const std::string& observer : record.table->observers)
      if (std::find(seen.begin(), seen.end(), observer) == seen.end())
        g.left_out.emplace_back(observer, "it does not have both conditions");
    groups.push_back(std::move(g));
    members.push_back(std::move(in));
  }
  // Each group on a thread of its own: each is quick beside the fits.
  parallel_for(groups.size(), std::max(1, run.settings.threads), [&](std::size_t q) {
    const std::vector<std::size_t>& in = members[q];
    if (in.size() < static_cast<std::size_t>(GROUP_LEAST_OBSERVERS)) return;
    std::vector<std::pair<int, int>> pairs;
    std::vector<Comparison> kept(in.size());
    std::vector<const Comparison*> comparisons;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Run::GroupInput& c = *run.group_comparisons[in[i]];
      pairs.push_back(run.pairs[in[i]]);
      kept[i].spread[THRESHOLD] = c.spread;
      kept[i].median[THRESHOLD] = c.median;
      comparisons.push_back(&kept[i]);
    }
    groups[q].group = run.method->group(pairs, comparisons, span_of(run, in));
  });
  record.groups = std::move(groups);
  print_observer_groups(run.console.report, record.groups);
  return std::nullopt;
}

}  // namespace tarnwick
