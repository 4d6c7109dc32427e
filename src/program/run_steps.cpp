// The steps of a run after its inputs: the fits of the sets, the pairs and
// their differences, the sets' own simulations and the comparisons.
#include "input/condition_order.h"
#include "input/data_set_reader.h"
#include "input/table_fields.h"
#include "input/number_scan.h"
#include "messages/messages.h"
#include "messages/text.h"
#include "output/plot_file.h"
#include "output/progress.h"
#include "output/report.h"
#include "program/run_state.h"
#include "records/limits.h"

namespace tarnwick {

void caution(const Run& run, const std::string& text, std::vector<std::string>* list) {
  const Console& console = run.console;
  if (console.errors) std::fprintf(console.errors, "tarnwick: %s\n", text.c_str());
  if (run.kind().extended_report) std::fprintf(console.report, "\nCAUTION: %s!\n", text.c_str());
  if (list) list->push_back(text);
}

std::string plot_file_of(int set_number) {
  if (set_number <= 2) return PLOT_FILE_NAMES[set_number - 1];
  return format_text("fitted_curve%d.txt", set_number);
}

namespace {

// Whether a fit formed its estimates: the classic iteration's failure
// leaves them no numbers (a threshold is also none where the function
// does not cross the criterion, which the report says in words).
bool formed_estimates(const SetFit& fit) {
  return fit.simulable && fit.estimates[GRADIENT].finite() &&
         fit.estimates[INVERSE_GRADIENT].finite() &&
         (fit.estimates[THRESHOLD].finite() || fit.crossing != Crossing::crosses);
}

// What the report calls data set (or condition) k.
std::string subject_of(const RunRecord& record, std::size_t k) {
  if (!record.table) return format_text("DATA SET %d", static_cast<int>(k) + 1);
  const SetRecord& r = record.sets[k];
  if (r.observer.empty())
    return format_text("CONDITION %d (%s)", static_cast<int>(k) + 1, r.name.c_str());
  return format_text("CONDITION %d (%s, OBSERVER %s)", static_cast<int>(k) + 1, r.name.c_str(),
                     r.observer.c_str());
}

// What a caution or a message calls set k: data set K ("file"), or
// condition K ("name") of a table, with its observer.
std::string set_name_of(const RunRecord& record, std::size_t k) {
  const SetRecord& r = record.sets[k];
  const int number = static_cast<int>(k) + 1;
  if (!record.table) return set_subject(false, number, r.file);
  std::string subject = set_subject(true, number, r.name);
  if (!r.observer.empty()) subject += " of observer \"" + r.observer + "\"";
  return subject;
}

// The file a set came from, or its condition's name, for a message.
const std::string& origin_of(const SetRecord& r) { return r.file.empty() ? r.name : r.file; }

// The cautions of a data set that the record lists: a criterion replaced,
// the method's cautions, a plot-data file not written (said on standard
// error too), and the method's advice on what the estimates are worth.
void note_set_cautions(const Run& run, int number, SetRecord* r) {
  if (!(r->set.criterion == r->criterion_read)) r->cautions.push_back(CRITERION_REPLACED);
  for (const Caution c : r->fit.cautions) r->cautions.push_back(caution_text(c));
  if (r->plot != PlotStatus::written) {
    const std::string text = format_text("%s \"%s\"", CAUTION_PLOT_FILE, r->plot_file.c_str());
    r->cautions.push_back(text);
    if (run.console.copy_fatal) std::fprintf(run.console.errors, "tarnwick: %s!\n", text.c_str());
  }
  for (const Advice& a : r->fit.advice)
    caution(run, advice_text(a, set_name_of(run.record, static_cast<std::size_t>(number - 1))),
            &r->cautions);
}

}  // namespace

// Fits every set, each reported as it is fitted, with the plot-data file
// that the run will write once it is complete.  Of a table, a condition
// without an estimate is a result: its block says why and what to do.
std::optional<Fatal> fit_sets(Run& run) {
  RunRecord& record = run.record;
  const FittingMethod& method = run.kind();
  std::FILE* const out = run.console.report;
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    SetRecord& r = record.sets[k];
    const int number = static_cast<int>(k) + 1;
    if (record.table && !r.observer.empty() && (k == 0 || record.sets[k - 1].observer != r.observer))
      print_observer(out, r.observer);
    if (record.table) print_condition_data(out, set_name_of(record, k), r.set);
    r.fit = run.method->fit(r.set, static_cast<int>(k));
    // In a table, a fit without estimates is a condition without an
    // estimate, said in words like the others rather than as a block of nan.
    if (record.table && !r.fit.no_fit && !formed_estimates(r.fit))
      r.fit.no_fit = NoFit{NoFitCause::not_converged, static_cast<double>(r.set.criterion), 0.0, 1.0};
    r.plot_file = plot_file_of(number);
    if (r.fit.no_fit && !record.table)
      return fatal_error(no_fit_message(method.fit_words, number, *r.fit.no_fit), origin_of(r));
    if (r.fit.no_fit) {
      r.fit.curve.clear();
      r.fit.curve_band.clear();
      r.plot = check_plot_file(r.plot_file.c_str());
      r.comparable = false;
      r.no_estimate = std::pair{no_fit_text(*r.fit.no_fit),
                                no_fit_advice(*r.fit.no_fit, &method != find_method("bayes"))};
      for (const Caution c : r.fit.cautions) std::fprintf(out, "\nCAUTION: %s!\n", caution_text(c));
      print_no_estimate(out, method.results_heading, subject_of(record, k), r.no_estimate->first,
                        r.no_estimate->second, r.plot_file.c_str(), r.plot);
      const std::string text = format_text("%s: no %s: %s; what to do: %s",
                                           set_name_of(record, k).c_str(), method.fit_words,
                                           r.no_estimate->first.c_str(),
                                           r.no_estimate->second.c_str());
      // The block has said it: standard error and the document say it too.
      if (run.console.errors) std::fprintf(run.console.errors, "tarnwick: %s\n", text.c_str());
      r.cautions.push_back(text);
      if (r.plot != PlotStatus::written) note_set_cautions(run, number, &r);
      continue;
    }
    r.spread = r.fit.spread;
    print_fit_results(out, method.results_heading, subject_of(record, k), r.set.criterion,
                      method.extended_report, r.fit);
    r.plot = check_plot_file(r.plot_file.c_str());
    print_fit_notes(out, r.plot_file.c_str(), r.plot, r.fit);
    note_set_cautions(run, number, &r);
  }
  return std::nullopt;
}

