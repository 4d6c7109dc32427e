// The results document: the run's records as one tree of document values,
// in the order of the report, written as JSON by json_text.h (its target,
// written whole or not at all, is in output_file.h).
#include "output/results_document.h"

#include "messages/version.h"

namespace tarnwick {

namespace {
constexpr char FORMAT[] = "tarnwick-results";
constexpr int FORMAT_VERSION = 1;

DocumentValue interval_of(Real lower, Real upper) { return std::vector<DocumentValue>{lower, upper}; }

DocumentValue spread_of(const Spread& s) {
  return DocumentFields{{"sd", s.sd},
                        {"ci95", interval_of(s.lower95, s.upper95)},
                        {"ci90", interval_of(s.lower90, s.upper90)}};
}

// The curve of a set: its plot-data file, its points, and where the method
// gives it the pointwise band.
DocumentValue curve_of(const SetRecord& r, std::vector<DocumentValue> points) {
  DocumentFields curve{{"file", r.plot_file},
                       {"written", r.plot == PlotStatus::written},
                       {"points", std::move(points)}};
  if (!r.fit.curve_band.empty()) {
    std::vector<DocumentValue> band;
    for (const auto& [lower, upper] : r.fit.curve_band)
      band.push_back(std::vector<DocumentValue>{lower, upper});
    curve.emplace_back("band", std::move(band));
  }
  return curve;
}

// The fit of a set, and what its own simulation added.
DocumentValue fit_of(const SetRecord& r) {
  DocumentFields fit = r.fit.document;
  for (const auto& field : r.simulated) fit.push_back(field);
  return fit;
}

// A data set, or with a table a condition: named, without a file.
DocumentValue data_set_of(int number, const SetRecord& r, bool condition) {
  const DataSet& set = r.set;
  std::vector<DocumentValue> levels;
  for (int i = 0; i < set.level_count; ++i) {
    DocumentFields level{{"level", Real::of_float(set.levels[i])},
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
  } else {
    set_fields.emplace_back("file", r.file);
    set_fields.emplace_back("criterion_read", Real::of_float(r.criterion_read));
  }
  for (auto& field : DocumentFields{{"criterion", Real::of_float(set.criterion)},
                        {"levels", std::move(levels)},
                        {"degenerate_code", r.fit.degenerate_code},
                        {"fit", fit_of(r)},
                        {"curve", curve_of(r, std::move(points))},
                        {"cautions", std::move(cautions)}})
    set_fields.push_back(std::move(field));
  // The spread of the set's own estimates, where the method gives it.
  if (r.spread) {
    const Spread* spread = r.spread->spread;
    set_fields.emplace_back("spread",
                            DocumentFields{{"threshold", spread_of(spread[THRESHOLD])},
                                           {"gradient", spread_of(spread[GRADIENT])},
                                           {"inverse_gradient", spread_of(spread[INVERSE_GRADIENT])}});
    if (!r.spread->replicates.empty()) set_fields.emplace_back("replicates", r.spread->replicates);
  }
  for (const auto& field : r.fit.more_document) set_fields.push_back(field);
  return set_fields;
}

DocumentValue method_of(const RunRecord& run) {
  DocumentFields method{{"name", run.method->name}, {"seed", run.seed}};
  for (const auto& field : run.heading.document) method.push_back(field);
  return method;
}

DocumentValue differences_of(const PairRecord& pair) {
  return DocumentFields{{"threshold", pair.differences[THRESHOLD]},
                        {"gradient", pair.differences[GRADIENT]},
                        {"inverse_gradient", pair.differences[INVERSE_GRADIENT]}};
}

DocumentValue comparison_of(const RunRecord& run, const PairRecord& pair) {
  const Comparison& c = pair.comparison;
  if (run.method->comparison == ComparisonKind::posterior) return c.document_tail;
  DocumentFields fields{{"replications", run.replications}};
  for (const auto& field : c.document_head) fields.push_back(field);
  fields.emplace_back("threshold", spread_of(c.spread[THRESHOLD]));
  fields.emplace_back("gradient", spread_of(c.spread[GRADIENT]));
  fields.emplace_back("inverse_gradient", spread_of(c.spread[INVERSE_GRADIENT]));
  for (const auto& field : c.document_tail) fields.push_back(field);
  return fields;
}

// The replications of the run, or null for a method without a bootstrap.
DocumentValue replications_of(const RunRecord& run) {
  if (run.method->replication_rule == ReplicationRule::none) return DocumentValue();
  return run.replications;
}

// The key of a comparison in the document, after how it was obtained.
const char* comparison_key(const RunRecord& run) {
  return run.method->comparison == ComparisonKind::bootstrap ? "bootstrap" : "posterior";
}

// Two data files: the data sets, their differences and the comparison.
DocumentFields pair_document(const RunRecord& run) {
  const PairRecord& pair = run.pairs.at(0);
  return DocumentFields{
      {"input", DocumentFields{{"files", std::vector<DocumentValue>{run.sets[0].file,
                                                                    run.sets[1].file}},
                               {"replications", replications_of(run)},
                               {"replications_default", run.replications_default}}},
      {"cautions", std::vector<DocumentValue>(run.cautions.begin(), run.cautions.end())},
      {"data_sets", std::vector<DocumentValue>{data_set_of(1, run.sets[0], false),
                                               data_set_of(2, run.sets[1], false)}},
      {"differences", differences_of(pair)},
      {comparison_key(run), comparison_of(run, pair)}};
}

// A table: its conditions and every comparison made of them.
DocumentFields table_document(const RunRecord& run) {
  const TableRecord& t = *run.table;
  DocumentFields columns;
  std::vector<DocumentValue> conditions_read(t.columns.condition_columns.begin(),
                                             t.columns.condition_columns.end());
  columns.emplace_back("condition", std::move(conditions_read));
  columns.emplace_back("level", t.columns.level_column);
  if (t.columns.form == TableForm::responses) {
    columns.emplace_back("response", t.columns.response_column);
  } else {
    columns.emplace_back("trials", t.columns.trials_column);
    columns.emplace_back("positives", t.columns.positives_column);
  }
  std::vector<DocumentValue> conditions, comparisons;
  for (std::size_t k = 0; k < run.sets.size(); ++k)
    conditions.push_back(data_set_of(static_cast<int>(k) + 1, run.sets[k], true));
  for (const PairRecord& pair : run.pairs)
    comparisons.push_back(
        DocumentFields{{"first", run.sets[static_cast<std::size_t>(pair.first)].name},
                       {"second", run.sets[static_cast<std::size_t>(pair.second)].name},
                       {"differences", differences_of(pair)},
                       {comparison_key(run), comparison_of(run, pair)}});
  return DocumentFields{
      {"input",
       DocumentFields{{"table", t.file},
                      {"rows", t.rows},
                      {"columns", std::move(columns)},
                      {"reference", t.reference ? DocumentValue(*t.reference) : DocumentValue()},
                      {"replications", replications_of(run)},
                      {"replications_default", run.replications_default}}},
      {"cautions", std::vector<DocumentValue>(run.cautions.begin(), run.cautions.end())},
      {"conditions", std::move(conditions)},
      {"comparisons", std::move(comparisons)}};
}
}  // namespace

DocumentValue results_document(const RunRecord& run) {
  DocumentFields document{
      {"format", FORMAT},
      {"format_version", FORMAT_VERSION},
      {"program", DocumentFields{{"name", PROGRAM_NAME}, {"version", PROGRAM_VERSION}}},
      {"method", method_of(run)}};
  for (auto& field : run.table ? table_document(run) : pair_document(run))
    document.push_back(std::move(field));
  document.emplace_back("exit_status", run.exit_status);
  return document;
}

}  // namespace tarnwick
