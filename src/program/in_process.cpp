// The in-process run: the report and standard error into memory streams,
// the document into a string, the table from its text, and the caller's
// flag watched by the loops (parallel/cancellation.h).
#include "program/in_process.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <new>

#include "messages/fatal.h"
#include "messages/messages.h"
#include "messages/version.h"
#include "output/report.h"
#include "parallel/cancellation.h"
#include "parallel/cores.h"
#include "parallel/watched_call.h"
#include "program/options.h"
#include "program/run.h"

namespace tarnwick {

namespace {
// A stream written into memory, its text taken when it is closed.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
    if (!file_) throw std::bad_alloc();
  }
  ~MemoryStream() {
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  std::FILE* file() const { return file_; }
  std::string take() {
    std::fclose(file_);
    file_ = nullptr;
    return std::string(buffer_ ? buffer_ : "", size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// The host's thread as the command line's process starts: the default
// floating-point environment (a host may have set flush-to-zero or the x87
// unit's precision, which change digits) and the C locale (a host may have
// chosen one with a decimal comma, under which levels would be misread and
// numbers printed with commas), each put back as it was when the run ends.
// The threads that the run starts take both from this one.
class CommandLineEnvironment {
 public:
  CommandLineEnvironment() : host_locale_(uselocale(c_locale())) {
    std::feholdexcept(&host_environment_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~CommandLineEnvironment() {
    std::fesetenv(&host_environment_);
    uselocale(host_locale_);
  }
  CommandLineEnvironment(const CommandLineEnvironment&) = delete;
  CommandLineEnvironment& operator=(const CommandLineEnvironment&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!c) throw std::bad_alloc();
    return c;
  }
  locale_t host_locale_;
  std::fenv_t host_environment_;
};

// The in-process runs going on at once in this process.  A run that names
// no thread count takes its share of the cores, so that a host's pool of
// runs does not start every core's worth of threads for each (the digits
// are the same for any thread count).
std::atomic<int> runs_at_once{0};
class RunCounted {
 public:
  RunCounted() : at_once_(runs_at_once.fetch_add(1) + 1) {}
  ~RunCounted() { runs_at_once.fetch_sub(1); }
  RunCounted(const RunCounted&) = delete;
  RunCounted& operator=(const RunCounted&) = delete;
  int threads() const { return std::max(1, available_cores() / at_once_); }

 private:
  int at_once_;
};

constexpr char OUT_OF_MEMORY[] =
    "\nNot enough memory for the run (a limit on the process's memory?): no results!\n";
}  // namespace

InProcessResult run_in_process(const InProcessRun& request) {
  const CommandLineEnvironment environment;
  std::vector<const char*> argv{PROGRAM_NAME};
  for (const std::string& a : request.arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const ParsedCommandLine command_line =
      parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());

  InProcessResult result;
  MemoryStream report, errors;
  std::optional<Fatal> fatal;
  RunPlace place;
  place.texts = &request.tables;
  place.plot_files = false;
  place.document = &result.document;
  place.single_set = request.single_set;
  place.fatal = &fatal;
  const RunCounted counted;
  place.default_threads = counted.threads();
  const CancellationScope scope(request.cancel);
  ExitStatus status = ExitStatus::fatal;
  bool thrown = false;
  try {
    status = run_command_line(command_line, report.file(), errors.file(), place);
  } catch (const Cancelled&) {
    fatal = fatal_error(RUN_INTERRUPTED);
    result.interrupted = thrown = true;
  } catch (const std::bad_alloc&) {
    fatal = fatal_error(OUT_OF_MEMORY);
    thrown = true;
  }
  if (thrown) {
    // Ended by an exception: the report and standard error say so, as they
    // say a fatal error.
    print_fatal(report.file(), *fatal);
    std::fputs(fatal->error.c_str(), errors.file());
  }
  if (status == ExitStatus::fatal) result.document.clear();
  result.exit_status = static_cast<int>(status);
  if (status == ExitStatus::fatal && fatal) result.fatal = trimmed(fatal->text);
  result.report = report.take();
  result.messages = errors.take();
  return result;
}

InProcessResult run_in_process_watching(InProcessRun run, std::chrono::milliseconds poll,
                                        const std::function<bool()>& should_stop, bool* stopped) {
  std::atomic<bool> cancel{false};
  run.cancel = &cancel;
  InProcessResult result;
  run_watched([&] { result = run_in_process(run); }, poll, should_stop,
              [&] { cancel.store(true); }, stopped);
  return result;
}

}  // namespace tarnwick
