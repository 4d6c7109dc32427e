// The table reader: tables of counts and of single trials gathered into one
// data set per condition, the columns found from the header, the CSV
// dialects of spreadsheets, and the message and line of each bad table.
#include "input/condition_order.h"
#include "input/table_fields.h"
#include "input/table_reader.h"
#include "program/table_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

using namespace tarnwick;

namespace {

// A condition as a test expects it: its levels, trials and positives.
struct Expected {
  // Name as the reader composes it: the values of the condition columns joined with "/", or "all"
  // when the table has no such column.
  std::string name;
  // The three vectors run in parallel, one entry per level, with the levels in ascending order.
  // expect_conditions indexes trials and positives by the position in levels, so they must be at
  // least as long.
  std::vector<float> levels;
  std::vector<int> trials;
  std::vector<int> positives;
};

// Compares the conditions by position, so a test also pins their order. The sizes are asserted
// before the loops index into either side. An ASSERT that fails here leaves this helper alone: the
// calling test goes on with its own checks.
void expect_conditions(const Table& table, const std::vector<Expected>& expected, float criterion) {
  ASSERT_EQ(table.conditions.size(), expected.size());
  for (std::size_t c = 0; c < expected.size(); ++c) {
    const TableCondition& got = table.conditions[c];
    const Expected& want = expected[c];
    // Without the trace a failure would show the index of a level but not the condition it belongs
    // to.
    SCOPED_TRACE("condition " + want.name);
    EXPECT_EQ(got.name, want.name);
    // Exact comparison works because the criteria passed in, 0.5 and 0.75, have exact binary
    // forms.
    EXPECT_EQ(got.set.criterion, criterion);
    ASSERT_EQ(got.set.level_count, static_cast<int>(want.levels.size()));
    for (std::size_t i = 0; i < want.levels.size(); ++i) {
      // Compared bit for bit in effect: text such as "-2.4" has to become the same float as the
      // literal -2.4f. The one exception is zero, where 0 and -0 compare equal, so the sign of a
      // merged zero level is not checked.
      EXPECT_EQ(got.set.levels[i], want.levels[i]) << "level " << i;
      EXPECT_EQ(got.set.trials[i], want.trials[i]) << "level " << i;
      EXPECT_EQ(got.set.positives[i], want.positives[i]) << "level " << i;
    }
  }
}

std::string table_fixture(const std::string& name) { return fixture("table/" + name); }

// The other options keep their defaults, so the columns are still found from the header. The value
// is not checked here, which lets the criterion test pass numbers outside the range through to the
// reader.
TableOptions with_criterion(float criterion) {
  TableOptions options;
  options.criterion = criterion;
  return options;
}

// ---------------------------------------------------------------------------
// Tables that are read

TEST(TableReading, CountsAreAddedUpPerLevelAndSortedInOrderOfFirstAppearance) {
  // Rows of one level come apart and out of order; "correct" is the
  // positives column because the table has a trials column.
  Table table;
  // The temporary string behind c_str() lives until the end of this full expression, which is long
  // enough for the call. Storing the pointer for a later statement would leave it dangling.
  const auto fatal = read_table(table_fixture("counts.csv").c_str(), with_criterion(0.75f), &table);
  // An empty optional means success. The text after << is evaluated when the assertion fails, and
  // then fatal holds a value, so the dereference is valid.
  ASSERT_FALSE(fatal) << fatal->text;
  expect_conditions(table,
                    {{"adapted", {-2.4f, -2.0f, -1.6f}, {40, 40, 40}, {4, 10, 25}},
                     {"baseline", {-2.4f, -2.0f, -1.6f}, {40, 50, 40}, {9, 27, 35}}},
                    0.75f);
  // Rows of data, not levels: eight rows are folded into the six levels expected above.
  EXPECT_EQ(table.rows, 8);
  EXPECT_EQ(table.columns.form, TableForm::counts);
  EXPECT_EQ(table.columns.condition_columns, std::vector<std::string>{"condition"});
  EXPECT_EQ(table.columns.level_column, "contrast");
  EXPECT_EQ(table.columns.trials_column, "trials");
  EXPECT_EQ(table.columns.positives_column, "correct");
  // A column that the form does not use stays an empty string.
  EXPECT_EQ(table.columns.response_column, "");
}

TEST(TableReading, TrialsAreGatheredIntoLevelsOfEachCombinationOfConditions) {
  // Tab-separated; every response word in mixed case; "1.0", "1" and "1e0"
  // are one level.
  TableOptions options;
  // Spelled in another case than the header on purpose: the names are matched without regard to
  // case, and the result below shows them as the header spells them. The values of the two columns
  // are joined, so "A" and "1" make the condition "A/1".
  options.condition_columns = {"Observer", "BLOCK"};
  Table table;
  const auto fatal = read_table(table_fixture("trials.tsv").c_str(), options, &table);
  ASSERT_FALSE(fatal) << fatal->text;
  expect_conditions(table,
                    {{"A/1", {0.5f, 1.0f}, {2, 2}, {1, 1}},
                     {"A/2", {0.5f, 1.0f}, {2, 1}, {0, 1}},
                     {"B/1", {0.5f, 1.0f}, {1, 2}, {0, 2}}},
                    0.5f);
  EXPECT_EQ(table.columns.form, TableForm::responses);
  // The parentheses keep the comma inside the braces from being read by the preprocessor as a
  // separator of macro arguments. A list of one name needs none.
  EXPECT_EQ(table.columns.condition_columns, (std::vector<std::string>{"observer", "block"}));
  EXPECT_EQ(table.columns.level_column, "stimulus");
  EXPECT_EQ(table.columns.response_column, "response");
  EXPECT_EQ(table.columns.trials_column, "");
}

TEST(TableReading, SpreadsheetExportWithMarkSemicolonsQuotesAndCrlf) {
  // A byte-order mark, a quoted header, separators and doubled quotes inside
  // quoted conditions, a row of empty fields and trailing empty lines.
  Table table;
  const auto fatal = read_table(table_fixture("spreadsheet.csv").c_str(), TableOptions{}, &table);
  ASSERT_FALSE(fatal) << fatal->text;
  expect_conditions(table,
                    {{"left; near", {0.25f, 0.75f}, {10, 10}, {3, 8}},
                     {"the \"far\" one", {0.25f, 0.75f}, {12, 12}, {2, 11}}},
                    0.5f);
  // The row of empty fields and the empty lines at the end are not counted as data.
  EXPECT_EQ(table.rows, 4);
  // The default name is found whatever its case, and the header's own spelling is kept.
  EXPECT_EQ(table.columns.condition_columns, std::vector<std::string>{"Group"});
}

TEST(TableReading, ColumnsFoundOrNamedAndTheFormThatFollows) {
  struct Case {
    const char* what;
    std::string text;
    TableOptions options;
    TableForm form;
    std::vector<Expected> expected;
  };
  // These options go with the header "X,TOTAL,Hits,level". The unused column "level" holds 9 in
  // both rows, so if a default name won over a named column, the level 9 would show up in the
  // result.
  TableOptions named_counts;
  named_counts.level_column = "x";
  named_counts.trials_column = "Total";
  named_counts.positives_column = "hits";
  // Here "n" is spoken for as the level column, so it cannot also serve as the trials column. With
  // no trials column left, the table "who,n,correct" is read as single trials.
  TableOptions named_response;
  named_response.level_column = "n";  // a name that is also a default of trials
  named_response.response_column = "Correct";
  named_response.condition_columns = {"who"};
  // The table "level,n,correct" would by itself be read as counts, as it has a trials column and a
  // positives column. The fixed form makes "correct" the response instead, so the row "1,5,1" is
  // one positive trial rather than 1 positive in 5.
  TableOptions response_form;
  response_form.form = TableForm::responses;
  // In the first table level 1 occurs with the responses "1" and "no", which gives 2 trials and 1
  // positive; level 2 gives 1 and 0. In the second, the column "response" decides the form,
  // although "n" is also a default name for trials. In the third, "level" is preferred to
  // "contrast" even though it stands further right; the contrast of 9 would betray the wrong
  // choice.
  const std::vector<Case> cases = {
      {"no condition column: one condition",
       "Level,Correct\n1,1\n2,0\n1,no\n",
       TableOptions{},
       TableForm::responses,
       {{"all", {1, 2}, {2, 1}, {1, 0}}}},
      {"a column n numbering single trials",
       "n,level,response\n1,1,1\n2,2,0\n",
       TableOptions{},
       TableForm::responses,
       {{"all", {1, 2}, {1, 1}, {1, 0}}}},
      {"the first default name in order of preference",
       "contrast,level,n,k\n9,1,4,2\n9,2,4,3\n",
       TableOptions{},
       TableForm::counts,
       {{"all", {1, 2}, {4, 4}, {2, 3}}}},
      {"named columns, in any case",
       "X,TOTAL,Hits,level\n3,5,1,9\n4,5,2,9\n",
       named_counts,
       TableForm::counts,
       {{"all", {3, 4}, {5, 5}, {1, 2}}}},
      {"a named column is not taken again by a default",
       "who,n,correct\np,1,1\np,2,0\n",
       named_response,
       TableForm::responses,
       {{"p", {1, 2}, {1, 1}, {1, 0}}}},
      {"the form chosen by the caller",
       "level,n,correct\n1,5,1\n2,5,0\n",
       response_form,
       TableForm::responses,
       {{"all", {1, 2}, {1, 1}, {1, 0}}}},
      {"a last row without a line end, spaces around values",
       "group , level ,trials,yes\n\"g\", 2 , 7 ,3\n g ,1,7, 0",
       TableOptions{},
       TableForm::counts,
       {{"g", {1, 2}, {7, 7}, {0, 3}}}},
      {"blank lines and a line of separators before the header",
       "\n \r\n;;\nlevel;n;k\n1;5;1\n2;5;0\n",
       TableOptions{},
       TableForm::counts,
       {{"all", {1, 2}, {5, 5}, {1, 0}}}},
      {"CR line ends, one at the very end",
       "level,n,k\r1,5,1\r2,5,0\r",
       TableOptions{},
       TableForm::counts,
       {{"all", {1, 2}, {5, 5}, {1, 0}}}},
      {"CR line ends with an LF and a CRLF inside quoted fields",
       "condition,level,n,k\r\"two\nlines\",1,5,1\r\"two\nlines\",2,5,0\r\"a\r\nb\",1,4,4\r"
       "\"a\r\nb\",2,4,0\r",
       TableOptions{},
       TableForm::counts,
       // The names' control characters as the report and document show them.
       {{"two\\x0Alines", {1, 2}, {5, 5}, {1, 0}}, {"a\\x0D\\x0Ab", {1, 2}, {4, 4}, {4, 0}}}},
      {"0 and -0 are one level, negative levels first",
       "level,trials,k\n0,1,1\n-0,1,0\n-3,2,1\n",
       TableOptions{},
       TableForm::counts,
       {{"all", {-3, 0}, {2, 2}, {1, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table table;
    // Takes the table's text directly, so no file is needed. "t.csv" is the name that messages
    // would show.
    const auto fatal = read_table_text(c.text, "t.csv", c.options, &table);
    ASSERT_FALSE(fatal) << fatal->text;
    EXPECT_EQ(table.columns.form, c.form);
    // 0.5 is the criterion when the options do not set one; none of these cases does.
    expect_conditions(table, c.expected, 0.5f);
  }
}

TEST(TableReading, LineNumbersCountTheLinesInsideQuotedFieldsWithAnyLineEnd) {
  // The row without a condition is on line 5: the quoted condition of line 2
  // spans two lines and line 4 is empty.  The line end inside the field
  // may differ from the file's (a spreadsheet's rows ending in CR, a line
  // in a cell in LF).
  const std::string lines = "condition,level,response\n\"two|lines\",1,1\n\n,?,1\n";
  for (const std::string end : {"\n", "\r\n", "\r"})
    for (const std::string inside : {"\n", "\r\n", "\r"}) {
      std::string text;
      // Swaps the placeholders for the line ends under test. The single character is wrapped in a
      // string so that the branches of the conditional have one type.
      for (const char c : lines)
        text += c == '\n' ? end : c == '|' ? inside : std::string(1, c);
      SCOPED_TRACE(text);
      Table table;
      const auto fatal = read_table_text(text, "q.csv", TableOptions{}, &table);
      ASSERT_TRUE(fatal);
      // A fatal error carries two wordings of one message: text begins with a blank line for the
      // report, and error begins with the name of the program. They are checked separately because
      // they are separate fields.
      EXPECT_EQ(fatal->text,
                "\nLine 5 of table \"q.csv\" has no condition in column \"condition\"!\n");
      EXPECT_EQ(fatal->error,
                "tarnwick: Line 5 of table \"q.csv\" has no condition in column \"condition\"!\n");
    }
}

TEST(TableReading, AsManyLevelsAsTheLimitButNoMore) {
  std::string text = "level,response\n";
  // The levels are written from high to low, so the check below that the first one is 1 also
  // proves that they are sorted. They differ from each other, so none of the rows is merged and
  // the count reaches exactly NLEVEL.
  for (int i = NLEVEL; i >= 1; --i) text += std::to_string(i) + ",1\n";
  Table table;
  auto fatal = read_table_text(text, "many.csv", TableOptions{}, &table);
  ASSERT_FALSE(fatal) << fatal->text;
  // Asserted before conditions[0] is used below.
  ASSERT_EQ(table.conditions.size(), 1u);
  const DataSet& set = table.conditions[0].set;
  ASSERT_EQ(set.level_count, NLEVEL);
  EXPECT_EQ(set.levels[0], 1.0f);
  EXPECT_EQ(set.levels[NLEVEL - 1], static_cast<float>(NLEVEL));

  // 0.5 is not among the levels 1 to NLEVEL, so it needs a new place. A repeated level would have
  // been added to an existing one and passed.
  text += "0.5,0\n";
  fatal = read_table_text(text, "many.csv", TableOptions{}, &table);
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->text,
            "\nTable \"many.csv\" has more than 500 stimulus levels (line 502).  "
            "Increase source code limit NLEVEL.\n");
}

TEST(TableReading, TheExampleTrialsAndItsTableOfLevelsGiveTheSameDataSets) {
  // examples/masking_2afc_trials.csv: 840 trials of a 2AFC experiment, three
  // masking conditions interleaved; masking_2afc_levels.csv: the same
  // experiment counted per level, in another order of conditions.
  Table trials, levels;
  auto fatal =
      read_table(example("masking_2afc_trials.csv").c_str(), with_criterion(0.75f), &trials);
  ASSERT_FALSE(fatal) << fatal->text;
  fatal = read_table(example("masking_2afc_levels.csv").c_str(), with_criterion(0.75f), &levels);
  ASSERT_FALSE(fatal) << fatal->text;
  // 3 conditions of 7 levels with 40 trials at each: 3 * 7 * 40 = 840.
  EXPECT_EQ(trials.rows, 840);
  EXPECT_EQ(trials.columns.form, TableForm::responses);
  EXPECT_EQ(levels.columns.form, TableForm::counts);
  ASSERT_EQ(trials.conditions.size(), 3u);
  ASSERT_EQ(levels.conditions.size(), 3u);
  // Conditions are left in order of first appearance, which differs between the two files, so they
  // are paired by name and not by index.
  for (const TableCondition& counted : levels.conditions) {
    SCOPED_TRACE(counted.name);
    const auto same = std::find_if(trials.conditions.begin(), trials.conditions.end(),
                                   [&](const TableCondition& c) { return c.name == counted.name; });
    // Guards the dereference of same just below.
    ASSERT_NE(same, trials.conditions.end());
    const DataSet& a = counted.set;
    const DataSet& b = same->set;
    // Both counts are fixed to 7 before the loop, which relies on that number as its bound.
    ASSERT_EQ(a.level_count, 7);
    ASSERT_EQ(b.level_count, 7);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(a.levels[i], b.levels[i]);
      EXPECT_EQ(a.trials[i], 40);
      EXPECT_EQ(b.trials[i], 40);
      EXPECT_EQ(a.positives[i], b.positives[i]);
    }
  }
}

TEST(TableReading, AsManyConditionsAsTheLimitButNoMore) {
  std::string text = "condition,level,response\n";
  // Two rows per name, at levels 1 and 2, because a condition with a single stimulus level is
  // refused. Without the second row the table would fail for that reason and not reach the check
  // of the limit.
  for (int i = 0; i < NCONDITION; ++i) {
    const std::string name = std::string("c").append(std::to_string(i));
    text.append(name).append(",1,1\n").append(name).append(",2,0\n");
  }
  Table table;
  auto fatal = read_table_text(text, "wide.csv", TableOptions{}, &table);
  ASSERT_FALSE(fatal) << fatal->text;
  ASSERT_EQ(table.conditions.size(), static_cast<std::size_t>(NCONDITION));
  // Names run from c0, so with 1000 conditions the last one to appear is c999.
  EXPECT_EQ(table.conditions.back().name, "c999");

  text += "one more,1,1\n";
  fatal = read_table_text(text, "wide.csv", TableOptions{}, &table);
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->text,
            "\nTable \"wide.csv\" has more than 1000 conditions (line 2002).  "
            "Increase source code limit NCONDITION.\n");
}

// ---------------------------------------------------------------------------
// Tables that are refused

TEST(TableRefusal, EachFaultIsNamedWithItsLineAndColumn) {
  struct Case {
    // Most of these tables are as small as the fault allows. Many hold just one level, which is
    // itself a reason for refusal, so they also show that faults of columns and values are
    // reported before that check of the finished conditions.
    std::string text;
    std::string message;  // the whole message, as the report prints it
    // The empty default lets a case leave the options out when the header alone leads to the
    // fault.
    TableOptions options = {};
  };
  // Set by hand because take_table_option already refuses options of both forms. The reader has to
  // notice the conflict itself when it is called with such options directly.
  TableOptions both_forms;
  both_forms.form = TableForm::counts;
  both_forms.response_column = "r";
  // "n" and "N" name one column, since case is ignored. The clash therefore has to be found after
  // the names are matched to the header, and the message shows the header's spelling.
  TableOptions same_column;
  same_column.level_column = "n";
  same_column.trials_column = "N";
  TableOptions missing_condition;
  missing_condition.condition_columns = {"observer"};
  // Again one column under two spellings; taking it twice would repeat its value in the names of
  // the conditions.
  TableOptions twice;
  twice.condition_columns = {"a", "A"};
  // The blank is trimmed before the name is judged, so the message shows "" and not " ".
  TableOptions blank_condition;
  blank_condition.condition_columns = {" "};
  // The control character is in the header of the matching table too, so the column is found. The
  // message prints "?" in its place to keep control characters out of the output.
  TableOptions odd_name;
  odd_name.level_column = "le\x01vel";
  // The values "x/y" and "z", and "x" and "y/z", are different pairs, yet both are joined to
  // "x/y/z". Such a table is refused because the name could no longer tell the two conditions
  // apart.
  TableOptions two_parts;
  two_parts.condition_columns = {"a", "b"};
  // Some cases turn on a detail. In the totals, 2147483647 trials plus 1 exceed the largest int,
  // and a single number of 20 digits gets the same message instead of being called malformed. The
  // table with "0,5" is separated by semicolons, so its comma stays within the field and earns the
  // hint about the decimal point. The last text contains a zero byte, so its length is passed: 10
  // characters of header and 7 of the row make 17, where a plain literal would end at that byte.
  const std::vector<Case> cases = {
      // Columns.
      {"stimulus,trials,yes,trials\n1,2,1,2\n",
       "Table \"t.csv\" has two columns named \"trials\"!"},
      {"cond,stimulus,trials,yes\na,1,2,1\n",
       "Table \"t.csv\" has no column \"observer\" for the "
       "conditions; its columns are \"cond\", \"stimulus\", \"trials\" and \"yes\"!",
       missing_condition},
      {"x,trials,yes\n1,2,1\n",
       "Table \"t.csv\" has no column for the stimulus levels: name one "
       "with --level, or call it level, stimulus, intensity, contrast or dose!"},
      {"level,trials\n1,2\n",
       "Table \"t.csv\" has no column for the numbers of positive "
       "responses: name one with --positives, or call it positives, positive, correct, yes or k!"},
      {"level,answer\n1,1\n",
       "Table \"t.csv\" has neither a column of trials (trials, n or "
       "ntrials) nor one of responses (response, resp or correct): name one with --trials or "
       "--response!"},
      {"level,n,k\n1,2,1\n",
       "A table holds either numbers of trials and positive responses or "
       "the response of each trial: give --trials and --positives, or --response, not both!",
       both_forms},
      {"level,n,k\n1,2,1\n",
       "Column \"n\" of table \"t.csv\" cannot hold both the stimulus levels "
       "and the numbers of trials!",
       same_column},
      {"a,level,n,k\n1,2,1\n", "Column \"a\" of table \"t.csv\" is named twice for the conditions!",
       twice},
      {"level,n,k\n1,2,1\n", "A column of conditions is named \"\": give the name of a column!",
       blank_condition},
      // Values.
      {"level,n,k\n1,2,1\nabc,2,1\n",
       "Line 3 of table \"t.csv\" is malformed: \"abc\" in column "
       "\"level\" is not a stimulus level!"},
      {"level;n;k\n1;2;1\n0,5;2;1\n",
       "Line 3 of table \"t.csv\" is malformed: \"0,5\" in column "
       "\"level\" is not a stimulus level: use a decimal point (\"0.5\")!"},
      {"level,n,k\n1 2,2,1\n",
       "Line 2 of table \"t.csv\" is malformed: \"1 2\" in column "
       "\"level\" is not a stimulus level!"},
      {"level,n,k\n,2,1\n",
       "Line 2 of table \"t.csv\" is malformed: \"\" in column \"level\" is "
       "not a stimulus level!"},
      {"level,n,k\n1e999,2,1\n",
       "Line 2 of table \"t.csv\": the stimulus level \"1e999\" in "
       "column \"level\" is not a finite number!"},
      {"level,n,k\n-inf,2,1\n",
       "Line 2 of table \"t.csv\": the stimulus level \"-inf\" in column "
       "\"level\" is not a finite number!"},
      {"level,n,k\nNaN,2,1\n",
       "Line 2 of table \"t.csv\": the stimulus level \"NaN\" in column "
       "\"level\" is not a finite number!"},
      {"level,n,k\n1,1O,1\n",
       "Line 2 of table \"t.csv\" is malformed: \"1O\" in column \"n\" is "
       "not a whole number of trials!"},
      {"level,n,k\n1,40.0,1\n",
       "Line 2 of table \"t.csv\" is malformed: \"40.0\" in column \"n\" "
       "is not a whole number of trials!"},
      {"level,n,k\n1,4,1.5\n",
       "Line 2 of table \"t.csv\" is malformed: \"1.5\" in column \"k\" is "
       "not a whole number of positive responses!"},
      {"level,n,k\n1,0,0\n",
       "Line 2 of table \"t.csv\" has fewer than 1 trial (\"0\" in column "
       "\"n\")!"},
      {"level,n,k\n1,-3,0\n",
       "Line 2 of table \"t.csv\" has fewer than 1 trial (\"-3\" in column "
       "\"n\")!"},
      {"level,n,k\n1,40,41\n",
       "Line 2 of table \"t.csv\" has positive responses (\"41\" in column "
       "\"k\") below 0 or above the number of trials!"},
      {"level,n,k\n1,40,-1\n",
       "Line 2 of table \"t.csv\" has positive responses (\"-1\" in column "
       "\"k\") below 0 or above the number of trials!"},
      {"level,response\n1,1\n2,2\n",
       "Line 3 of table \"t.csv\" is malformed: \"2\" in column "
       "\"response\" is not a response (1, true, correct or yes; 0, false, incorrect or no)!"},
      {"level,response\n1,y\n",
       "Line 2 of table \"t.csv\" is malformed: \"y\" in column "
       "\"response\" is not a response (1, true, correct or yes; 0, false, incorrect or no)!"},
      {"level,response\n1,1.0\n",
       "Line 2 of table \"t.csv\" is malformed: \"1.0\" in column "
       "\"response\" is not a response (1, true, correct or yes; 0, false, incorrect or no)!"},
      {"cond,level,response\na,1,1\n\" \",2,1\n",
       "Line 3 of table \"t.csv\" has no condition in "
       "column \"cond\"!"},
      // Totals.
      {"cond,level,n,k\na,1,2147483647,0\nb,1,1,0\na,1,1,1\n",
       "Line 4 of table \"t.csv\": the "
       "trials of condition \"a\" at level 1 add up to more than 2147483647!"},
      {"level,n,k\n2,5,0\n2,99999999999999999999,0\n",
       "Line 3 of table \"t.csv\": the trials at level 2 add up to more than 2147483647!"},
      {"cond,level,response\na,1,1\nb,1,1\na,2,0\nb,1,0\n",
       "Condition \"b\" of table \"t.csv\" "
       "has 1 stimulus level: at least 2 are needed!"},
      {"a,b,level,response\nx/y,z,1,1\nx,y/z,1,1\nx/y,z,2,1\nx,y/z,2,1\n",
       "Two conditions of table \"t.csv\" are both named \"x/y/z\" when their values are joined "
       "by \"/\"!",
       two_parts},
      {"le\x01vel,n,k\n?,2,1\n",
       "Line 2 of table \"t.csv\" is malformed: \"?\" in column \"le?vel\" "
       "is not a stimulus level!",
       odd_name},
      // The shape of the table.
      {"", "Table \"t.csv\" is empty: it has no header row!"},
      {"\r\n\n  \n", "Table \"t.csv\" is empty: it has no header row!"},
      {"level,n,k\r\n\r\n", "Table \"t.csv\" has a header row but no rows of data!"},
      {"level,n,k\n1,2,1\n2,2\n", "Line 3 of table \"t.csv\" has 2 fields where the header has 3!"},
      {"level,n,k\n1,2,1,\n", "Line 2 of table \"t.csv\" has 4 fields where the header has 3!"},
      {"level,n,k\n1,2,1\n2,2\"x\",1\n",
       "Line 3 of table \"t.csv\" is not valid CSV: a quote "
       "inside a field that does not begin with one, or text after a closing quote!"},
      {"level,n,k\n1,\"2\"x,1\n",
       "Line 2 of table \"t.csv\" is not valid CSV: a quote inside a "
       "field that does not begin with one, or text after a closing quote!"},
      {"level,n,k\n1,2,\"1\n2,2,1\n",
       "Table \"t.csv\" ends inside a quoted field: a closing quote "
       "is missing!"},
      {std::string("level,n,k\n1,2\0,1\n", 17),
       "Line 2 of table \"t.csv\" is malformed: \"2?\" in "
       "column \"n\" is not a whole number of trials!"},
  };
  // A fresh Table and the options of the case for each text, so that no case can depend on what
  // the one before it left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Table table;
    const auto fatal = read_table_text(c.text, "t.csv", c.options, &table);
    ASSERT_TRUE(fatal);
    // The cases hold the bare sentence; what frames it in the report and on the error output is
    // added here.
    EXPECT_EQ(fatal->text, "\n" + c.message + "\n");
    EXPECT_EQ(fatal->error, "tarnwick: " + c.message + "\n");
  }
}

TEST(TableRefusal, HeaderOnlyFileAndFilesThatCannotBeRead) {
  Table table;
  // Kept in a variable because the message repeats the path exactly as it was passed.
  const std::string header_only = table_fixture("header_only.csv");
  auto fatal = read_table(header_only.c_str(), TableOptions{}, &table);
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->text, "\nTable \"" + header_only + "\" has a header row but no rows of data!\n");

