// The results document: the run's records as one tree of document values,
// in the order of the report, written as JSON by json_text.h (its target,
// written whole or not at all, is in output_file.h).
#include "driver/results_document.h"

#include "driver/messages.h"
#include "driver/text.h"
#include "driver/version.h"

namespace {
// Turns a finished RunRecord into a tree of named fields and lists, without writing anything
// itself. results_document builds the outermost object and calls one helper for each larger part:
// method_of, data_set_of for each set, and comparison_of. Spreads pass through spread_of and
// interval_of, so they have the same form wherever they appear. Fields that belong to one fitting
// method come ready-made in the record and are passed on unexamined. The caller, finish, sets the
// exit status in the record first and then hands the tree to json_text.
constexpr char FORMAT[] = "tarnwick-results";
constexpr int FORMAT_VERSION = 1;

// A list of two numbers, the lower limit first; it carries no names, so the order alone tells them
// apart.
DocumentValue interval_of(Real lower, Real upper) { return std::vector<DocumentValue>{lower, upper}; }

DocumentValue spread_of(const Spread& s) {
  return DocumentFields{{"sd", s.sd},
                        {"ci95", interval_of(s.lower95, s.upper95)},
                        {"ci90", interval_of(s.lower90, s.upper90)}};
}

DocumentValue data_set_of(int number, const SetRecord& r) {
  const DataSet& set = r.set;
  std::vector<DocumentValue> levels;
  // Only the first level_count entries of the three arrays belong to the data set.
  for (int i = 0; i < set.level_count; ++i)
    levels.push_back(DocumentFields{{"level", Real::of_float(set.levels[i])},
                                    {"trials", set.trials[i]},
                                    {"positives", set.positives[i]}});
  std::vector<DocumentValue> points;
  // Each point is a pair [level, proportion]. The points are listed even when the plot-data file
  // could not be written, which the field "written" then shows.
  for (const FitPoint& p : r.fit.curve)
    points.push_back(std::vector<DocumentValue>{p.level, p.proportion});
  std::vector<DocumentValue> cautions(r.cautions.begin(), r.cautions.end());
  // Both criteria are given so that a replacement can be seen: a criterion read as 1.5 and
  // replaced leaves 1.5 in "criterion_read" and 0.5 in "criterion". The lists moved in here must
  // not be used further down.
  DocumentFields set_fields{{"number", number},
                        {"file", r.file},
                        {"criterion_read", Real::of_float(r.criterion_read)},
                        {"criterion", Real::of_float(set.criterion)},
                        {"levels", std::move(levels)},
                        {"degenerate_code", r.fit.degenerate_code},
                        {"fit", r.fit.document},
                        {"curve", DocumentFields{{"file", r.plot_file},
                                                 {"written", r.plot == PlotStatus::written},
                                                 {"points", std::move(points)}}},
                        {"cautions", std::move(cautions)}};
  // The spread of the set's own estimates, where the method gives it.
  if (r.fit.spread[THRESHOLD] && r.fit.spread[GRADIENT] && r.fit.spread[INVERSE_GRADIENT]) {
    // The three optional spreads are dereferenced here, so the condition asks for all of them; if
    // one is absent, the whole field is left out.
    set_fields.emplace_back("spread",
                            DocumentFields{{"threshold", spread_of(*r.fit.spread[THRESHOLD])},
                                           {"gradient", spread_of(*r.fit.spread[GRADIENT])},
                                           {"inverse_gradient",
                                            spread_of(*r.fit.spread[INVERSE_GRADIENT])}});
  }
  // Without replicates the field is absent rather than an empty list, so a reader of the document
  // has to allow for that.
  if (!r.fit.replicates.empty()) set_fields.emplace_back("replicates", r.fit.replicates);
  return set_fields;
}

// run.method must be set, as run_tarnwick does at the start. The fields from the method's heading
// follow the name and the seed.
DocumentValue method_of(const RunRecord& run) {
  DocumentFields method{{"name", run.method->name}, {"seed", run.seed}};
  for (const auto& field : run.heading.document) method.push_back(field);
  return method;
}

// The method's own fields stand on both sides of the three spreads: document_head before them,
// document_tail after. Unlike those of a single set, these spreads are not optional and are always
// written.
DocumentValue comparison_of(const RunRecord& run) {
  const Comparison& c = run.comparison;
  DocumentFields fields{{"replications", run.replications}};
  for (const auto& field : c.document_head) fields.push_back(field);
  fields.emplace_back("threshold", spread_of(c.spread[THRESHOLD]));
  fields.emplace_back("gradient", spread_of(c.spread[GRADIENT]));
  fields.emplace_back("inverse_gradient", spread_of(c.spread[INVERSE_GRADIENT]));
  for (const auto& field : c.document_tail) fields.push_back(field);
  return fields;
}
}  // namespace

// Expects the record of a run that got to its end, with both sets and the comparison filled in;
// after a fatal error run_tarnwick returns without calling this. The exit status is the one known
// at this moment, before tarnwick_main checks standard output.
DocumentValue results_document(const RunRecord& run) {
  std::vector<DocumentValue> cautions(run.cautions.begin(), run.cautions.end());
  return DocumentFields{
      {"format", FORMAT},
      {"format_version", FORMAT_VERSION},
      {"program", DocumentFields{{"name", PROGRAM_NAME}, {"version", PROGRAM_VERSION}}},
      {"method", method_of(run)},
      {"input", DocumentFields{{"files", std::vector<DocumentValue>{run.sets[0].file,
                                                                    run.sets[1].file}},
                               {"replications", run.replications},
                               {"replications_default", run.replications_default}}},
      {"cautions", std::move(cautions)},
      {"data_sets", std::vector<DocumentValue>{data_set_of(1, run.sets[0]),
                                               data_set_of(2, run.sets[1])}},
      {"differences", DocumentFields{{"threshold", run.differences[THRESHOLD]},
                                     {"gradient", run.differences[GRADIENT]},
                                     {"inverse_gradient", run.differences[INVERSE_GRADIENT]}}},
      {"bootstrap", comparison_of(run)},
      {"exit_status", run.exit_status}};
}