// The comparisons of the run with their differences: of two files, set 2
// against set 1 (the differences printed before the bootstrap); of a table,
// every pair in the table's order (the later minus the earlier), or each
// condition against the reference.
std::optional<Fatal> make_pairs(Run& run) {
  RunRecord& record = run.record;
  const int n = static_cast<int>(record.sets.size());
  if (!record.table) {
    record.pairs.push_back(PairRecord{0, 1, {}, {}, {}});
  } else {
    // Within each observer's run of sets (the whole table without observers).
    for (int start = 0, end = 0; start < n; start = end) {
      const std::string& observer = record.sets[static_cast<std::size_t>(start)].observer;
      end = start;
      while (end < n && record.sets[static_cast<std::size_t>(end)].observer == observer) ++end;
      if (record.table->reference) {
        int r = start;
        while (r < end && record.sets[static_cast<std::size_t>(r)].name != *record.table->reference)
          ++r;
        if (r == end) {
          if (end - start > 1)
            caution(run,
                    format_text("observer \"%s\" has no condition \"%s\": its conditions are "
                                "not compared",
                                observer.c_str(), record.table->reference->c_str()),
                    &record.cautions);
          continue;
        }
        for (int k = start; k < end; ++k)
          if (k != r) record.pairs.push_back(PairRecord{r, k, {}, {}, {}});
      } else {
        for (int i = start; i < end; ++i)
          for (int j = i + 1; j < end; ++j) record.pairs.push_back(PairRecord{i, j, {}, {}, {}});
      }
    }
    if (record.pairs.empty()) {
      if (record.table->observers.empty())
        return fatal_error(single_condition_message(record.table->file, record.sets[0].name));
      return fatal_error(no_pairs_message(record.table->file));
    }
  }
  for (PairRecord& pair : record.pairs)
    estimate_differences(record.sets[static_cast<std::size_t>(pair.first)].fit,
                         record.sets[static_cast<std::size_t>(pair.second)].fit, pair.differences);
  if (!record.table)
    print_differences(run.console.report, record.pairs[0].differences,
                      run.kind().extended_report, record.sets[0].fit, record.sets[1].fit);
  return std::nullopt;
}

