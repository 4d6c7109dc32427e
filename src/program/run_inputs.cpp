// The inputs of a run: two data files or a table of conditions, the
// replication count, and the cautions on them.
#include <filesystem>
#include <map>

#include "bootstrap/bca.h"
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

namespace {
constexpr int DEFAULT_REPLICATIONS = 1000;
// Fewer replications than this give approximate intervals.
constexpr int ADVISED_REPLICATIONS = 1000;

// The replication count, from the operand that gives it (if any), with its
// announcement or warning; a fatal error for a count that the method
// cannot run.
std::optional<Fatal> settle_replications(const std::string* count, const FittingMethod& method,
                                         std::FILE* out, int* replications) {
  *replications = DEFAULT_REPLICATIONS;
  if (method.replication_rule == ReplicationRule::none) {
    *replications = 0;
    if (count) return fatal_error(replications_not_taken_message(method.name, *count));
    return std::nullopt;
  }
  if (count) {
    if (!parse_count(count->c_str(), replications))
      return fatal_error(replications_not_whole_message(*count));
    if (*replications < 1) return fatal_error(REPLICATIONS_BELOW_ONE);
  } else {
    print_default_replications(out, DEFAULT_REPLICATIONS);
  }
  if (*replications < ADVISED_REPLICATIONS) print_few_replications(out);
  if (*replications > method.most_replications)
    return fatal_error(method.replication_rule == ReplicationRule::classic_limit
                           ? classic_replications_limit_message(method.most_replications)
                           : replications_limit_message(method.most_replications, method.name));
  return std::nullopt;
}

// Reads the two data files into the record's two sets, with their cautions.
std::optional<Fatal> read_files(Run& run) {
  const std::vector<std::string>& files = run.options.operands;
  RunRecord& record = run.record;
  if (files.empty()) return fatal_error(DATA_FILE_NOT_GIVEN);
  record.sets.resize(2);
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && files.size() < 2) return fatal_error(ONLY_ONE_DATA_FILE);
    SetRecord& r = record.sets[static_cast<std::size_t>(k)];
    r.file = files[static_cast<std::size_t>(k)];
    int words_unread = 0;
    if (auto fatal = read_data_set(r.file.c_str(), k + 1, &r.set, run.console.report,
                                   &r.criterion_read, &words_unread, run.kind().most_levels))
      return fatal;
    // --criterion in place of the file's criterion, said after the echo;
    // else, where the echo has said that the criterion was replaced,
    // standard error says which file and what value.
    if (run.options.criterion_given) {
      r.set.criterion = run.options.table_options.criterion;
      r.set.double_criterion = run.options.table_options.double_criterion;
      std::fprintf(run.console.report,
                   "  criterion from --criterion: %g, in place of the file's %g\n",
                   static_cast<double>(r.set.criterion), static_cast<double>(r.criterion_read));
    } else if (!(r.set.criterion == r.criterion_read) && run.console.errors)
      std::fprintf(run.console.errors, "tarnwick: %s\n",
                   criterion_replaced_text(r.file, static_cast<double>(r.criterion_read)).c_str());
    if (words_unread > 0)
      caution(run, words_unread_text(r.file, r.set.level_count, words_unread), &record.cautions);
  }
  return std::nullopt;
}