  // Serves twice: first as a path that is no file, then as the parent of a file that cannot exist
  // because the directory is new. On Linux a directory can be opened for reading and fails at the
  // first read, so it needs a message of its own.
  const std::string directory = make_temp_directory();
  fatal = read_table(directory.c_str(), TableOptions{}, &table);
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->text, "\nTable \"" + directory + "\" is a directory, not a table!\n");

  const std::string missing = directory + "/missing.csv";
  fatal = read_table(missing.c_str(), TableOptions{}, &table);
  ASSERT_TRUE(fatal);
  // The reason after the colon is the system's own wording for a missing file.
  EXPECT_EQ(fatal->text, "\nFailed to open table \"" + missing + "\": No such file or directory!\n");
  std::filesystem::remove_all(directory);
}

TEST(TableRefusal, CriterionOutsideTheUnitInterval) {
  // The limits 0 and 1 are refused along with the values beyond them.
  for (const float criterion : {0.0f, 1.0f, -0.5f, 2.0f}) {
    Table table;
    const auto fatal =
        read_table_text("level,n,k\n1,2,1\n2,2,1\n", "t.csv", with_criterion(criterion), &table);
    ASSERT_TRUE(fatal) << criterion;
    EXPECT_NE(fatal->text.find("is not a proportion between 0 and 1"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// The command-line options of a table

// ---------------------------------------------------------------------------
// Tables as experiments write them: observers, rows between blocks, filters,
// names that are not plain text, and the one order of conditions

// The per-trial file as an experiment program writes it (practice trials,
// rows between blocks that only name the participant) and its table of
// counts: the same observers, conditions and data sets.
TEST(TableExperiments, TrialsWithRowsBetweenBlocksAndTheirCountsGiveTheSameConditions) {
  TableOptions trials_options;
  // Not one of the default names for responses, so it has to be given.
  trials_options.response_column = "key_resp.corr";
  // The fields are the column, the values and whether matching rows are kept. With false the rows
  // of "practice" are left out, as --exclude would do.
  trials_options.filters = {RowFilter{"condition", {"practice"}, false}};
  Table trials, counts;
  // Nothing is streamed here, unlike in the tests above, so a failure would not show the message
  // of the reader.
  ASSERT_FALSE(read_table(table_fixture("psychopy_trials.csv").c_str(), trials_options, &trials));
  ASSERT_FALSE(read_table(table_fixture("psychopy_counts.csv").c_str(), TableOptions{}, &counts));
  // No option names this column: "participant" is recognised from the header as the observer's.
  EXPECT_EQ(trials.columns.observer_column, "participant");
  EXPECT_EQ(counts.columns.observer_column, "participant");
  EXPECT_EQ(trials.columns.level_column, "contrast");
  // 2 observers x 2 blocks x 50 trials; 4 practice trials each; a row
  // between blocks after the practice and after each block.
  EXPECT_EQ(trials.rows, 200);
  // Filtered rows and blank rows are counted apart from the 200 rows of data, so the three numbers
  // do not overlap.
  EXPECT_EQ(trials.filtered_rows, 8);
  EXPECT_EQ(trials.blank_rows, 6);
  EXPECT_EQ(trials.first_blank_line, 6);
  EXPECT_EQ(counts.blank_rows, 0);
  // The reader leaves the conditions in order of first appearance, which need not agree between
  // the two files. The empty list asks for the default order, after which the same index means the
  // same condition in both.
  ASSERT_FALSE(order_conditions("t", {}, &trials.conditions));
  ASSERT_FALSE(order_conditions("t", {}, &counts.conditions));
  ASSERT_EQ(trials.conditions.size(), 4u);
  ASSERT_EQ(counts.conditions.size(), 4u);
  // Observer first, then condition; "post" comes before "pre" in text order.
  const char* const order[4][2] = {{"p1", "post"}, {"p1", "pre"}, {"p2", "post"}, {"p2", "pre"}};
  for (std::size_t k = 0; k < 4; ++k) {
    for (const Table* t : {&trials, &counts}) {
      EXPECT_EQ(t->conditions[k].observer, order[k][0]);
      EXPECT_EQ(t->conditions[k].name, order[k][1]);
    }
    const DataSet& a = trials.conditions[k].set;
    const DataSet& b = counts.conditions[k].set;
    ASSERT_EQ(a.level_count, b.level_count);
    for (int i = 0; i < a.level_count; ++i) {
      EXPECT_EQ(a.levels[i], b.levels[i]);
      EXPECT_EQ(a.trials[i], b.trials[i]);
      EXPECT_EQ(a.positives[i], b.positives[i]);
    }
  }
  // Without the filter the practice trials are a condition of their own.
  trials_options.filters.clear();
  // The table from the first read is passed in again. It ends with 6 conditions, 2 observers with
  // "pre", "post" and "practice" each, so a read replaces the old contents and does not add to
  // them.
  ASSERT_FALSE(read_table(table_fixture("psychopy_trials.csv").c_str(), trials_options, &trials));
  EXPECT_EQ(trials.conditions.size(), 6u);
}

TEST(TableExperiments, WhereAndExcludeKeepAndLeaveOutRows) {
  const std::string text =
      "participant,block,level,n,k\n"
      "s1,practice,1,10,5\ns1,main,1,10,2\ns1,main,2,10,8\ns1,catch,2,10,0\n"
      "s2,main,1,10,3\ns2,main,2,10,9\n";
  TableOptions options;
  options.condition_columns = {"block"};
  // A row has to pass both filters. The first keeps the four "main" rows and the second drops the
  // two of s2, which leaves two rows of s1.
  options.filters = {RowFilter{"block", {"main"}, true},
                     RowFilter{"participant", {"s2"}, false}};
  Table table;
  ASSERT_FALSE(read_table_text(text, "t.csv", options, &table));
  ASSERT_EQ(table.conditions.size(), 1u);
  EXPECT_EQ(table.conditions[0].observer, "s1");
  EXPECT_EQ(table.conditions[0].name, "main");
  EXPECT_EQ(table.rows, 2);
  // The practice row and the catch row of s1 and the two rows of s2.
  EXPECT_EQ(table.filtered_rows, 4);
  // A filtered row is not read: a level that is no number there is no fault.
  options.filters = {RowFilter{"block", {"main"}, true}};
  // With the filter on participants gone, s2 has its two "main" rows back, and the added "junk"
  // row is dropped by its block before its level and counts are looked at.
  ASSERT_FALSE(read_table_text(text + "s2,junk,x,y,z\n", "t.csv", options, &table));
}

TEST(TableExperiments, NamesThatAreNotPlainTextStayDistinctAndOnOneLine) {
  // Well-formed UTF-8 passes through unchanged. Control characters and bytes that do not form a
  // valid sequence are written as \x and two capital hex digits, byte by byte, so that different
  // values keep different names and none can break a line.
  const struct {
    std::string value;
    std::string name;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x88\x92 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x88\x92 \xf0\x9f\x98\x80"},
      {"\xff", "\\xFF"},
      {"\xfe", "\\xFE"},
      {"a\nb", "a\\x0Ab"},
      {"tab\there", "tab\\x09here"},
      {"\x7f", "\\x7F"},
      {"cut \xc3", "cut \\xC3"},              // a sequence cut short
      {"\xc0\xaf", "\\xC0\\xAF"},             // an overlong form
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},    // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
  };
  // Checks the function by itself; the table below then shows that the reader applies it to the
  // names of conditions.
  for (const auto& c : cases) EXPECT_EQ(escaped_name(c.value), c.name) << c.name;

  Table table;
  // The bytes FF and FE are both invalid on their own. A common substitute such as "?" would give
  // the two conditions the same name.
  ASSERT_FALSE(read_table_text("condition,level,n,k\n\xff,1,10,2\n\xff,2,10,8\n\xfe,1,10,3\n"
                               "\xfe,2,10,9\n\"a\nb\",1,10,1\n\"a\nb\",2,10,7\n",
                               "t.csv", TableOptions{}, &table));
  std::vector<std::string> names;
  for (const TableCondition& c : table.conditions) names.push_back(c.name);
  // In order of first appearance, since order_conditions has not been called.
  EXPECT_EQ(names, (std::vector<std::string>{"\\xFF", "\\xFE", "a\\x0Ab"}));
}

TEST(TableExperiments, OneOrderOfConditionsWhateverTheOrderOfRows) {
  // Reads the text, orders the conditions and writes their names to names. The first failure is
  // returned and leaves names as it was, because the list is cleared once both steps have
  // succeeded.
  const auto names_in_order = [](const std::string& text, const std::vector<std::string>& order,
                                 std::vector<std::string>* names) {
    Table table;
    TableOptions options;
    options.condition_columns = {"a", "b"};
    if (auto fatal = read_table_text(text, "t.csv", options, &table)) return fatal;
    if (auto fatal = order_conditions("t.csv", order, &table.conditions)) return fatal;
    names->clear();
    for (const TableCondition& c : table.conditions)
      names->push_back(c.observer + (c.observer.empty() ? "" : ":") + c.name);
    // The type is spelled out because the return type of the lambda is deduced: it has to match
    // the optional returned above, and std::nullopt would not.
    return std::optional<Fatal>();
  };
  // Takes the two condition fields as one string, such as "10,post", and writes it at levels 1 and
  // 2, the fewest levels a condition may have.
  const auto rows = [](const std::vector<std::string>& conditions) {
    std::string text = "a,b,level,n,k\n";
    for (const std::string& c : conditions) text += c + ",1,10,2\n" + c + ",2,10,8\n";
    return text;
  };
  std::vector<std::string> names;
  // Numbers in numeric order (10 after 9), text in text order, column by
  // column; the same for the rows in either order.
  const std::vector<std::string> mixed = {"10,post", "9,pre", "9,post", "10,pre", "-1.5,pre"};
  std::vector<std::string> reversed(mixed.rbegin(), mixed.rend());
  // The first column decides by number, -1.5 before 9 before 10, and the second by text within
  // equal numbers, so "9/post" comes before "9/pre".
  const std::vector<std::string> expected = {"-1.5/pre", "9/post", "9/pre", "10/post", "10/pre"};
  for (const auto& conditions : {mixed, reversed}) {
    ASSERT_FALSE(names_in_order(rows(conditions), {}, &names));
    EXPECT_EQ(names, expected);
  }
  // A column with one value that is not a number is in text order.
  ASSERT_FALSE(names_in_order(rows({"10,x", "9,x", "n,x"}), {}, &names));
  // As text "10" comes before "9", because the first characters are compared. The value "n" in one
  // row is enough to switch the whole column.
  EXPECT_EQ(names, (std::vector<std::string>{"10/x", "9/x", "n/x"}));
  // --order first, in its order; the rest after them in the default order.
  ASSERT_FALSE(names_in_order(rows(mixed), {"10/pre", "9/pre"}, &names));
  // The two named conditions change places with regard to the default order, while the other three
  // keep theirs.
  EXPECT_EQ(names, (std::vector<std::string>{"10/pre", "9/pre", "-1.5/pre", "9/post", "10/post"}));
  // Observers first, in numeric order, each with its own conditions.
  Table table;
  // Observer 10 is first in the rows and also first in text order, so finding 2 in front below can
  // come from numeric order alone.
  ASSERT_FALSE(read_table_text("id,condition,level,n,k\n10,b,1,10,2\n10,b,2,10,8\n2,b,1,10,2\n"
                               "2,b,2,10,8\n2,a,1,10,2\n2,a,2,10,8\n10,a,1,10,2\n10,a,2,10,8\n",
                               "t.csv", TableOptions{}, &table));
  // The name is given without an observer and applies to both: "b" moves ahead of "a" within
  // observer 2 and within observer 10.
  ASSERT_FALSE(order_conditions("t.csv", {"b"}, &table.conditions));
  std::vector<std::string> observed;
  for (const TableCondition& c : table.conditions) observed.push_back(c.observer + ":" + c.name);
  EXPECT_EQ(observed, (std::vector<std::string>{"2:b", "2:a", "10:b", "10:a"}));
  // Names that do not exist, or given twice, are refused naming those that
  // do, in their order.
  auto fatal = names_in_order(rows(mixed), {"9/pre", "pre"}, &names);
  // "pre" is just one part of the names here; a condition has to be given by its full joined name.
  // "9/pre" exists and is not complained about.
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->text,
            "\nOption --order: the table \"t.csv\" has no condition \"pre\"; its conditions are "
            "\"-1.5/pre\", \"9/post\", \"9/pre\", \"10/post\" and \"10/pre\"!\n");
  fatal = names_in_order(rows(mixed), {"9/pre", "9/pre"}, &names);
  ASSERT_TRUE(fatal);
  // The name does exist in the table, so the repetition is what is refused.
  EXPECT_EQ(fatal->text, "\nOption --order names the condition \"9/pre\" twice!\n");
}

TEST(TableExperiments, FaultsOfObserversAndFiltersNameWhatExists) {
  struct Case {
    std::string text;
    std::vector<RowFilter> filters;
    const char* message;
  };
  // A value in a filter has to occur in the table, so the misspelt "frist" is an error even though
  // "main" matches rows. The values listed in that message include "last", from a row the filter
  // would not keep. The last case checks the singular "1 field".
  const std::vector<Case> cases = {
      {"subject,level,n,k\ns1,1,10,2\n,2,10,8\n", {},
       "Line 3 of table \"t.csv\" has no observer in column \"subject\"!"},
      {"level,n,k\n1,10,2\n", {RowFilter{"block", {"main"}, true}},
       "Table \"t.csv\" has no column \"block\" for --where; its columns are \"level\", \"n\" "
       "and \"k\"!"},
      {"block,level,n,k\nmain,1,10,2\nmain,2,10,8\nlast,1,10,2\n",
       {RowFilter{"block", {"main", "frist"}, true}},
       "Option --where: no row of table \"t.csv\" has \"frist\" in column \"block\"; the values "
       "there are \"main\" and \"last\"!"},
      {"block,level,n,k\nmain,1,10,2\n", {RowFilter{"block", {"main"}, false}},
       "Table \"t.csv\" has no rows of data left once --where and --exclude have left out 1!"},
      {"level,n,k\n1,10,2\n2\n", {}, "Line 3 of table \"t.csv\" has 1 field where the header has 3!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Besides the filters everything is default, so "subject" in the first table is taken as the
    // observer column without being named.
    TableOptions options;
    options.filters = c.filters;
    Table table;
    const auto fatal = read_table_text(c.text, "t.csv", options, &table);
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->text, "\n" + std::string(c.message) + "\n");
  }
}

TEST(TableOptionParsing, ValuesAreTakenIntoTheOptions) {
  // The names are passed without the leading dashes; the list below shows that "--level" is not
  // accepted, nor is a shortened name like "cond".
  for (const char* name : {"condition", "level", "trials", "positives", "response", "criterion"})
    EXPECT_TRUE(is_table_option(name)) << name;
  for (const char* name : {"", "cond", "levels", "method", "--level"})
    EXPECT_FALSE(is_table_option(name)) << name;

  TableOptions options;
  // The calls build up one set of options, as successive arguments on a command line would. A
  // repeated "condition" adds a column, in the order given, and does not replace the first.
  ASSERT_FALSE(take_table_option("condition", "observer", &options));
  ASSERT_FALSE(take_table_option("condition", "block", &options));
  ASSERT_FALSE(take_table_option("level", "log contrast", &options));
  ASSERT_FALSE(take_table_option("trials", "n", &options));
  ASSERT_FALSE(take_table_option("positives", "k", &options));
  ASSERT_FALSE(take_table_option("criterion", "0.75", &options));
  EXPECT_EQ(options.condition_columns, (std::vector<std::string>{"observer", "block"}));
  EXPECT_EQ(options.level_column, "log contrast");
  EXPECT_EQ(options.trials_column, "n");
  EXPECT_EQ(options.positives_column, "k");
  // No option sets the form by itself here: it follows from having named a trials or positives
  // column.
  EXPECT_EQ(options.form, TableForm::counts);
  EXPECT_EQ(options.criterion, 0.75f);

  TableOptions experiment;
  ASSERT_FALSE(take_table_option("observer", "participant", &experiment));
  // Blanks around the column and around the values are dropped, so the values are "main" and
  // "last". Blanks inside a name stay, as in "trial type" on the next line.
  ASSERT_FALSE(take_table_option("where", "block = main, last", &experiment));
  ASSERT_FALSE(take_table_option("exclude", "trial type=catch", &experiment));
  ASSERT_FALSE(take_table_option("order", "pre, post ,follow-up", &experiment));
  EXPECT_EQ(experiment.observer_column, "participant");
  // "where" and "exclude" share one list, in the order given, and differ in the keep flag.
  ASSERT_EQ(experiment.filters.size(), 2u);
  EXPECT_EQ(experiment.filters[0].column, "block");
  EXPECT_EQ(experiment.filters[0].values, (std::vector<std::string>{"main", "last"}));
  EXPECT_TRUE(experiment.filters[0].keep);
  EXPECT_EQ(experiment.filters[1].column, "trial type");
  EXPECT_FALSE(experiment.filters[1].keep);
  EXPECT_EQ(experiment.order, (std::vector<std::string>{"pre", "post", "follow-up"}));

  TableOptions responses;
  ASSERT_FALSE(take_table_option("response", "correct", &responses));
  // Naming a response column settles the form in the same way that trials and positives do for
  // counts.
  EXPECT_EQ(responses.form, TableForm::responses);
  EXPECT_EQ(responses.response_column, "correct");
}

TEST(TableOptionParsing, BadValuesAreRefused) {
  struct Case {
    const char* name;
    const char* value;
    const char* message;
  };
  // The value is quoted as it was typed, so two blanks appear as two blanks. The value "75" earns
  // a hint, since read as a percentage it is 0.75, while "1" does not. An empty item in a list is
  // refused, in the middle ("main,,last") as well as at the end ("pre,").
  const std::vector<Case> cases = {
      {"criterion", "1", "Option --criterion: \"1\" is not a proportion strictly between 0 and 1!"},
      {"criterion", "0", "Option --criterion: \"0\" is not a proportion strictly between 0 and 1!"},
      {"criterion", "0.75x",
       "Option --criterion: \"0.75x\" is not a proportion strictly between 0 and 1!"},
      {"criterion", "nan",
       "Option --criterion: \"nan\" is not a proportion strictly between 0 and 1!"},
      {"criterion", "", "Option --criterion: \"\" is not a proportion strictly between 0 and 1!"},
      {"level", "", "Option --level: \"\" is not the name of a column!"},
      {"condition", "  ", "Option --condition: \"  \" is not the name of a column!"},
      {"criterion", "75",
       "Option --criterion: \"75\" is not a proportion strictly between 0 and 1 (did you mean "
       "0.75?)!"},
      {"where", "block", "Option --where: \"block\" is not COLUMN=VALUE or COLUMN=VALUE1,VALUE2,...!"},
      {"exclude", "=catch",
       "Option --exclude: \"=catch\" is not COLUMN=VALUE or COLUMN=VALUE1,VALUE2,...!"},
      {"where", "block=main,,last",
       "Option --where: \"block=main,,last\" is not COLUMN=VALUE or COLUMN=VALUE1,VALUE2,...!"},
      {"order", "pre,", "Option --order: \"pre,\" is not a list of conditions A,B,C!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    TableOptions options;
    const auto fatal = take_table_option(c.name, c.value, &options);
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->text, std::string("\n").append(c.message).append("\n"));
  }

  // An option of one value given twice: the second is refused, naming both.
  for (const char* name : {"level", "observer", "trials", "positives", "response", "order"}) {
    // New options for each name; carried over, "response" would clash with the "trials" given
    // before it, and not with its own first value.
    TableOptions options;
    ASSERT_FALSE(take_table_option(name, "a", &options)) << name;
    const auto fatal = take_table_option(name, "b", &options);
    ASSERT_TRUE(fatal) << name;
    // The message shows both values in the order given. "condition" is missing from this list
    // because it may be repeated.
    EXPECT_EQ(fatal->text, std::string("\nOption --") + name +
                               " is given twice (\"a\" and \"b\"): give it once!\n");
  }

  // One form or the other, whichever comes first.
  for (const auto& [first, second] : std::vector<std::pair<const char*, const char*>>{
           {"trials", "response"}, {"response", "positives"}}) {
    // The first call fixes the form of the table and the second contradicts it. Trying counts
    // first and then responses first shows that the check works in both directions.
    TableOptions options;
    ASSERT_FALSE(take_table_option(first, "a", &options));
    const auto fatal = take_table_option(second, "b", &options);
    ASSERT_TRUE(fatal) << first << " then " << second;
    // Looks for the phrase and not the whole sentence, so the rest of the wording is left open by
    // this test.
    EXPECT_NE(fatal->text.find("not both"), std::string::npos);
  }
}

}  // namespace