// The lines before the comparisons, and the check that every set can be
// simulated; then each set's own simulation, where the method has one.
std::optional<Fatal> simulate_sets(Run& run) {
  RunRecord& record = run.record;
  const bool bootstrap = run.kind().comparison == ComparisonKind::bootstrap;
  if (bootstrap) print_bootstrap_starting(run.console.report);
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    SetRecord& r = record.sets[k];
    if (r.fit.simulable || r.no_estimate) continue;
    // Of a table, the set's comparisons are not made; of two files, there
    // is no comparison to make.
    if (!record.table)
      return fatal_error(not_simulable_message(static_cast<int>(k) + 1), origin_of(r));
    r.comparable = false;
  }
  if (bootstrap) print_bootstrapping(run.console.report);
  std::fflush(run.console.report);
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    if (!record.sets[k].comparable) continue;
    const ProgressLine progress(run.console.errors, run.settings.replications);
    record.sets[k].simulated = run.method->simulate(static_cast<int>(k), progress.callback());
  }
  return std::nullopt;
}

// Compares every pair, each reported as it is done; each set keeps the
// spread of the first comparison it was part of.
std::optional<Fatal> compare_pairs(Run& run) {
  RunRecord& record = run.record;
  std::FILE* const out = run.console.report;
  const bool precise = run.kind().extended_report;
  for (std::size_t p = 0; p < record.pairs.size(); ++p) {
    PairRecord& pair = record.pairs[p];
    SetRecord& first = record.sets[static_cast<std::size_t>(pair.first)];
    SetRecord& second = record.sets[static_cast<std::size_t>(pair.second)];
    if (record.table && !first.observer.empty() &&
        (p == 0 || record.sets[static_cast<std::size_t>(record.pairs[p - 1].first)].observer !=
                       first.observer))
      print_observer(out, first.observer);
    // A pair with a set that has no estimate, or none to simulate from, is
    // not compared.
    for (const int s : {pair.first, pair.second}) {
      const SetRecord& r = record.sets[static_cast<std::size_t>(s)];
      if (!pair.no_comparison && !r.comparable)
        pair.no_comparison = r.no_estimate
                                 ? no_comparison_text(set_name_of(record, static_cast<std::size_t>(s)))
                                 : not_simulable_text(set_name_of(record, static_cast<std::size_t>(s)));
    }
    PairResult result;
    if (!pair.no_comparison) {
      const ProgressLine progress(run.console.errors, run.settings.replications);
      result = run.method->compare(pair.first, pair.second, progress.callback());
      pair.comparison = std::move(result.comparison);
      if (pair.comparison.status != Comparison::Status::complete) {
        if (!record.table) return fatal_error(abandoned_message(pair.comparison));
        pair.no_comparison = abandoned_text(pair.comparison);
      }
    }
    if (pair.no_comparison) {
      print_no_comparison(out, first.name, second.name, first.observer, *pair.no_comparison);
      continue;
    }
    SetRecord* both[2] = {&first, &second};
    for (int s = 0; s < 2; ++s)
      if (!both[s]->spread && result.sets[s]) both[s]->spread = std::move(result.sets[s]);
    if (record.table)
      print_pair(out, first.name, second.name, first.observer, pair.differences,
                 pair.comparison, precise, first.fit, second.fit);
    else
      print_comparison(out, pair.comparison, precise, first.fit, second.fit);
    if (pair.comparison.ratio)
      print_ratio(out, *pair.comparison.ratio, record.threshold_form == ThresholdForm::log_ratio);
    for (const Advice& a : pair.comparison.advice)
      caution(run,
              advice_text(a, record.table
                                 ? format_text("the comparison \"%s\" - \"%s\"%s%s",
                                               second.name.c_str(), first.name.c_str(),
                                               first.observer.empty() ? "" : " of observer ",
                                               first.observer.c_str())
                                 : std::string()),
              &record.cautions);
  }
  if (record.table || run.kind().extended_report)
    print_condition_spreads(out, record.sets, run.kind().comparison != ComparisonKind::bootstrap,
                            precise);
  return std::nullopt;
}

}  // namespace tarnwick