// Reads the table's conditions into the record's sets, in the order of
// conditions (condition_order.h), each at the criterion given, or at 0.5,
// or with a guess rate midway between it and 1.
std::optional<Fatal> read_conditions(Run& run) {
  const Options& options = run.options;
  TableOptions asked = options.table_options;
  if (!options.criterion_given) {
    asked.criterion = static_cast<float>(0.5 + 0.5 * options.model.guess.value_or(0.0));
    asked.double_criterion = 0.5 + 0.5 * options.model.guess.value_or(0.0);
  }
  asked.most_levels = run.kind().most_levels;
  asked.double_levels = run.kind().double_levels;
  Table table;
  const std::map<std::string, std::string>* texts = run.place.texts;
  const auto text = texts ? texts->find(*options.table) : decltype(texts->end()){};
  if (texts && text != texts->end()) {
    if (auto fatal = read_table_text(text->second, options.table->c_str(), asked, &table))
      return fatal;
  } else if (auto fatal = read_table(options.table->c_str(), asked, &table)) {
    return fatal;
  }
  if (auto fatal = order_conditions(*options.table, asked.order, &table.conditions)) return fatal;
  const bool observers = !table.columns.observer_column.empty();
  if (table.conditions.size() < 2 && !observers && !run.place.single_set)
    return fatal_error(single_condition_message(*options.table, table.conditions[0].name));
  // The reference as the table's names are written.
  std::optional<std::string> reference;
  if (options.reference) reference = escaped_name(trim(*options.reference));
  if (reference) {
    bool found = false;
    for (const TableCondition& c : table.conditions) found = found || c.name == *reference;
    if (!found)
      return fatal_error(no_reference_message(*options.table, *options.reference,
                                              condition_names_text(table.conditions)));
  }
  RunRecord& record = run.record;
  record.table = TableRecord{*options.table, table.rows, table.columns, reference,
                             table.blank_rows, table.first_blank_line, table.filtered_rows,
                             {}, {}, {}};
  for (TableCondition& c : table.conditions) {
    if (observers && (record.table->observers.empty() || record.table->observers.back() != c.observer))
      record.table->observers.push_back(c.observer);
    SetRecord r;
    r.name = c.name;
    r.observer = c.observer;
    r.set = c.set;
    r.criterion_read = c.set.criterion;
    record.sets.push_back(std::move(r));
  }
  print_table_input(run.console.report, *record.table, record.sets);
  if (!run.place.plot_files) return std::nullopt;
  // The conditions counted, none of their plot-data files may be the table
  // or the document.
  return check_output_names({*options.table}, options.json,
                            static_cast<int>(record.sets.size()));
}

}  // namespace

// The inputs of the run and its replication count, with the cautions on
// them.
std::optional<Fatal> read_inputs(Run& run) {
  const Options& options = run.options;
  const std::vector<std::string>& operands = options.operands;
  RunRecord& record = run.record;
  if (auto fatal = options.table ? read_conditions(run) : read_files(run)) return fatal;
  // The replication count follows the data files, or stands alone after a
  // table; beyond it, a table takes nothing, and data files' further
  // operands are ignored.
  if (options.table && operands.size() > 1) return fatal_error(table_operand_message(operands[1]));
  const std::size_t count_at = options.table ? 0 : 2;
  const bool counted = operands.size() == count_at + 1;
  if (auto fatal = settle_replications(counted ? &operands[count_at] : nullptr, run.kind(),
                                       run.console.report, &run.settings.replications))
    return fatal;
  if (options.model.interval == IntervalKind::bca)
    for (const double level : options.model.chosen_levels())
      if (run.settings.replications < bca_fewest_replicates(level))
        return fatal_error(format_text(
            "\nBCa intervals at the level %g need at least %d bootstrap replications, and %d "
            "were asked for: give %d or more (1000 or more advised), or --interval "
            "percentile!\n",
            level, bca_fewest_replicates(level), run.settings.replications,
            bca_fewest_replicates(level)));
  record.replications = run.settings.replications;
  record.replications_default = !counted;
  if (run.kind().replication_rule != ReplicationRule::none &&
      run.settings.replications < ADVISED_REPLICATIONS)
    record.cautions.push_back(CAUTION_FEW_REPLICATIONS);
  if (!options.table && operands.size() > 3)
    caution(run, operands_ignored_text(operands), &record.cautions);
  for (std::size_t k = 1; k < record.sets.size(); ++k)
    if (record.sets[k].set.criterion != record.sets[0].set.criterion) {
      caution(run,
              different_criteria_text(static_cast<double>(record.sets[0].set.criterion),
                                      static_cast<double>(record.sets[k].set.criterion)),
              &record.cautions);
      break;
    }
  return std::nullopt;
}

}  // namespace tarnwick
