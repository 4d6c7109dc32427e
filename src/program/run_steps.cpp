// The steps of a run after its inputs: the fits of the sets, the pairs and
// their differences, the sets' own simulations and the comparisons.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "input/condition_order.h"
#include "input/data_set_reader.h"
#include "input/table_fields.h"
#include "input/number_scan.h"
#include "messages/messages.h"
#include "messages/text.h"
#include "output/plot_file.h"
#include "output/progress.h"
#include "output/report.h"
#include "parallel/ordered_loop.h"
#include "parallel/parallel_for.h"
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

// The threads of a step over count pieces of work (sets or pairs).  Of a
// table, the pieces share the threads: a thread each where there are at
// least as many pieces as threads, else the threads left over go to the
// work within each piece.  Of two files, the pieces come one after the
// other, each on all the threads and with its progress line.
struct Shares {
  int loop;  // threads of the loop over the pieces
  int each;  // threads each piece may use within
};
Shares shares_of(const Run& run, std::size_t count) {
  const int threads = std::max(1, run.settings.threads);
  if (!run.record.table || count <= 1) return Shares{1, threads};
  const int loop = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(threads)));
  return Shares{loop, std::max(1, threads / loop)};
}

// Results of a loop in order held at most, per thread of the loop: enough
// that a slow piece seldom holds the others up.
constexpr std::size_t WINDOW_PER_THREAD = 16;

// Beyond these a run says before it starts how large it is.
constexpr std::size_t MANY_PAIRS = 100000;
constexpr double LARGE_DOCUMENT = 1e9;  // bytes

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

// Whether the set's plot-data file can be written; where the run writes
// none, the curve is the document's alone, as it would be written.
PlotStatus plot_status_of(const Run& run, const std::string& file) {
  return run.place.plot_files ? check_plot_file(file.c_str()) : PlotStatus::written;
}

}  // namespace

namespace {

// Reports set k's fit, with the plot-data file that the run will write once
// it is complete.  Of a table, a condition without an estimate is a result:
// its block says why and what to do.
std::optional<Fatal> report_fit(Run& run, std::size_t k, SetFit fit) {
  RunRecord& record = run.record;
  const FittingMethod& method = run.kind();
  std::FILE* const out = run.console.report;
  {
    SetRecord& r = record.sets[k];
    const int number = static_cast<int>(k) + 1;
    if (record.table && !r.observer.empty() && (k == 0 || record.sets[k - 1].observer != r.observer))
      print_observer(out, r.observer);
    if (record.table) print_condition_data(out, set_name_of(record, k), r.set);
    r.fit = std::move(fit);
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
      r.plot = plot_status_of(run, r.plot_file);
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
      return std::nullopt;
    }
    r.spread = r.fit.spread;
    print_fit_results(out, method.results_heading, subject_of(record, k), r.set.criterion,
                      method.extended_report, r.fit);
    r.plot = plot_status_of(run, r.plot_file);
    print_fit_notes(out, r.plot_file.c_str(), r.plot, r.fit);
    note_set_cautions(run, number, &r);
  }
  return std::nullopt;
}

}  // namespace

// Fits every set, each reported in order as soon as it and the sets before
// it are fitted (of a table, the sets fitted on the run's threads at once).
std::optional<Fatal> fit_sets(Run& run) {
  RunRecord& record = run.record;
  const Shares shares = shares_of(run, record.sets.size());
  std::optional<Fatal> fatal;
  for_each_in_order(
      record.sets.size(), shares.loop, WINDOW_PER_THREAD * static_cast<std::size_t>(shares.loop),
      [&](std::size_t k) { return run.method->fit(record.sets[k].set, static_cast<int>(k), shares.each); },
      [&](std::size_t k, SetFit fit) {
        if (!fatal) fatal = report_fit(run, k, std::move(fit));
      });
  return fatal;
}

