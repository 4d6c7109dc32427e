// Tables of conditions through the program: a table of two conditions
// gives the digits of the two data files made from it, every pair of a
// larger table is compared, each against a reference with --reference, and
// a bad table or option ends the run with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "methods/method.h"
#include "program_runner.h"
#include "program_test.h"

namespace {
using Json = nlohmann::json;

using TableRun = ProgramTest;

// The numbers of the lines that begin with label, in order.
std::vector<std::string> numbers_after(const std::string& text, const std::string& label) {
  std::vector<std::string> numbers;
  std::size_t at = 0;
  while ((at = text.find("\n" + label, at)) != std::string::npos) {
    const std::size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1 + label.size(), end - at - 1 - label.size());
    const std::regex number(R"(-?\d+\.\d+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number);
         it != std::sregex_iterator(); ++it)
      numbers.push_back(it->str());
    at = end;
  }
  return numbers;
}

// The same experiment as two data files and as a table of two conditions
// (rows of one level split in two, and out of order, as a table may have
// them): the same fits, differences, spread and document values, for each
// method.
TEST_F(TableRun, TwoConditionsGiveTheDigitsOfTheirTwoFiles) {
  write_file(path("a.txt"), "4 0.5\n1 40 5\n2 40 15\n3 40 28\n4 40 37\n");
  write_file(path("b.txt"), "4 0.5\n1 40 3\n2 40 10\n3 40 22\n4 40 33\n");
  write_file(path("t.csv"),
             "condition,level,trials,positives\n"
             "a,2,40,15\nb,1,40,3\na,1,20,2\na,1,20,3\nb,2,40,10\n"
             "a,3,40,28\nb,3,40,22\na,4,40,37\nb,4,40,33\n");
  for (const std::vector<std::string>& method :
       {std::vector<std::string>{}, std::vector<std::string>{"--method", "ml"}}) {
    SCOPED_TRACE(method.empty() ? "classic" : "ml");
    std::vector<std::string> files = method, table = method;
    for (const char* a : {"--json", "files.json", "a.txt", "b.txt", "300"}) files.push_back(a);
    for (const char* a : {"--json", "table.json", "--table", "t.csv", "300"}) table.push_back(a);
    const ProgramResult f = run(files);
    const ProgramResult t = run(table);
    ASSERT_EQ(f.exit_status, 0) << f.output;
    ASSERT_EQ(t.exit_status, 0) << t.output << t.errors;
    for (const char* label : {"threshold:  ", "gradient:   ", "1/gradient: "})
      EXPECT_EQ(numbers_after(f.output, label), numbers_after(t.output, label)) << label;
    // Estimate, SD and the four bounds of each difference.
    for (const char* label :
         {"threshold difference:", "gradient difference:", "1/gradient difference:"}) {
      std::vector<std::string> from_files = numbers_after(f.output, label);
      const std::vector<std::string> from_table = numbers_after(t.output, label);
      ASSERT_EQ(from_files.size(), 6u) << label;
      EXPECT_EQ(from_files, from_table) << label;
    }
    const Json df = Json::parse(read_file(path("files.json")));
    const Json dt = Json::parse(read_file(path("table.json")));
    ASSERT_EQ(dt["comparisons"].size(), 1u);
    const Json& c = dt["comparisons"][0];
    EXPECT_EQ(c["first"], "a");
    EXPECT_EQ(c["second"], "b");
    EXPECT_EQ(c["differences"], df["differences"]);
    EXPECT_EQ(c["bootstrap"], df["bootstrap"]);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(dt["conditions"][k]["fit"], df["data_sets"][k]["fit"]);
      EXPECT_EQ(dt["conditions"][k]["levels"], df["data_sets"][k]["levels"]);
      const Json& tc = dt["conditions"][k];
      const Json& fc = df["data_sets"][k];
      ASSERT_EQ(tc.contains("spread"), fc.contains("spread"));
      if (fc.contains("spread")) {
        EXPECT_EQ(tc["spread"], fc["spread"]);
      }
    }
  }
}

