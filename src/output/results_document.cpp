// The results document: the run's records as one tree of document values,
// in the order of the report, written as JSON by json_text.h (its target,
// written whole or not at all, is in output_file.h).
#include "output/results_document.h"

#include "messages/messages.h"
#include "messages/text.h"
#include "messages/version.h"

namespace tarnwick {

namespace {
// These two values become the first two fields of the document's root, ahead of the program and
// the method, so a reader can tell what it has before it reads on.
constexpr char FORMAT[] = "tarnwick-results";
constexpr int FORMAT_VERSION = 1;

// An interval is an array of exactly two values, lower bound first. A bound that is not given
// still takes its place, so the position alone tells the bounds apart.
DocumentValue interval_of(Real lower, Real upper) { return std::vector<DocumentValue>{lower, upper}; }

// The object of the field named key among fields, or nullptr.
DocumentFields* object_at(DocumentFields& fields, const char* key) {
  // The first field of that name decides: if its value is not an object, get_if gives nullptr, the
  // same answer as for a missing key. The pointer goes into fields itself, so it must be used
  // before fields is added to or destroyed.
  for (auto& [name, value] : fields)
    if (name == key) return std::get_if<DocumentFields>(&value.value);
  return nullptr;
}

// Adds the reason of a threshold that is not given (null) to the object
// at key (at fields itself where key is null).
void add_reason(DocumentFields& fields, const char* key, const char* field,
                const std::string& reason) {
  // Where key names no object, nothing is added and the caller is not told. With a null key the
  // reason lands beside the value it explains, with a key one level deeper, inside the object of
  // that name.
  if (DocumentFields* object = key ? object_at(fields, key) : &fields)
    object->emplace_back(field, reason);
}

// The result must stay an object: the overload that takes chosen intervals and at_criteria_of both
// open it with std::get<DocumentFields>, which throws on any other kind of value.
DocumentValue spread_of(const Spread& s) {
  return DocumentFields{{"sd", s.sd},
                        {"ci95", interval_of(s.lower95, s.upper95)},
                        {"ci90", interval_of(s.lower90, s.upper90)}};
}

// Adds the intervals at the levels asked for (each with its level and
// kind, null bounds where not given) and a posterior's mean to fields, where
// the run asked for them.
void add_chosen(DocumentFields& fields, const ChosenIntervals& chosen) {
  // Returning here leaves fields without an "intervals" key at all. Past this point the key is
  // written whatever the list holds, so a record with a mean but no intervals gets an empty array.
  if (chosen.empty()) return;
  if (chosen.mean) fields.emplace_back("mean", *chosen.mean);
  std::vector<DocumentValue> intervals;
  for (const LevelInterval& i : chosen.intervals)
    intervals.push_back(DocumentFields{{"level", Real::of_double(i.level)},
                                       {"kind", interval_kind_name(i.kind)},
                                       {"bounds", interval_of(i.lower, i.upper)}});
  fields.emplace_back("intervals", std::move(intervals));
}

DocumentValue spread_of(const Spread& s, const ChosenIntervals& chosen) {
  // The value is built as an object just above, so std::get can reach into it and the chosen
  // intervals follow sd, ci95 and ci90 in the same object.
  DocumentValue value = spread_of(s);
  add_chosen(std::get<DocumentFields>(value.value), chosen);
  return value;
}

// The thresholds and slopes at the criteria asked for: each criterion with
// its threshold and slope, and where spreads are given each with its
// estimate and spread.
DocumentValue at_criteria_of(const std::vector<AtCriterion>& rows, bool spreads) {
  // The same keys have two shapes. Without spreads, as fit_of asks, "threshold" and "slope" are
  // bare values; with them, as for a set's spread and a pair's comparison, each is an object
  // holding its estimate and spread. An empty rows gives an empty array, which is why the callers
  // test for that first and leave the key out.
  std::vector<DocumentValue> items;
  for (const AtCriterion& row : rows) {
    if (!spreads) {
      items.push_back(DocumentFields{{"criterion", Real::of_double(row.criterion)},
                                     {"threshold", row.threshold},
                                     {"slope", row.slope}});
      continue;
    }
    DocumentValue threshold = spread_of(row.threshold_spread);
    // The estimate is inserted at the front, because spread_of has already filled the object and
    // the estimate is to come before its sd and intervals.
    std::get<DocumentFields>(threshold.value).insert(
        std::get<DocumentFields>(threshold.value).begin(), {"estimate", row.threshold});
    DocumentValue slope = spread_of(row.slope_spread);
    std::get<DocumentFields>(slope.value).insert(std::get<DocumentFields>(slope.value).begin(),
                                                 {"estimate", row.slope});
    DocumentFields item{{"criterion", Real::of_double(row.criterion)},
                        {"threshold", std::move(threshold)},
                        {"slope", std::move(slope)}};
    // A missing "left_out" therefore means that the count was zero.
    if (row.left_out > 0) item.emplace_back("left_out", row.left_out);
    items.push_back(std::move(item));
  }
  return items;
}

// The curve of a set: its plot-data file, its points, and where the method
// gives it the pointwise band.
DocumentValue curve_of(const SetRecord& r, std::vector<DocumentValue> points) {
  // "written" is true for PlotStatus::written alone; any other status gives false, with the file's
  // name and the points still in the document. The points are taken by value so that the caller
  // can move them in.
  DocumentFields curve{{"file", r.plot_file},
                       {"written", r.plot == PlotStatus::written},
                       {"points", std::move(points)}};
  if (!r.fit.curve_band.empty()) {
    // The band is an array of its own, of [lower, upper] pairs, next to the points and not merged
    // into them, so the points look the same with or without a band.
    std::vector<DocumentValue> band;
    for (const auto& [lower, upper] : r.fit.curve_band)
      band.push_back(std::vector<DocumentValue>{lower, upper});
    curve.emplace_back("band", std::move(band));
  }
  return curve;
}

// The fit of a set, what its own simulation added, and where the threshold
// is null because the function does not cross the criterion, why.
DocumentValue fit_of(const SetRecord& r) {
  // This is a copy, so the record stays as it was while fields are added. The method's own fields
  // come first, then those of the simulation, then the criteria; the reason goes last, straight
  // into this object, since add_reason gets a null key.
  DocumentFields fit = r.fit.document;
  for (const auto& field : r.simulated) fit.push_back(field);
  if (!r.fit.at_criteria.empty()) fit.emplace_back("at_criteria", at_criteria_of(r.fit.at_criteria, false));
  if (r.fit.crossing != Crossing::crosses)
    add_reason(fit, nullptr, "threshold_reason", crossing_text(r.fit.crossing));
  return fit;
}

// A data set, or with a table a condition: named, without a file.  The
// levels and the criterion as the method fitted them: floats, or doubles.
DocumentValue data_set_of(int number, const SetRecord& r, bool condition, bool double_levels) {
  // The number is the set's place counted from 1, as both callers pass it. The fields are gathered
  // in the order they are to appear, first those that differ between a file and a condition, then
  // those common to both.
  const DataSet& set = r.set;
  auto level_of = [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    // double_levels chooses between two arrays of the same set under the same index, and the
    // criterion below follows the same flag, so levels and criterion come out in one precision.
    return double_levels ? Real::of_double(set.double_levels[k]) : Real::of_float(set.levels[k]);
  };
  std::vector<DocumentValue> levels;
  // level_count sets how many entries are read, not the size of an array. The level_documents may
  // be shorter or empty, so their index is tested before use, and a level without an entry gets
  // just its three fields.
  for (int i = 0; i < set.level_count; ++i) {
    DocumentFields level{{"level", level_of(i)},
                         {"trials", set.trials[i]},
                         {"positives", set.positives[i]}};
    // What the method adds of the level (a posterior predictive interval).
    if (static_cast<std::size_t>(i) < r.fit.level_documents.size())
      for (const auto& field : r.fit.level_documents[static_cast<std::size_t>(i)])
        level.push_back(field);
    levels.push_back(std::move(level));
  }
  std::vector<DocumentValue> points;
  for (const FitPoint& p : r.fit.curve)
    points.push_back(std::vector<DocumentValue>{p.level, p.proportion});
  std::vector<DocumentValue> cautions(r.cautions.begin(), r.cautions.end());
  DocumentFields set_fields{{"number", number}};
  if (condition) {
    set_fields.emplace_back("name", r.name);
    if (!r.observer.empty()) set_fields.emplace_back("observer", r.observer);
  } else {
    set_fields.emplace_back("file", r.file);
    // The criterion as read is a float whatever the method, whereas "criterion" below may be a
    // double. A condition of a table has no such field.
    set_fields.emplace_back("criterion_read", Real::of_float(r.criterion_read));
  }
  const Real criterion =
      double_levels ? Real::of_double(set.double_criterion) : Real::of_float(set.criterion);
  // The temporary list lives until the loop ends, so its fields can be moved out of it. "fit"
  // keeps its key when there is no estimate, with an empty value in place of the object, and the
  // curve and cautions are written in either case.
  for (auto& field : DocumentFields{{"criterion", criterion},
                        {"levels", std::move(levels)},
                        {"degenerate_code", r.fit.degenerate_code},
                        {"fit", r.no_estimate ? DocumentValue() : fit_of(r)},
                        {"curve", curve_of(r, std::move(points))},
                        {"cautions", std::move(cautions)}})
    set_fields.push_back(std::move(field));
  // The spread of the set's own estimates, where the method gives it.
  if (r.spread) {
    // Both arrays are indexed by the same estimate constants, so each spread is paired with the
    // chosen intervals of its own quantity.
    const Spread* spread = r.spread->spread;
    const ChosenIntervals* chosen = r.spread->chosen;
    set_fields.emplace_back(
        "spread", DocumentFields{{"threshold", spread_of(spread[THRESHOLD], chosen[THRESHOLD])},
                                 {"gradient", spread_of(spread[GRADIENT], chosen[GRADIENT])},
                                 {"inverse_gradient",
                                  spread_of(spread[INVERSE_GRADIENT], chosen[INVERSE_GRADIENT])}});
    // The criteria belong inside the "spread" object, which has already been stored, so it is
    // looked up again to be extended. The replicates go beside that object, not in it.
    if (!r.spread->at_criteria.empty())
      if (DocumentFields* object = object_at(set_fields, "spread"))
        object->emplace_back("at_criteria", at_criteria_of(r.spread->at_criteria, true));
    if (!r.spread->replicates.empty()) set_fields.emplace_back("replicates", r.spread->replicates);
  }
  // These fields must be added before the search for "posterior" below: no field added above has
  // that name, so it can come only from here. Moved after the search, the reason for a missing
  // threshold would be dropped without a sign.
  for (const auto& field : r.fit.more_document) set_fields.push_back(field);
  if (r.no_estimate)
    set_fields.emplace_back("no_estimate", DocumentFields{{"why", r.no_estimate->first},
                                                          {"what_to_do", r.no_estimate->second}});
  // The reason goes two levels down, to the "threshold" object within "posterior". If either is
  // missing, nothing is written.
  if (r.fit.no_threshold_posterior)
    if (DocumentFields* posterior = object_at(set_fields, "posterior"))
      add_reason(*posterior, "threshold", "reason", NO_THRESHOLD_POSTERIOR);
  return set_fields;
}

DocumentValue method_of(const RunRecord& run) {
  // Name and seed come first for any method; the settings its heading recorded follow in their own
  // order.
  DocumentFields method{{"name", run.method->name}, {"seed", run.seed}};
  for (const auto& field : run.heading.document) method.push_back(field);
  return method;
}

// The names of the two sets of a pair, as the words of a difference give them.
std::string pair_name(const RunRecord& run, int set) {
  // set is an index from 0, while the words count from 1: index 0 gives "data set 1". With a
  // table, a condition named a gives condition "a", quotes included.
  return run.table ? "condition \"" + run.sets[static_cast<std::size_t>(set)].name + "\""
                   : format_text("data set %d", set + 1);
}

DocumentValue differences_of(const RunRecord& run, const PairRecord& pair) {
  DocumentFields fields{{"threshold", pair.differences[THRESHOLD]},
                        {"gradient", pair.differences[GRADIENT]},
                        {"inverse_gradient", pair.differences[INVERSE_GRADIENT]}};
  // pair.first and pair.second are indexes into run.sets, not the numbers shown to the reader. One
  // set that does not cross the criterion is enough for a reason, and the text is told which of
  // the two it was.
  const bool first = run.sets[static_cast<std::size_t>(pair.first)].fit.crossing != Crossing::crosses;
  const bool second =
      run.sets[static_cast<std::size_t>(pair.second)].fit.crossing != Crossing::crosses;
  if (first || second)
    add_reason(fields, nullptr, "threshold_reason",
               no_threshold_difference_text(pair_name(run, pair.first), first,
                                            pair_name(run, pair.second), second, false));
  return fields;
}

DocumentValue comparison_of(const RunRecord& run, const PairRecord& pair) {
  const Comparison& c = pair.comparison;
  // A posterior's comparison is already laid out in document_tail, so it is copied and extended in
  // place; replications and document_head are not written for it. Otherwise the object is built
  // from the spreads further down.
  if (run.method->comparison == ComparisonKind::posterior) {
    DocumentFields tail = c.document_tail;
    // The order of these names must match the estimate constants, because c.chosen is indexed with
    // the same k. A name that the tail lacks is passed over.
    const char* const keys[ESTIMATES] = {"threshold", "gradient", "inverse_gradient"};
    for (int k = 0; k < ESTIMATES; ++k)
      if (DocumentFields* posterior = object_at(tail, keys[k])) add_chosen(*posterior, c.chosen[k]);
    const bool first = run.sets[static_cast<std::size_t>(pair.first)].fit.no_threshold_posterior;
    const bool second = run.sets[static_cast<std::size_t>(pair.second)].fit.no_threshold_posterior;
    // Here the flags say that a set has no threshold posterior, not that its curve misses the
    // criterion as in differences_of; the last argument, true here and false there, tells the two
    // cases apart.
    if (first || second)
      add_reason(tail, "threshold", "reason",
                 no_threshold_difference_text(pair_name(run, pair.first), first,
                                              pair_name(run, pair.second), second, true));
    if (!c.at_criteria.empty()) tail.emplace_back("at_criteria", at_criteria_of(c.at_criteria, true));
    return tail;
  }
  // The method's fields are split around the spreads: document_head goes before the three
  // estimates, document_tail after them and after the criteria.
  DocumentFields fields{{"replications", run.replications}};
  for (const auto& field : c.document_head) fields.push_back(field);
  fields.emplace_back("threshold", spread_of(c.spread[THRESHOLD], c.chosen[THRESHOLD]));
  fields.emplace_back("gradient", spread_of(c.spread[GRADIENT], c.chosen[GRADIENT]));
  fields.emplace_back("inverse_gradient",
                      spread_of(c.spread[INVERSE_GRADIENT], c.chosen[INVERSE_GRADIENT]));
  if (!c.at_criteria.empty()) fields.emplace_back("at_criteria", at_criteria_of(c.at_criteria, true));
  for (const auto& field : c.document_tail) fields.push_back(field);
  return fields;
}

// The ratio of a pair's thresholds, or why there is none.
DocumentValue ratio_of(const ThresholdRatio& r) {
  // With a gap the object holds "no_ratio" alone, so a reader can test for that key before looking
  // for an estimate.
  if (r.gap != RatioGap::none) return DocumentFields{{"no_ratio", ratio_gap_text(r.gap)}};
  DocumentFields fields{{"estimate", r.estimate}};
  if (r.median.finite()) fields.emplace_back("median", r.median);
  fields.emplace_back("log_sd", r.log_sd);
  fields.emplace_back("ci95", interval_of(r.lower95, r.upper95));
  fields.emplace_back("ci90", interval_of(r.lower90, r.upper90));
  // A finite probability marks the form that reports "p_above_one"; without one the counts behind
  // the spread are given instead. The comma joins the two additions into the single statement of
  // the else, so both depend on it.
  if (r.probability_above_one.finite())
    fields.emplace_back("p_above_one", r.probability_above_one);
  else
    fields.emplace_back("replicates", r.replicates), fields.emplace_back("nonpositive", r.nonpositive);
  add_chosen(fields, r.chosen);
  return fields;
}

// The replications of the run, or null for a method without a bootstrap.
DocumentValue replications_of(const RunRecord& run) {
  if (run.method->replication_rule == ReplicationRule::none) return DocumentValue();
  return run.replications;
}

// The key of a comparison in the document, after how it was obtained.
const char* comparison_key(const RunRecord& run) {
  // This choice and the shape chosen in comparison_of both rest on the method's comparison kind,
  // and must be changed together or the key would name the wrong shape.
  return run.method->comparison == ComparisonKind::bootstrap ? "bootstrap" : "posterior";
}

// Two data files: the data sets, their differences and the comparison.
DocumentFields pair_document(const RunRecord& run) {
  // Two sets and a pair must be in the record: at throws when there is no pair, while sets 0 and 1
  // are taken to be there.
  const PairRecord& pair = run.pairs.at(0);
  DocumentFields fields{
      {"input", DocumentFields{{"files", std::vector<DocumentValue>{run.sets[0].file,
                                                                    run.sets[1].file}},
                               {"replications", replications_of(run)},
                               {"replications_default", run.replications_default}}},
      {"cautions", std::vector<DocumentValue>(run.cautions.begin(), run.cautions.end())},
      {"data_sets", std::vector<DocumentValue>{data_set_of(1, run.sets[0], false, run.method->double_levels),
                                               data_set_of(2, run.sets[1], false, run.method->double_levels)}},
      {"differences", differences_of(run, pair)},
      {comparison_key(run), comparison_of(run, pair)}};
  if (pair.comparison.ratio) fields.emplace_back("threshold_ratio", ratio_of(*pair.comparison.ratio));
  return fields;
}

// An estimate of a group's mean: a t interval's, or a posterior's.
DocumentValue group_mean_of(const GroupMean& m) {
  // Whether probability_positive is set decides the names as well as the last field: with it
  // "median", "sd" and "p_positive", without it "estimate", "se" and "df". The member sd thus
  // holds a standard error in the second case.
  DocumentFields fields{{m.probability_positive ? "median" : "estimate", m.estimate},
                        {m.probability_positive ? "sd" : "se", m.sd},
                        {"ci95", interval_of(m.lower95, m.upper95)},
                        {"ci90", interval_of(m.lower90, m.upper90)}};
  if (m.probability_positive)
    fields.emplace_back("p_positive", *m.probability_positive);
  else
    fields.emplace_back("df", m.df);
  return fields;
}

// The group of observers of one comparison.
DocumentValue group_of(const GroupRecord& r) {
  DocumentFields fields{{"first", r.first}, {"second", r.second}};
  // Built before the branch, because the observers left out are listed with or without a group.
  std::vector<DocumentValue> left_out;
  for (const auto& [observer, why] : r.left_out)
    left_out.push_back(DocumentFields{{"observer", observer}, {"reason", why}});
  // Without a group "observers" is a list of plain names, with one it is a list of objects.
  // "no_group" or "model" tells a reader which to expect.
  if (!r.group) {
    std::vector<DocumentValue> names(r.observers.begin(), r.observers.end());
    fields.emplace_back("observers", std::move(names));
    fields.emplace_back("left_out", std::move(left_out));
    fields.emplace_back("no_group", format_text("fewer than %d observers have this comparison",
                                                GROUP_LEAST_OBSERVERS));
    return fields;
  }
  const ObserverGroup& g = *r.group;
  const bool hierarchical = g.kind == ObserverGroup::Kind::hierarchical;
  std::vector<DocumentValue> members;
  // members and r.observers run in parallel: entry i of one belongs to entry i of the other, so
  // the two must be kept in the same order.
  for (std::size_t i = 0; i < g.members.size(); ++i) {
    const GroupMember& m = g.members[i];
    DocumentFields member{{"observer", r.observers[i]}, {"difference", m.difference}, {"sd", m.sd}};
    if (m.shrunken) {
      member.emplace_back("shrunken", *m.shrunken);
      // Both bounds are read without a test of their own, so whoever sets shrunken must set them
      // too. The bounds of tau further down depend on tau_lower95 in the same way.
      member.emplace_back("shrunken_ci95", interval_of(*m.shrunken_lower95, *m.shrunken_upper95));
    }
    members.push_back(std::move(member));
  }
  fields.emplace_back("model", hierarchical ? "hierarchical" : "random_effects");
  fields.emplace_back("observers", std::move(members));
  fields.emplace_back("left_out", std::move(left_out));
  // The two models share the keys before this point and "tau", which is an object with a median
  // here but a bare value under random effects.
  if (hierarchical) {
    fields.emplace_back("mu", group_mean_of(g.mean));
    DocumentFields tau{{"median", g.tau}};
    if (g.tau_lower95) tau.emplace_back("ci95", interval_of(*g.tau_lower95, *g.tau_upper95));
    fields.emplace_back("tau", std::move(tau));
    fields.emplace_back("grid_points",
                        DocumentFields{{"mu", g.mu_points}, {"tau", g.tau_points}});
  } else {
    fields.emplace_back("random_effects", group_mean_of(g.mean));
    fields.emplace_back("tau2", g.tau2 ? *g.tau2 : Real());
    fields.emplace_back("tau", g.tau);
    if (g.plain) fields.emplace_back("plain_mean", group_mean_of(*g.plain));
  }
  return fields;
}

// A table: its conditions and every comparison made of them.
DocumentFields table_document(const RunRecord& run) {
  // The table must be present; results_document calls this function only when run.table is set.
  const TableRecord& t = *run.table;
  DocumentFields columns;
  std::vector<DocumentValue> conditions_read(t.columns.condition_columns.begin(),
                                             t.columns.condition_columns.end());
  columns.emplace_back("condition", std::move(conditions_read));
  if (!t.columns.observer_column.empty()) columns.emplace_back("observer", t.columns.observer_column);
  columns.emplace_back("level", t.columns.level_column);
  // One response column, or a pair of counts: the keys present tell which form the table had.
  if (t.columns.form == TableForm::responses) {
    columns.emplace_back("response", t.columns.response_column);
  } else {
    columns.emplace_back("trials", t.columns.trials_column);
    columns.emplace_back("positives", t.columns.positives_column);
  }
  std::vector<DocumentValue> conditions, comparisons;
  for (std::size_t k = 0; k < run.sets.size(); ++k)
    conditions.push_back(
        data_set_of(static_cast<int>(k) + 1, run.sets[k], true, run.method->double_levels));
  // The observer is taken from the first set of the pair. The differences are written even where
  // no comparison could be made; "no_comparison" then stands in place of both the comparison and
  // the ratio.
  for (const PairRecord& pair : run.pairs) {
    const SetRecord& first = run.sets[static_cast<std::size_t>(pair.first)];
    DocumentFields comparison{{"first", first.name},
                              {"second", run.sets[static_cast<std::size_t>(pair.second)].name}};
    if (!first.observer.empty()) comparison.emplace_back("observer", first.observer);
    comparison.emplace_back("differences", differences_of(run, pair));
    if (pair.no_comparison) {
      comparison.emplace_back("no_comparison", *pair.no_comparison);
    } else {
      comparison.emplace_back(comparison_key(run), comparison_of(run, pair));
      if (pair.comparison.ratio)
        comparison.emplace_back("threshold_ratio", ratio_of(*pair.comparison.ratio));
    }
    comparisons.push_back(std::move(comparison));
  }
  // The key itself says what the filter did: one that keeps the values a and b of column x becomes
  // column "x" with "where" and the list a, b, and one that drops them has "exclude" instead.
  std::vector<DocumentValue> filters;
  for (const RowFilter& f : t.columns.filters)
    filters.push_back(DocumentFields{
        {"column", f.column},
        {f.keep ? "where" : "exclude", std::vector<DocumentValue>(f.values.begin(), f.values.end())}});
  DocumentFields input{{"table", t.file},
                       {"rows", t.rows},
                       {"columns", std::move(columns)},
                       {"reference", t.reference ? DocumentValue(*t.reference) : DocumentValue()},
                       {"replications", replications_of(run)},
                       {"replications_default", run.replications_default}};
  // What the table's earlier documents did not have, only where it applies.
  if (!t.observers.empty())
    input.emplace_back("observers",
                       std::vector<DocumentValue>(t.observers.begin(), t.observers.end()));
  // The count of filtered rows depends on there being filters, not on its own value, so a zero
  // here means that filters were given and removed nothing.
  if (!filters.empty()) {
    input.emplace_back("filters", std::move(filters));
    input.emplace_back("filtered_rows", t.filtered_rows);
  }
  if (t.blank_rows > 0) input.emplace_back("blank_rows", t.blank_rows);
  // When the key is missing, the thresholds are compared by their plain difference.
  if (run.threshold_form != ThresholdForm::difference)
    input.emplace_back("difference",
                       run.threshold_form == ThresholdForm::ratio ? "ratio" : "log");
  if (!t.removed_plot_files.empty())
    input.emplace_back("removed_plot_files", std::vector<DocumentValue>(t.removed_plot_files.begin(),
                                                                        t.removed_plot_files.end()));
  DocumentFields fields{
      {"input", std::move(input)},
      {"cautions", std::vector<DocumentValue>(run.cautions.begin(), run.cautions.end())},
      {"conditions", std::move(conditions)},
      {"comparisons", std::move(comparisons)}};
  // Of a table of observers, where the method gives them.
  if (!run.groups.empty()) {
    std::vector<DocumentValue> groups;
    for (const GroupRecord& r : run.groups) groups.push_back(group_of(r));
    fields.emplace_back("groups", std::move(groups));
  }
  return fields;
}
// Each observer's joint model and its tests (--shared, --test-equal).
DocumentValue joint_of(const RunRecord& run, const JointRecord& j) {
  const JointResult& r = j.result;
  // Sets are named as elsewhere in the document: by condition name with a table, otherwise by
  // number from 1, so index 0 becomes 1. The two differ in type, hence the explicit DocumentValue
  // on both sides.
  auto name_of = [&](int k) -> DocumentValue {
    const SetRecord& set = run.sets[static_cast<std::size_t>(k)];
    return run.table ? DocumentValue(set.name) : DocumentValue(k + 1);
  };
  DocumentFields joint;
  if (!j.observer.empty()) joint.emplace_back("observer", j.observer);
  std::vector<DocumentValue> sets;
  for (const int k : r.sets) sets.push_back(name_of(k));
  joint.emplace_back(run.table ? "conditions" : "data_sets", std::move(sets));
  joint.emplace_back("shared", std::vector<DocumentValue>(r.shared.begin(), r.shared.end()));
  // Without a fit the object ends here, with no estimates and no tests.
  if (r.no_fit) {
    joint.emplace_back("no_fit", *r.no_fit);
    return joint;
  }
  if (!r.posterior) {
    joint.emplace_back("log_likelihood", Real::of_double(r.log_likelihood));
    joint.emplace_back("parameters", r.parameters);
  }
  std::vector<DocumentValue> estimates;
  // A negative set marks an estimate shared by the sets. It must not reach name_of, which would
  // turn it into a huge index, so the condition or data set is left empty for it.
  for (const JointEstimate& e : r.estimates) {
    DocumentFields estimate{{"parameter", e.parameter},
                            {"shared", e.set < 0},
                            {run.table ? "condition" : "data_set",
                             e.set < 0 ? DocumentValue() : name_of(e.set)},
                            {"estimate", e.estimate}};
    estimate.emplace_back("spread", e.spread ? spread_of(*e.spread) : DocumentValue());
    estimates.push_back(std::move(estimate));
  }
  joint.emplace_back("estimates", std::move(estimates));
  joint.emplace_back("replications", r.replications);
  joint.emplace_back("no_fit_replicates", r.dropped);
  std::vector<DocumentValue> tests;
  for (const EqualityTest& t : r.tests) {
    DocumentFields test{{"equal", t.parameter}};
    // A test takes one of three shapes: the reason it was not made, a Bayes factor with the
    // probability of equality, or the comparison of two fitted models. The first two finish the
    // entry and continue, so the model fields below are read only for the third.
    if (t.not_made) {
      test.emplace_back("not_made", *t.not_made);
      tests.push_back(std::move(test));
      continue;
    }
    if (t.log10_bayes_factor) {
      test.emplace_back("log10_bayes_factor", Real::of_double(*t.log10_bayes_factor));
      test.emplace_back("probability_equal", Real::of_double(t.probability_equal));
      tests.push_back(std::move(test));
      continue;
    }
    // Index 0 is the model with separate parameters and index 1 the one with equal parameters; the
    // log likelihoods, parameter counts, AIC and BIC are all read in that order.
    const char* models[2] = {"separate", "equal"};
    DocumentFields fits;
    for (int m = 0; m < 2; ++m)
      fits.emplace_back(models[m], DocumentFields{{"log_likelihood", Real::of_double(t.log_likelihood[m])},
                                                  {"parameters", t.parameters[m]},
                                                  {"aic", Real::of_double(t.aic[m])},
                                                  {"bic", Real::of_double(t.bic[m])}});
    test.emplace_back("models", std::move(fits));
    test.emplace_back("statistic", Real::of_double(t.statistic));
    test.emplace_back("df", t.df);
    test.emplace_back("asymptotic_p_value", Real::of_double(t.asymptotic_p));
    test.emplace_back("bootstrap_p_value", Real::of_double(t.bootstrap_p));
    test.emplace_back("replications", t.replications);
    test.emplace_back("no_fit_replicates", t.dropped);
    tests.push_back(std::move(test));
  }
  joint.emplace_back("tests", std::move(tests));
  return joint;
}
}  // namespace

DocumentValue results_document(const RunRecord& run) {
  DocumentFields document{
      {"format", FORMAT},
      {"format_version", FORMAT_VERSION},
      {"program", DocumentFields{{"name", PROGRAM_NAME}, {"version", PROGRAM_VERSION}}},
      {"method", method_of(run)}};
  // Either function returns a list of fields, which are moved one by one into the root, so
  // "input", "cautions" and the rest stand beside "method" and not inside an object of their own.
  for (auto& field : run.table ? table_document(run) : pair_document(run))
    document.push_back(std::move(field));
  // Only where asked for, so that other runs' documents stay as they were.
  if (!run.joints.empty()) {
    std::vector<DocumentValue> joints;
    for (const JointRecord& j : run.joints) joints.push_back(joint_of(run, j));
    document.emplace_back("joint_models", std::move(joints));
  }
  // The exit status comes last, after any joint models, so run.exit_status must hold its final
  // value before this function is called.
  document.emplace_back("exit_status", run.exit_status);
  return document;
}

}  // namespace tarnwick
