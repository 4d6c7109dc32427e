// Fuzz target: arbitrary bytes as a table of conditions, read with options
// that the input's size picks (the form found or given, columns found or
// named, several condition columns, levels told apart as floats with the
// classic limit or as doubles without it).  Besides the sanitizers' checks, every
// table read must give data sets that keep the reader's promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "input/table_reader.h"

using namespace tarnwick;

namespace {
TableOptions options_for(std::size_t size) {
  TableOptions options;
  switch (size % 5) {
    case 1:
      options.form = TableForm::counts;
      break;
    case 2:
      options.form = TableForm::responses;
      options.criterion = 0.75f;
      options.double_criterion = 0.75;
      break;
    case 3:
      options.condition_columns = {"a", "b"};
      break;
    case 4:
      options.level_column = "x";
      options.response_column = "r";
      break;
    default:
      break;
  }
  if ((size / 5) % 2 == 1) {
    options.double_levels = true;
    options.most_levels = ANY_NUMBER_OF_LEVELS;
  }
  return options;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TableOptions options = options_for(size);
  Table table;
  if (read_table_text(text, "fuzz.csv", options, &table)) return 0;
  require(!table.conditions.empty() && table.conditions.size() <= NCONDITION);
  require(table.rows >= 2);
  require(table.columns.form == TableForm::counts || table.columns.form == TableForm::responses);
  long long trials_in_all = 0;
  for (const TableCondition& condition : table.conditions) {
    const DataSet& set = condition.set;
    require(set.level_count >= 2 && set.level_count <= options.most_levels);
    require(set.criterion == options.criterion);
    require(set.double_criterion == options.double_criterion);
    require(set.levels.size() == static_cast<std::size_t>(set.level_count) &&
            set.double_levels.size() == set.levels.size() &&
            set.trials.size() == set.levels.size() && set.positives.size() == set.levels.size());
    for (int i = 0; i < set.level_count; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      require(std::isfinite(set.levels[k]) && std::isfinite(set.double_levels[k]));
      // Ascending and distinct in the precision that tells them apart.
      if (options.double_levels)
        require(i == 0 || set.double_levels[k - 1] < set.double_levels[k]);
      else
        require(i == 0 || set.levels[k - 1] < set.levels[k]);
      // The float and the double of one text differ by at most the float's
      // rounding.
      require(std::fabs(set.double_levels[k] - set.levels[k]) <=
              std::fabs(set.levels[k]) * 0x1p-23 + 0x1p-149);
      require(set.trials[i] >= 1 && set.positives[i] >= 0 && set.positives[i] <= set.trials[i]);
      trials_in_all += set.trials[i];
    }
  }
  // One row is one trial in the trial-by-trial form.
  if (table.columns.form == TableForm::responses) require(trials_in_all == table.rows);
  return 0;
}