// A table of trials of several conditions: every pair, in the table's
// order, or each against the reference; one plot-data file per condition.
TEST_F(TableRun, EveryPairOrEachAgainstTheReference) {
  const std::string table = example("masking_2afc_trials.csv");
  const ProgramResult all =
      run({"--method", "ml", "--afc", "2", "--json", "all.json", "--table", table, "200"});
  ASSERT_EQ(all.exit_status, 0) << all.output << all.errors;
  const Json d = Json::parse(read_file(path("all.json")));
  const std::size_t n = d["conditions"].size();
  ASSERT_GE(n, 3u);
  EXPECT_EQ(d["comparisons"].size(), n * (n - 1) / 2);
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_TRUE(std::filesystem::exists(path("fitted_curve" + std::to_string(k + 1) + ".txt")));
    EXPECT_EQ(d["conditions"][k]["number"], k + 1);
  }
  // Criterion midway between the guess rate and 1.
  EXPECT_EQ(d["conditions"][0]["criterion"].get<double>(), 0.75);
  const std::string reference = d["conditions"][1]["name"];
  const ProgramResult against = run(
      {"--method", "ml", "--afc", "2", "--json", "ref.json", "--table", table, "--reference",
       reference, "200"});
  ASSERT_EQ(against.exit_status, 0) << against.output << against.errors;
  const Json r = Json::parse(read_file(path("ref.json")));
  ASSERT_EQ(r["comparisons"].size(), n - 1);
  for (const Json& c : r["comparisons"]) EXPECT_EQ(c["first"], reference);
  EXPECT_EQ(r["input"]["reference"], reference);
  // The columns read, the condition columns as a list.
  ASSERT_TRUE(r["input"]["columns"]["condition"].is_array());
  EXPECT_EQ(r["input"]["columns"]["condition"].size(), 1u);
}

// Twenty conditions of a 2AFC experiment: every one of the 190 pairs is
// compared, each from the replicates of its two conditions, which are drawn
// once (the threshold difference of a pair is the difference of the
// conditions' estimates, and chains of differences add up).
TEST_F(TableRun, TwentyConditionsEveryPairFromEachConditionsReplicates) {
  std::string table = "condition,level,trials,positives\n";
  for (int c = 0; c < 20; ++c)
    for (int i = 0; i < 7; ++i) {
      // Proportions rising from chance with the level, shifted by condition.
      const int positives = std::min(40, 20 + 3 * i + (c % 5) + (i > 3 ? c % 3 : 0));
      char row[64];
      std::snprintf(row, sizeof row, "c%d,%d,40,%d\n", 100 + c, i, positives);
      table += row;
    }
  write_file(path("twenty.csv"), table);
  const ProgramResult r = run({"--method", "ml", "--afc", "2", "--json", "t.json", "--table",
                               "twenty.csv", "200"});
  ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
  const Json d = Json::parse(read_file(path("t.json")));
  ASSERT_EQ(d["conditions"].size(), 20u);
  ASSERT_EQ(d["comparisons"].size(), 190u);
  std::map<std::string, double> thresholds;
  for (const Json& c : d["conditions"]) thresholds[c["name"]] = c["fit"]["threshold"];
  for (const Json& c : d["comparisons"]) {
    EXPECT_EQ(c["differences"]["threshold"].get<double>(),
              thresholds[c["second"]] - thresholds[c["first"]]);
    EXPECT_EQ(c["bootstrap"]["replications"], 200);
  }
  // The report has a block of differences for every pair.
  std::size_t blocks = 0;
  for (std::size_t at = 0; (at = r.output.find("\nDIFFERENCES: ", at)) != std::string::npos; ++at)
    ++blocks;
  EXPECT_EQ(blocks, 190u);
}