// The comparisons of the run with their differences: of two files, set 2
// against set 1 (the differences printed before the bootstrap); of a table,
// every pair in the table's order (the later minus the earlier), or each
// condition against the reference.
std::optional<Fatal> make_pairs(Run& run) {
  RunRecord& record = run.record;
  const int n = static_cast<int>(record.sets.size());
  std::vector<std::pair<int, int>>& pairs = run.pairs;
  if (!record.table) {
    pairs.emplace_back(0, 1);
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
          if (k != r) pairs.emplace_back(r, k);
      } else {
        for (int i = start; i < end; ++i)
          for (int j = i + 1; j < end; ++j) pairs.emplace_back(i, j);
      }
    }
    if (pairs.empty() && !(run.place.single_set && n == 1)) {
      if (record.table->observers.empty())
        return fatal_error(single_condition_message(record.table->file, record.sets[0].name));
      return fatal_error(no_pairs_message(record.table->file));
    }
  }
  // A run of very many comparisons, or with a very large document, says so
  // before it starts.
  const bool many_pairs = pairs.size() > MANY_PAIRS;
  const double bytes = run.document ? run.method->document_bytes(pairs.size()) : 0.0;
  if ((many_pairs || bytes > LARGE_DOCUMENT) && run.console.errors)
    std::fprintf(run.console.errors, "tarnwick: %s\n",
                 large_run_text(static_cast<long long>(pairs.size()), many_pairs,
                                bytes > LARGE_DOCUMENT ? bytes : 0.0,
                                record.table && !record.table->reference)
                     .c_str());
  if (!record.table) {
    Real differences[ESTIMATES];
    estimate_differences(record.sets[0].fit, record.sets[1].fit, differences);
    print_differences(run.console.report, differences, run.kind().extended_report,
                      record.sets[0].fit, record.sets[1].fit);
  }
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
  std::vector<std::size_t> comparable;
  for (std::size_t k = 0; k < record.sets.size(); ++k)
    if (record.sets[k].comparable) comparable.push_back(k);
  const Shares shares = shares_of(run, comparable.size());
  parallel_for(comparable.size(), shares.loop, [&](std::size_t i) {
    const std::size_t k = comparable[i];
    // A progress line only where the sets come one at a time.
    std::optional<ProgressLine> progress;
    if (shares.loop == 1) progress.emplace(run.console.errors, run.settings.replications);
    record.sets[k].simulated = run.method->simulate(
        static_cast<int>(k), progress ? progress->callback() : nullptr, shares.each);
  });
  return std::nullopt;
}

