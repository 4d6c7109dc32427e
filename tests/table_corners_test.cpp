// The table reader at its corners, one small CSV text each: the separator
// chosen from the header's separators outside quotes only, conditions of
// several columns whose values join to the same text ("ab", "c" and "a",
// "bc"), and a column named for one role that a default name of another
// role would also find (--level group).  Each case asserts the columns read
// and every condition's levels and counts, which show the separator too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/table_reader.h"

using namespace tarnwick;

namespace {

struct Condition {
  std::string name;
  std::vector<float> levels;
  std::vector<int> trials, positives;
};

struct Case {
  const char* what;
  std::string text;
  TableOptions options;
  std::vector<std::string> condition_columns;  // as the table spells them
  std::string level_column, trials_column, positives_column;
  std::vector<Condition> conditions;
};

TableOptions with_conditions(std::vector<std::string> columns) {
  TableOptions o;
  o.condition_columns = std::move(columns);
  return o;
}

TableOptions with_level(std::string column) {
  TableOptions o;
  o.level_column = std::move(column);
  return o;
}

TEST(TableCorners, SeparatorsConditionsAndColumns) {
  const Case cases[] = {
      {"semicolons, and more commas than that inside a quoted header name",
       "level;n;k;\"remark, one, two, three, four\"\n1;10;3;\"a, b\"\n2;10;6;x\n",
       TableOptions{}, {}, "level", "n", "k",
       {{"all", {1, 2}, {10, 10}, {3, 6}}}},
      {"commas, and more semicolons than that inside a quoted header name",
       "level,n,k,\"a;b;c;d;e\"\n1,10,3,\"x;y\"\n2,10,6,z\n",
       TableOptions{}, {}, "level", "n", "k",
       {{"all", {1, 2}, {10, 10}, {3, 6}}}},
      {"tabs, and more semicolons than that inside quotes",
       "level\tn\tk\t\"a;b;c;d\"\n1\t10\t3\tx\n2\t10\t6\ty\n",
       TableOptions{}, {}, "level", "n", "k",
       {{"all", {1, 2}, {10, 10}, {3, 6}}}},
      {"two condition columns whose values join alike: ab,c and a,bc",
       "first,second,level,n,k\nab,c,1,10,2\na,bc,1,10,7\nab,c,2,10,4\na,bc,2,10,9\n",
       with_conditions({"first", "second"}), {"first", "second"}, "level", "n", "k",
       {{"ab/c", {1, 2}, {10, 10}, {2, 4}}, {"a/bc", {1, 2}, {10, 10}, {7, 9}}}},
      {"--level group: the column is the levels', not the conditions'",
       "group,trials,positives\n1,10,2\n2,10,5\n3,10,9\n",
       with_level("group"), {}, "group", "trials", "positives",
       {{"all", {1, 2, 3}, {10, 10, 10}, {2, 5, 9}}}},
      {"--level cond: another default condition name is still found",
       "cond,group,trials,positives\n1,x,10,2\n2,x,10,5\n1,y,10,4\n2,y,10,8\n",
       with_level("cond"), {"group"}, "cond", "trials", "positives",
       {{"x", {1, 2}, {10, 10}, {2, 5}}, {"y", {1, 2}, {10, 10}, {4, 8}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table table;
    const auto fatal = read_table_text(c.text, "t.csv", c.options, &table);
    ASSERT_FALSE(fatal) << fatal->text;
    EXPECT_EQ(table.columns.form, TableForm::counts);
    EXPECT_EQ(table.columns.condition_columns, c.condition_columns);
    EXPECT_EQ(table.columns.level_column, c.level_column);
    EXPECT_EQ(table.columns.trials_column, c.trials_column);
    EXPECT_EQ(table.columns.positives_column, c.positives_column);
    ASSERT_EQ(table.conditions.size(), c.conditions.size());
    for (std::size_t k = 0; k < c.conditions.size(); ++k) {
      const Condition& want = c.conditions[k];
      const DataSet& got = table.conditions[k].set;
      EXPECT_EQ(table.conditions[k].name, want.name) << "condition " << k;
      ASSERT_EQ(got.level_count, static_cast<int>(want.levels.size())) << "condition " << k;
      for (std::size_t i = 0; i < want.levels.size(); ++i) {
        EXPECT_EQ(got.levels[i], want.levels[i]) << "condition " << k << ", level " << i;
        EXPECT_EQ(got.trials[i], want.trials[i]) << "condition " << k << ", level " << i;
        EXPECT_EQ(got.positives[i], want.positives[i]) << "condition " << k << ", level " << i;
      }
    }
  }
}

}  // namespace