TEST_F(TableRun, BadTablesAndOptionsEndTheRunWithTheirMessage) {
  write_file(path("bad.csv"), "condition,level,trials,positives\na,1,40,5\na,2,forty,9\n");
  write_file(path("one.csv"), "condition,level,trials,positives\na,1,40,5\na,2,40,9\n");
  write_file(path("two.csv"),
             "phase,block,level,trials,positives\npre,0,1,40,5\npre,0,2,40,9\npost,0,1,40,7\n"
             "post,0,2,40,12\npre,1,1,40,5\npre,1,2,40,9\n");
  write_file(path("comma.csv"), "condition;level;trials;positives\na;1;40;5\na;-2,0;40;9\n");
  write_file(path("short.csv"), "condition,level,trials,positives\na,1,40,5\na\n");
  write_file(path("apart.csv"),
             "participant,level,trials,positives\ns1,1,40,5\ns1,2,40,9\ns2,1,40,7\ns2,2,40,9\n");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--table", "bad.csv"}, "forty"},
      {{"--table", "one.csv"}, "has a single condition (\"a\")"},
      {{"--table", "one.csv", "--reference", "a"}, "has a single condition (\"a\")"},
      {{"--table", example("masking_2afc_levels.csv"), "10", "20"},
       "\"20\" is one argument too many"},
      {{"--table", "missing.csv"}, "missing.csv"},
      {{"--table", example("masking_2afc_levels.csv"), "--reference", "nothing"},
       "has no condition \"nothing\""},
      {{"--level", "x", example("baseline.txt"), example("adapted.txt")},
       "belongs to a table of conditions"},
      // The names that exist, and the fix.
      {{"--table", "two.csv", "--condition", "phase", "--condition", "block", "--reference", "pre"},
       "has no condition \"pre\" to be the reference; its conditions are \"post/0\", \"pre/0\" "
       "and \"pre/1\"!"},
      {{"--table", "two.csv", "--condition", "stage"},
       "has no column \"stage\" for the conditions; its columns are \"phase\", \"block\", "
       "\"level\", \"trials\" and \"positives\"!"},
      {{"--table", "comma.csv"}, "is not a stimulus level: use a decimal point (\"-2.0\")!"},
      {{"--table", "one.csv", "--criterion", "75"},
       "is not a proportion strictly between 0 and 1 (did you mean 0.75?)!"},
      {{"--table", "two.csv", "--condition", "phase", "--order", "pre,mid"},
       "Option --order: the table \"two.csv\" has no condition \"mid\"; its conditions are "
       "\"post\" and \"pre\"!"},
      {{"--table", "two.csv", "--condition", "phase", "--where", "stage=1"},
       "has no column \"stage\" for --where; its columns are"},
      {{"--table", "two.csv", "--condition", "phase", "--exclude", "block=2"},
       "Option --exclude: no row of table \"two.csv\" has \"2\" in column \"block\"; the values "
       "there are \"0\" and \"1\"!"},
      {{"--table", "short.csv"}, "Line 3 of table \"short.csv\" has 1 field where the header has 4!"},
      {{"--table", "apart.csv"}, "has no observer with two conditions: there is nothing to compare!"},
      // An option of one value given twice.
      {{"--table", "one.csv", "--table", "two.csv"},
       "Option --table is given twice (\"one.csv\" and \"two.csv\"): give it once!"},
      {{"--table", "one.csv", "--level", "level", "--level", "dose"},
       "Option --level is given twice (\"level\" and \"dose\"): give it once!"},
      {{"--table", "one.csv", "--reference", "a", "--reference", "b"},
       "Option --reference is given twice (\"a\" and \"b\"): give it once!"},
      {{"--table", "one.csv", "--criterion", "0.6", "--criterion", "0.7"},
       "Option --criterion is given twice (\"0.6\" and \"0.7\"): give it once!"},
      // Threshold ratios: of the methods that give them.
      {{"--table", "two.csv", "--difference", "ratio"},
       "Option \"--difference\" belongs to the methods ml and bayes: give --method ml or "
       "--method bayes with it!"},
      {{"--method", "ml", "--table", "two.csv", "--difference", "quotient"},
       "Option --difference: \"quotient\" is not difference, ratio or log!"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run(c.arguments);
    EXPECT_EQ(r.exit_status, 1) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // A table whose name is the plot-data file of its third condition is
  // refused, and left as it was.
  const std::string table = read_file(example("masking_2afc_levels.csv"));
  write_file(path("fitted_curve3.txt"), table);
  const ProgramResult r = run({"--table", "fitted_curve3.txt", "100"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.output.find("is the plot-data file fitted_curve3.txt"), std::string::npos)
      << r.output;
  EXPECT_EQ(read_file(path("fitted_curve3.txt")), table);
}

// Four conditions as a table and as data files: every pair of the table,
// compared on several threads, has the digits of the two-file run of its
// two conditions, for each method.  (The maximum-likelihood bootstrap
// draws each condition's replicates once, from the condition's place in
// the run, so that only its first pair is the two-file run's; the others
// rest on the same replicates, as the test above shows.)
TEST_F(TableRun, EveryPairHasTheDigitsOfTheTwoFileRunOfItsConditions) {
  const int positives[4][5] = {
      {2, 9, 21, 33, 39}, {1, 5, 15, 29, 37}, {4, 12, 20, 30, 38}, {0, 6, 18, 34, 40}};
  std::string table = "condition,level,trials,positives\n";
  for (int c = 0; c < 4; ++c) {
    std::string file = "5 0.5\n";
    char row[64];
    for (int i = 0; i < 5; ++i) {
      std::snprintf(row, sizeof row, "%d 40 %d\n", i + 1, positives[c][i]);
      file += row;
      std::snprintf(row, sizeof row, "c%d,%d,40,%d\n", c + 1, i + 1, positives[c][i]);
      table += row;
    }
    std::snprintf(row, sizeof row, "c%d.txt", c + 1);
    write_file(path(row), file);
  }
  write_file(path("four.csv"), table);
  for (const char* method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    const bool bayes = std::string(method) == "bayes";
    std::vector<std::string> arguments = {"--method", method, "--threads", "4",
                                          "--json",   "table.json", "--table", "four.csv"};
    if (!bayes) arguments.push_back("200");
    const ProgramResult t = run(arguments);
    ASSERT_EQ(t.exit_status, 0) << t.output << t.errors;
    const Json dt = Json::parse(read_file(path("table.json")));
    ASSERT_EQ(dt["comparisons"].size(), 6u);
    for (const Json& c : dt["comparisons"]) {
      const std::string first = c["first"], second = c["second"];
      SCOPED_TRACE(second + " - " + first);
      if (std::string(method) == "ml" && !(first == "c1" && second == "c2")) continue;
      std::vector<std::string> files = {"--method", method, "--json", "files.json",
                                        first + ".txt", second + ".txt"};
      if (!bayes) files.push_back("200");
      const ProgramResult f = run(files);
      ASSERT_EQ(f.exit_status, 0) << f.output << f.errors;
      const Json df = Json::parse(read_file(path("files.json")));
      EXPECT_EQ(c["differences"], df["differences"]);
      const char* spread = bayes ? "posterior" : "bootstrap";
      ASSERT_TRUE(c.contains(spread));
      EXPECT_EQ(c[spread], df[spread]);
    }
  }
}

// A table with observers, a condition without an estimate and pairs that
// are not compared: on one thread and on many, the same report, the same
// document to the byte, the same exit status; and the same report without
// a document.
TEST_F(TableRun, OneThreadAndManyGiveTheSameReportAndDocument) {
  std::string table = "observer,condition,level,trials,positives\n";
  for (int o = 0; o < 2; ++o)
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i < 6; ++i) {
        // Condition 4 of the second observer has no trend: no estimate.
        const bool flat = o == 1 && c == 3;
        const int positives = flat ? 20 : std::min(40, 2 + 7 * i + (c * 3 + o * 2) % 7);
        char row[64];
        std::snprintf(row, sizeof row, "o%d,c%d,%d,40,%d\n", o + 1, c + 1, i + 1, positives);
        table += row;
      }
  write_file(path("observers.csv"), table);
  for (const char* method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    std::vector<ProgramResult> runs;
    for (const char* threads : {"1", "7"}) {
      std::vector<std::string> arguments = {"--method", method, "--threads", threads, "--json",
                                            std::string("doc") + threads + ".json", "--table",
                                            "observers.csv"};
      if (std::string(method) != "bayes") arguments.push_back("100");
      runs.push_back(run(arguments));
      arguments.erase(arguments.begin() + 4, arguments.begin() + 6);
      runs.push_back(run(arguments));
    }
    ASSERT_NE(runs[0].exit_status, 1) << runs[0].output << runs[0].errors;
    for (const ProgramResult& r : runs) {
      EXPECT_EQ(r.exit_status, runs[0].exit_status);
      EXPECT_EQ(r.output, runs[0].output);
    }
    const std::string one = read_file(path("doc1.json")), many = read_file(path("doc7.json"));
    EXPECT_EQ(one, many);
    const Json d = Json::parse(one);
    // Thirty pairs within the observers, five of them not compared by the
    // bootstraps (the posterior of the flat condition has a threshold).
    ASSERT_EQ(d["comparisons"].size(), 30u);
    int not_compared = 0;
    for (const Json& c : d["comparisons"]) not_compared += c.contains("no_comparison") ? 1 : 0;
    EXPECT_EQ(not_compared, std::string(method) == "bayes" ? 0 : 5);
  }
}
// The estimate of a document's size, on which the warning before a very
// large run rests, against the documents that runs of a table of six
// conditions write: within a third of the bytes, for each method.
TEST_F(TableRun, DocumentSizeEstimateIsNearTheDocumentWritten) {
  std::string table = "condition,level,trials,positives\n";
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < 6; ++i) {
      char row[64];
      std::snprintf(row, sizeof row, "c%d,%d,40,%d\n", c + 1, i + 1,
                    std::min(40, 3 + 6 * i + (c * 5) % 7));
      table += row;
    }
  write_file(path("six.csv"), table);
  for (const char* method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    const bool bayes = std::string(method) == "bayes";
    std::vector<std::string> arguments = {"--method", method, "--json", "six.json", "--table",
                                          "six.csv"};
    if (!bayes) arguments.push_back("500");
    const ProgramResult r = run(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.output << r.errors;
    const double written = static_cast<double>(std::filesystem::file_size(path("six.json")));
    tarnwick::RunSettings settings;
    settings.replications = bayes ? 0 : 500;
    settings.sets = 6;
    settings.document = true;
    const double estimate =
        tarnwick::find_method(method)->start(tarnwick::ModelOptions{}, settings)->document_bytes(15);
    EXPECT_GT(estimate, written * 2 / 3) << written;
    EXPECT_LT(estimate, written * 4 / 3) << written;
  }
}

}  // namespace
