// A small driver of the table reader, for timings of the whole process:
//   table_read FILE [--NAME VALUE]...   reads the table with the table
//                                       options given and prints its conditions
//   table_read --make ROWS FILE [counts]  writes the benchmark's table of ROWS rows
// Its exit status is 1 when the table is refused, with the message on
// standard error, as the program's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/table_reader.h"
#include "program/table_options.h"
#include "table_data.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--make") == 0) {
    const std::string text = make_table_text(std::atoll(argv[2]), argc > 4);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out))
      return 1;
    return 0;
  }
  if (argc < 2 || argc % 2 != 0) {
    std::fputs("usage: table_read FILE [--NAME VALUE]... | table_read --make ROWS FILE [counts]\n",
               stderr);
    return 2;
  }
  TableOptions options;
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* name = argv[i] + (std::strncmp(argv[i], "--", 2) == 0 ? 2 : 0);
    if (!is_table_option(name)) {
      std::fprintf(stderr, "table_read: unknown option %s\n", argv[i]);
      return 2;
    }
    if (auto fatal = take_table_option(name, argv[i + 1], &options)) {
      std::fputs(fatal->error.c_str(), stderr);
      return 1;
    }
  }
  Table table;
  if (auto fatal = read_table(argv[1], options, &table)) {
    std::fputs(fatal->error.c_str(), stderr);
    return 1;
  }
  std::printf("%lld rows, %zu conditions\n", table.rows, table.conditions.size());
  for (const TableCondition& condition : table.conditions) {
    std::printf("%s:", condition.name.c_str());
    const DataSet& set = condition.set;
    for (int i = 0; i < set.level_count; ++i)
      std::printf(" %g %d %d;", static_cast<double>(set.levels[i]), set.trials[i],
                  set.positives[i]);
    std::printf("\n");
  }
  return 0;
}
