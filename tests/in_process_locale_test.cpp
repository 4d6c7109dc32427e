// The in-process run inside a host that has set its own locale: a Python
// program that called locale.setlocale(locale.LC_ALL, ""), say, under a
// language whose decimal separator is a comma.  The run reads the table's
// numbers and writes its report as the command line does, whatever the
// host's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "program/in_process.h"
#include "program_runner.h"

namespace tarnwick {
namespace {

// A locale whose decimal separator is a comma, set for LC_NUMERIC: one
// installed, or else one made with localedef in a directory of its own
// (LOCPATH), where the system has the definitions; nullopt where none can
// be had.
std::optional<std::string> set_comma_locale() {
  const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                               "de_DE", "fr_FR"};
  auto try_names = [&]() -> std::optional<std::string> {
    for (const char* name : names)
      if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',')
        return std::string(name);
    std::setlocale(LC_NUMERIC, "C");
    return std::nullopt;
  };
  if (auto name = try_names()) return name;
  if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return std::nullopt;
  const std::string directory = make_temp_directory();
  const std::string command = "localedef -i de_DE -f UTF-8 '" + directory +
                              "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  setenv("LOCPATH", directory.c_str(), 1);
  return try_names();
}

TEST(InProcessLocale, HostsCommaLocaleChangesNeitherTheDataNorTheReport) {
  const std::string table =
      "condition,level,trials,positives\n"
      "a,0.5,20,3\na,1.5,20,8\na,2.5,20,14\na,3.5,20,19\n"
      "b,0.75,20,2\nb,1.75,20,6\nb,2.75,20,12\nb,3.75,20,18\n";
  for (const char* method : {"classic", "ml"}) {
    SCOPED_TRACE(method);
    const InProcessRun run{{"--method", method, "--table", "t", "100"}, {{"t", table}}};
    std::setlocale(LC_NUMERIC, "C");
    const InProcessResult plain = run_in_process(run);
    ASSERT_EQ(plain.exit_status, 0) << plain.messages;
    const std::optional<std::string> comma = set_comma_locale();
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma here";
    const InProcessResult hosted = run_in_process(run);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(hosted.exit_status, plain.exit_status) << *comma << "\n" << hosted.messages;
    EXPECT_EQ(hosted.report, plain.report) << *comma;
    EXPECT_EQ(hosted.document, plain.document) << *comma;
  }
}

}  // namespace
}  // namespace tarnwick