namespace {

// A pair compared, to be reported.
struct PairDone {
  PairRecord pair;
  PairResult result;
};

// Compares pair p (with the threads given within it), or says why it is
// not compared: a set without an estimate, or none to simulate from.
PairDone compare_pair(const Run& run, std::size_t p, const Shares& shares) {
  const RunRecord& record = run.record;
  const auto [first, second] = run.pairs[p];
  PairDone done{PairRecord{first, second, {}, {}, {}}, {}};
  PairRecord& pair = done.pair;
  estimate_differences(record.sets[static_cast<std::size_t>(first)].fit,
                       record.sets[static_cast<std::size_t>(second)].fit, pair.differences);
  for (const int s : {first, second}) {
    const SetRecord& r = record.sets[static_cast<std::size_t>(s)];
    if (!pair.no_comparison && !r.comparable)
      pair.no_comparison = r.no_estimate
                               ? no_comparison_text(set_name_of(record, static_cast<std::size_t>(s)))
                               : not_simulable_text(set_name_of(record, static_cast<std::size_t>(s)));
  }
  if (pair.no_comparison) return done;
  // A progress line only where the pairs come one at a time.
  std::optional<ProgressLine> progress;
  if (shares.loop == 1) progress.emplace(run.console.errors, run.settings.replications);
  done.result = run.method->compare(first, second, progress ? progress->callback() : nullptr,
                                    shares.each);
  pair.comparison = std::move(done.result.comparison);
  return done;
}

// Reports pair p, compared; each set keeps the spread of the first
// comparison it was part of.
std::optional<Fatal> report_pair(Run& run, std::size_t p, PairDone done) {
  RunRecord& record = run.record;
  std::FILE* const out = run.console.report;
  const bool precise = run.kind().extended_report;
  PairRecord& pair = done.pair;
  PairResult& result = done.result;
  SetRecord& first = record.sets[static_cast<std::size_t>(pair.first)];
  SetRecord& second = record.sets[static_cast<std::size_t>(pair.second)];
  if (record.table && !first.observer.empty() &&
      (p == 0 || record.sets[static_cast<std::size_t>(run.pairs[p - 1].first)].observer !=
                     first.observer))
    print_observer(out, first.observer);
  if (!pair.no_comparison && pair.comparison.status != Comparison::Status::complete) {
    if (!record.table) return fatal_error(abandoned_message(pair.comparison));
    pair.no_comparison = abandoned_text(pair.comparison);
  }
  if (pair.no_comparison) {
    run.pair_not_compared = true;
    print_no_comparison(out, first.name, second.name, first.observer, *pair.no_comparison);
  } else {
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
    const ChosenIntervals* chosen = pair.comparison.chosen;
    print_chosen_intervals(out, "INTERVALS OF THE DIFFERENCES AT THE LEVELS ASKED FOR",
                           {{"threshold difference:", &chosen[THRESHOLD]},
                            {"gradient difference:", &chosen[GRADIENT]},
                            {"1/gradient difference:", &chosen[INVERSE_GRADIENT]},
                            {"threshold ratio:", pair.comparison.ratio
                                                     ? &pair.comparison.ratio->chosen
                                                     : nullptr}},
                           precise);
    print_at_criteria(out,
                      record.table ? "DIFFERENCES AT THE CRITERIA: \"" + second.name + "\" - \"" +
                                         first.name + "\""
                                   : std::string("DIFFERENCES AT THE CRITERIA: DATA SET 2 - 1"),
                      pair.comparison.at_criteria, run.options.model.slope,
                      run.kind().comparison != ComparisonKind::bootstrap);
    if (pair.comparison.equivalence)
      print_equivalence(out, pair.comparison.equivalence->first, pair.comparison.equivalence->second);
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
  // The groups of observers read the comparisons' spreads alone.
  if (!run.group_comparisons.empty() && !pair.no_comparison)
    run.group_comparisons[p] =
        Run::GroupInput{pair.comparison.spread[THRESHOLD], pair.comparison.median[THRESHOLD]};
  // Without a document, the comparison's memory goes once it is reported.
  if (run.settings.document) record.pairs.push_back(std::move(pair));
  return std::nullopt;
}

}  // namespace

// Compares every pair, each reported in order as soon as it and the pairs
// before it are done (of a table, the pairs compared on the run's threads
// at once).
std::optional<Fatal> compare_pairs(Run& run) {
  RunRecord& record = run.record;
  const Shares shares = shares_of(run, run.pairs.size());
  std::optional<Fatal> fatal;
  // Pairs compared at once have no progress lines of their own: one line
  // counts them as they are reported, where the report is not on the
  // terminal itself (and is erased before a caution).
  std::optional<ProgressLine> progress;
  const int report = fileno(run.console.report);
  if (shares.loop > 1 && !(report >= 0 && isatty(report)))
    progress.emplace(run.console.errors, static_cast<int>(run.pairs.size()), "comparisons");
  const BootstrapProgress* told = progress ? progress->callback() : nullptr;
  // The classic report, fixed to its text, has no groups of observers.
  if (record.table && run.kind().extended_report &&
      record.table->observers.size() >= static_cast<std::size_t>(GROUP_LEAST_OBSERVERS))
    run.group_comparisons.resize(run.pairs.size());
  for_each_in_order(
      run.pairs.size(), shares.loop, WINDOW_PER_THREAD * static_cast<std::size_t>(shares.loop),
      [&](std::size_t p) { return compare_pair(run, p, shares); },
      [&](std::size_t p, PairDone done) {
        if (progress && !done.pair.comparison.advice.empty()) progress->clear();
        if (!fatal) fatal = report_pair(run, p, std::move(done));
        if (told) told->report(told->context, static_cast<int>(p) + 1, -1);
      });
  progress.reset();
  if (fatal) return fatal;
  // A set fitted alone has the spread of its own simulation.
  if (run.pairs.empty())
    for (std::size_t k = 0; k < record.sets.size(); ++k) {
      SetRecord& r = record.sets[k];
      if (r.comparable && !r.spread) r.spread = run.method->own_spread(static_cast<int>(k));
    }
  if (record.table || run.kind().extended_report)
    print_condition_spreads(run.console.report, record.sets,
                            run.kind().comparison != ComparisonKind::bootstrap,
                            run.kind().extended_report);
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    const SetRecord& r = record.sets[k];
    if (!r.spread) continue;
    const std::string heading =
        "INTERVALS AT THE LEVELS ASKED FOR OF " +
        (record.table ? "CONDITION \"" + r.name + "\"" +
                            (r.observer.empty() ? "" : " (observer " + r.observer + ")")
                      : format_text("DATA SET %d", static_cast<int>(k) + 1));
    const ChosenIntervals* chosen = r.spread->chosen;
    print_chosen_intervals(run.console.report, heading.c_str(),
                           {{"  threshold:", &chosen[THRESHOLD]},
                            {"  gradient:", &chosen[GRADIENT]},
                            {"  1/gradient:", &chosen[INVERSE_GRADIENT]}},
                           run.kind().extended_report);
  }
  for (std::size_t k = 0; k < record.sets.size(); ++k) {
    const SetRecord& r = record.sets[k];
    if (!r.spread) continue;
    print_at_criteria(
        run.console.report,
        "AT THE CRITERIA: " +
            (record.table ? "CONDITION \"" + r.name + "\"" +
                                (r.observer.empty() ? "" : " (observer " + r.observer + ")")
                          : format_text("DATA SET %d", static_cast<int>(k) + 1)),
        r.spread->at_criteria, run.options.model.slope,
        run.kind().comparison != ComparisonKind::bootstrap);
  }
  return std::nullopt;
}

