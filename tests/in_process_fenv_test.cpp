// The in-process run inside a host whose thread has another floating-point
// environment than the C library's default: a Python process that loaded a
// module built with -ffast-math, whose start-up code sets flush-to-zero
// and denormals-are-zero for the thread that loaded it, or a host that set
// the x87 unit's precision to double.  The run computes as the command
// line does, whatever the host's environment.
#include <gtest/gtest.h>

#include <cfenv>
#include <fpu_control.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "program/in_process.h"
#include "program_runner.h"

namespace tarnwick {
namespace {

constexpr unsigned FLUSH_TO_ZERO = 0x8000, DENORMALS_ARE_ZERO = 0x0040;

struct HostEnvironment {
  const char* name;
  void (*set)();
};

TEST(InProcessFloatingPoint, HostsEnvironmentChangesNoDigit) {
  const std::string table = read_file(example("masking_2afc_levels.csv"));
  ASSERT_FALSE(table.empty());
  const HostEnvironment hosts[] = {
      {"flush to zero, denormals are zero",
       [] { _mm_setcsr(_mm_getcsr() | FLUSH_TO_ZERO | DENORMALS_ARE_ZERO); }},
      {"x87 precision double",
       [] {
         fpu_control_t word;
         _FPU_GETCW(word);
         word = (word & ~_FPU_EXTENDED) | _FPU_DOUBLE;
         _FPU_SETCW(word);
       }},
  };
  const std::vector<std::vector<std::string>> cases = {
      {"--method", "classic", "--threads", "2", "--table", "t", "200"},
      {"--method", "ml", "--afc", "2", "--threads", "2", "--table", "t", "200"},
      {"--method", "bayes", "--afc", "2", "--threads", "2", "--table", "t"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments[1]);
    const InProcessRun run{arguments, {{"t", table}}};
    std::fesetenv(FE_DFL_ENV);
    const InProcessResult plain = run_in_process(run);
    ASSERT_EQ(plain.exit_status, 0) << plain.messages;
    for (const HostEnvironment& host : hosts) {
      SCOPED_TRACE(host.name);
      host.set();
      const InProcessResult hosted = run_in_process(run);
      std::fesetenv(FE_DFL_ENV);
      EXPECT_EQ(hosted.document, plain.document);
    }
  }
}

}  // namespace
}  // namespace tarnwick
