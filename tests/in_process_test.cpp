// The in-process run that the Python and R packages call: the same results
// document as the program's, byte for byte, from a table given as text; no
// file written into the working directory; a fatal message given back; a
// table of one condition fitted alone; and a run stopped by its caller's
// flag in each method's long loop.
#include "program/in_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "messages/messages.h"
#include "program_runner.h"

namespace tarnwick {
namespace {

std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of('\n'));
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

// Runs with the working directory at directory, and back.
InProcessResult run_in(const std::string& directory, const InProcessRun& run) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  InProcessResult result = run_in_process(run);
  std::filesystem::current_path(before);
  return result;
}

TEST(InProcess, DocumentOfEachMethodIsTheProgramsByteForByte) {
  const std::string table = example("masking_2afc_levels.csv");
  const std::string text = read_file(table);
  ASSERT_FALSE(text.empty());
  const std::vector<std::vector<std::string>> cases = {
      {"--method", "classic", "--reference", "no mask", "--table", table, "200"},
      {"--method", "ml", "--afc", "2", "--difference", "ratio", "--table", table, "300"},
      {"--method", "bayes", "--afc", "2", "--order", "parallel mask", "--table", table},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments[1]);
    const std::string directory = make_temp_directory();
    const InProcessResult in = run_in(directory, InProcessRun{arguments, {{table, text}}});
    // The program reads the same table from its file.
    std::vector<std::string> program_arguments = arguments;
    program_arguments.insert(program_arguments.begin(), {"--json", "-"});
    const ProgramResult program = run_program(program_arguments, make_temp_directory());
    ASSERT_EQ(program.exit_status, 0) << program.errors;
    EXPECT_EQ(in.exit_status, 0) << in.messages;
    EXPECT_EQ(in.document, program.output);
    EXPECT_EQ(in.messages, program.errors);
    EXPECT_FALSE(in.fatal);
    // The report is the program's without --json -, and nothing was written.
    const ProgramResult report =
        run_program(arguments, make_temp_directory());
    EXPECT_EQ(in.report, report.output);
    EXPECT_TRUE(std::filesystem::is_empty(directory));
  }
}

TEST(InProcess, FatalMessageIsGivenBackAndNoDocument) {
  const InProcessResult result = run_in_process(InProcessRun{
      {"--method", "ml", "--level", "dose", "--table", "table"}, {{"table", "condition,level,trials,positives\na,1,10,5\n"}}});
  EXPECT_EQ(result.exit_status, 1);
  ASSERT_TRUE(result.fatal);
  EXPECT_NE(result.fatal->find("dose"), std::string::npos) << *result.fatal;
  EXPECT_NE(result.report.find(*result.fatal), std::string::npos);
  EXPECT_TRUE(result.document.empty());
  // A table that is no text in the map is read from its file, as named.
  const InProcessResult missing =
      run_in_process(InProcessRun{{"--table", "/nonexistent/table.csv"}, {}});
  EXPECT_EQ(missing.exit_status, 1);
  ASSERT_TRUE(missing.fatal);
  EXPECT_NE(missing.fatal->find("/nonexistent/table.csv"), std::string::npos);
}

TEST(InProcess, OneConditionIsFittedAloneWhereAsked) {
  const std::string text =
      "level,trials,positives\n-2.2,50,3\n-2.0,50,8\n-1.8,50,19\n-1.6,50,32\n-1.4,50,43\n"
      "-1.2,50,48\n";
  // The command line refuses a table of one condition.
  const InProcessResult refused = run_in_process(InProcessRun{{"--table", "data"}, {{"data", text}}});
  EXPECT_EQ(refused.exit_status, 1);
  for (const char* method : {"classic", "ml", "bayes"}) {
    SCOPED_TRACE(method);
    const InProcessResult alone = run_in_process(
        InProcessRun{{"--method", method, "--table", "data"}, {{"data", text}}, true});
    ASSERT_EQ(alone.exit_status, 0) << alone.report;
    const nlohmann::json document = nlohmann::json::parse(alone.document);
    ASSERT_EQ(document.at("conditions").size(), 1u);
    EXPECT_TRUE(document.at("comparisons").empty());
    const nlohmann::json& condition = document.at("conditions").at(0);
    // The classic bootstrap simulates pairs only; the others give a set
    // its own spread.
    if (std::string(method) == "classic") {
      EXPECT_TRUE(!condition.contains("spread") || condition.at("spread").is_null());
    } else {
      ASSERT_TRUE(condition.at("spread").is_object());
      EXPECT_GT(condition.at("spread").at("threshold").at("sd").get<double>(), 0);
    }
  }
}

TEST(InProcess, FlagSetStopsEachMethodsLongLoop) {
  const std::string table = example("masking_2afc_levels.csv");
  const std::string text = read_file(table);
  const std::vector<std::vector<std::string>> cases = {
      {"--method", "classic", "--table", table},             // the classic replicate loop
      {"--method", "ml", "--threads", "3", "--table", table},  // the chunks of replicates
      {"--method", "bayes", "--threads", "3", "--table", table},  // the grid's rows
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments[1]);
    std::atomic<bool> cancel{true};
    const InProcessResult result =
        run_in_process(InProcessRun{arguments, {{table, text}}, false, &cancel});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.interrupted);
    ASSERT_TRUE(result.fatal);
    EXPECT_EQ(*result.fatal, trimmed(RUN_INTERRUPTED));
    EXPECT_TRUE(result.document.empty());
    EXPECT_NE(result.messages.find("interrupted"), std::string::npos);
    // A flag that is not set changes nothing.
    std::atomic<bool> quiet{false};
    EXPECT_EQ(run_in_process(InProcessRun{arguments, {{table, text}}, false, &quiet}).exit_status, 0);
  }
}

TEST(InProcess, FlagSetWhileRunningStopsIt) {
  const std::string table = example("masking_2afc_levels.csv");
  std::atomic<bool> cancel{false};
  InProcessResult result;
  // A bootstrap of a million replicates on two threads takes many seconds.
  std::thread run([&] {
    result = run_in_process(InProcessRun{
        {"--method", "ml", "--afc", "2", "--threads", "2", "--table", table, "1000000"},
        {{table, read_file(table)}}, false, &cancel});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cancel.store(true);
  run.join();
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(result.exit_status, 1);
}

}  // namespace
}  // namespace tarnwick
