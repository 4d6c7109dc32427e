// Fuzz target: arbitrary bytes as a table of conditions, read with options
// that the input's size picks (the form found or given, columns found or
// named, several condition columns).  Besides the sanitizers' checks, every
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
    require(set.level_count >= 2 && set.level_count <= NLEVEL);
    require(set.criterion == options.criterion);
    for (int i = 0; i < set.level_count; ++i) {
      require(std::isfinite(set.levels[i]));
      require(i == 0 || set.levels[i - 1] < set.levels[i]);
      require(set.trials[i] >= 1 && set.positives[i] >= 0 && set.positives[i] <= set.trials[i]);
      trials_in_all += set.trials[i];
    }
  }
  // One row is one trial in the trial-by-trial form.
  if (table.columns.form == TableForm::responses) require(trials_in_all == table.rows);
  return 0;
}