// Each observer's conditions modelled together, where the method does that
// (--shared, --test-equal): of a table, the conditions of each observer
// (the whole table without observers) that have estimates and can be
// simulated; of two files, the two sets.  Reported after the comparisons.
std::optional<Fatal> model_jointly(Run& run) {
  RunRecord& record = run.record;
  const int n = static_cast<int>(record.sets.size());
  std::vector<std::pair<std::string, std::vector<int>>> groups;
  for (int start = 0, end = 0; start < n; start = end) {
    const std::string& observer = record.sets[static_cast<std::size_t>(start)].observer;
    std::vector<int> sets;
    for (end = start; end < n && record.sets[static_cast<std::size_t>(end)].observer == observer; ++end)
      if (record.sets[static_cast<std::size_t>(end)].comparable) sets.push_back(end);
    groups.emplace_back(observer, std::move(sets));
  }
  const Shares shares = shares_of(run, 1);
  for (auto& [observer, sets] : groups) {
    std::optional<JointResult> result = run.method->joint(sets, shares.each);
    if (!result) return std::nullopt;
    if (sets.size() >= 2)
      print_joint(run.console.report, observer, record.sets, *result, run.kind().extended_report);
    if (result->no_fit)
      caution(run,
              observer.empty() ? *result->no_fit
                               : format_text("observer \"%s\": %s", observer.c_str(),
                                             result->no_fit->c_str()),
              &record.cautions);
    record.joints.push_back(JointRecord{observer, std::move(*result)});
  }
  return std::nullopt;
}

}  // namespace tarnwick
