// The files the program writes, seen from outside: the results document and
// the plot-data files are written whole or not at all, never over a data
// file, never through a planted link, never in place of a device, a FIFO or
// a directory; a target that cannot be written is refused before the data
// are read; a run ended by a signal, a resource limit or a closed pipe
// leaves no temporary file and says what happened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/output_file.h"
#include "platform/file_system.h"
#include "platform/signals.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;

namespace fs = std::filesystem;

// Whether this build runs under AddressSanitizer or ThreadSanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif
#else
constexpr bool SANITIZED_BUILD = false;
#endif

namespace {

const std::string kGood = fixture("cli/good.txt");
const std::string kSecond = fixture("cli/second.txt");
const std::string kProgram = TARNWICK_PROGRAM;
const std::string kEcho = "\nInput data:\n";
const std::string kDocumentStart = "{\n  \"format\": \"tarnwick-results\"";

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class OutputFiles : public ProgramTest {
 protected:
  // Runs the program in the directory; a run that times out is the
  // caller's to judge.
  ProgramResult run(const std::vector<std::string>& arguments, double timeout = 30) {
    return run_program(arguments, dir_, timeout);
  }

  // Runs a bash script in this test's directory, with $T the program, under
  // a time limit; its exit status.
  int shell(const std::string& script, int seconds = 60) {
    write_file(path("script.sh"), "export T=" + kProgram + " G=" + kGood + " S=" + kSecond + "\n" +
                                      script + "\n");
    const int status = std::system(("cd " + dir_ + " && timeout -s KILL " +
                                    std::to_string(seconds) + " bash script.sh")
                                       .c_str());
    fs::remove(path("script.sh"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The names in the directory that the run did not leave there on
  // purpose: its temporary files, or documents not asked for.
  std::vector<std::string> debris(const std::vector<std::string>& expected) const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end())
        left.push_back(name);
    }
    return left;
  }
};

const std::vector<std::string> kPlotFiles = {"fitted_curve1.txt", "fitted_curve2.txt"};

std::vector<std::string> with(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// A FIFO is written through, and stays a FIFO: its reader gets the document.
TEST_F(OutputFiles, DocumentGoesThroughAFifo) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(path("pipe").c_str(), O_RDONLY);
    if (fd < 0) return;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
    close(fd);
  });
  const ProgramResult r = run({"--json", "pipe", kGood, kSecond, "20"});
  {
    // Frees the reader if the program never opened the FIFO.
    const int fd = open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  reader.join();
  EXPECT_EQ(r.exit_status, 0) << r.errors;
  struct stat status;
  ASSERT_EQ(lstat(path("pipe").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_TRUE(starts_with(received, kDocumentStart)) << received.substr(0, 80);
  EXPECT_EQ(debris(with(kPlotFiles, {"pipe"})), std::vector<std::string>{});
}

// A link given as the document's name leads to the file that is written,
// the link staying as it was, the temporary file made beside the file it
// leads to; a link that leads nowhere yet makes that file.
TEST_F(OutputFiles, DocumentFollowsALinkToItsFinalPlace) {
  fs::create_directory(path("results"));
  write_file(path("results/old.json"), "old\n");
  fs::create_symlink("results/old.json", path("link.json"));
  fs::create_symlink("results/new.json", path("dangling.json"));
  for (const char* name : {"link.json", "dangling.json"}) {
    SCOPED_TRACE(name);
    const ProgramResult r = run({"--json", name, kGood, kSecond, "20"});
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_TRUE(fs::is_symlink(path(name)));
    EXPECT_TRUE(starts_with(read_file(path(name)), kDocumentStart));
  }
  EXPECT_EQ(debris(with(kPlotFiles, {"results", "link.json", "dangling.json"})),
            std::vector<std::string>{});
  std::vector<std::string> in_results;
  for (const auto& entry : fs::directory_iterator(path("results")))
    in_results.push_back(entry.path().filename().string());
  std::sort(in_results.begin(), in_results.end());
  EXPECT_EQ(in_results, (std::vector<std::string>{"new.json", "old.json"}));
}

// /dev/null, /dev/full and /dev/stdout in a private mount namespace, with
// a /dev of their own, so that a fault cannot touch the machine's: each is
// written to and stays what it was.
TEST_F(OutputFiles, DevicesAreWrittenToNotReplaced) {
  if (shell("unshare -m --propagation private true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  const int status = shell(
      "unshare -m --propagation private bash -c '\n"
      "  mount -t tmpfs tmpfs /dev || exit 99\n"
      "  mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 || exit 99\n"
      "  ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout\n"
      "  $T --json /dev/null $G $S 20 >null.out 2>null.err; echo $? >null.status\n"
      "  $T --json /dev/full $G $S 20 >full.out 2>full.err; echo $? >full.status\n"
      "  $T --json /dev/stdout $G $S 20 2>stdout.err | cat >stdout.out\n"
      "  echo ${PIPESTATUS[0]} >stdout.status\n"
      "  $T --json /dev/stdout $G $S 20 >file.out 2>file.err; echo $? >file.status\n"
      "  stat -c %F /dev/null /dev/full >types\n"
      "  test -L /dev/stdout && echo link >>types\n"
      "  ls -A /dev >names'");
  if (status == 99) GTEST_SKIP() << "no tmpfs or device nodes in the namespace";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(path("types")), "character special file\ncharacter special file\nlink\n");
  EXPECT_EQ(read_file(path("names")), "fd\nfull\nnull\nstdout\n");
  EXPECT_EQ(read_file(path("null.status")), "0\n") << read_file(path("null.err"));
  EXPECT_EQ(read_file(path("full.status")), "1\n");
  EXPECT_EQ(read_file(path("full.err")),
            "tarnwick: Could not write the results document \"/dev/full\": No space left on "
            "device!\n");
  // Through a pipe and into a file, the document follows the whole report.
  for (const char* run : {"stdout", "file"}) {
    SCOPED_TRACE(run);
    EXPECT_EQ(read_file(path(std::string(run) + ".status")), "0\n")
        << read_file(path(std::string(run) + ".err"));
    const std::string out = read_file(path(std::string(run) + ".out"));
    const std::size_t report_end = out.find("(based on 20 bootstrap replications)");
    const std::size_t document = out.find(kDocumentStart);
    ASSERT_NE(report_end, std::string::npos) << out;
    ASSERT_NE(document, std::string::npos) << out;
    EXPECT_LT(report_end, document);
    EXPECT_EQ(out.substr(out.size() - 2), "}\n");
  }
}

// A path that only begins as a descriptor's name, leading through ".." to
// an ordinary file, names that file: it is replaced by the document, not
// appended to as the file behind a descriptor is.
TEST_F(OutputFiles, APathThatOnlyBeginsAsADescriptorsNameIsReplaced) {
  const std::string directory = fs::canonical(dir_).string();
  for (const std::string start : {"/dev/fd/../../..", "/proc/self/fd/../../.."}) {
    SCOPED_TRACE(start);
    if (!fs::exists(start)) continue;
    write_file(path("out.json"), "old document\n");
    const ProgramResult r = run({"--json", start + directory + "/out.json", kGood, kSecond, "20"});
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_TRUE(starts_with(read_file(path("out.json")), kDocumentStart))
        << read_file(path("out.json")).substr(0, 40);
    EXPECT_EQ(debris(with(kPlotFiles, {"out.json"})), std::vector<std::string>{});
  }
}

// Standard output closed (>&-): the document named as it, through
// /dev/stdout or /dev/fd/1, has nowhere to go, and the run says so and
// fails, as a run without the document does (status 3), rather than
// writing both where a file that the program opened took the descriptor.
TEST_F(OutputFiles, AClosedStandardOutputTakesNoDocument) {
  const int status = shell(
      "$T --json /dev/stdout $G $S 20 >&- 2>stdout.err; echo $? >stdout.status\n"
      "$T --json /dev/fd/1 $G $S 20 >&- 2>fd.err; echo $? >fd.status\n"
      "$T $G $S 20 >&- 2>report.err; echo $? >report.status\n"
      "$T --json - $G $S 20 >&- 2>json.err; echo $? >json.status");
  ASSERT_EQ(status, 0);
  const std::string lost = "tarnwick: could not write the report to standard output: Bad file "
                           "descriptor\n";
  for (const std::string name : {"/dev/stdout", "/dev/fd/1"}) {
    const std::string run = name == "/dev/stdout" ? "stdout" : "fd";
    SCOPED_TRACE(run);
    EXPECT_EQ(read_file(path(run + ".status")), "1\n");
    EXPECT_EQ(read_file(path(run + ".err")),
              "tarnwick: Cannot create the results document \"" + name +
                  "\": Bad file descriptor!\n" + lost);
  }
  EXPECT_EQ(read_file(path("report.status")), "3\n");
  EXPECT_EQ(read_file(path("report.err")), lost);
  EXPECT_EQ(read_file(path("json.status")), "3\n");
  EXPECT_EQ(read_file(path("json.err")),
            "tarnwick: could not write the results document to standard output: Bad file "
            "descriptor\n");
}

// Targets that cannot take the document are refused before the data are
// read: the report ends after the banner, with status 1.
TEST_F(OutputFiles, RefusesAnUnwritableTargetBeforeReadingTheData) {
  fs::create_directory(path("dir"));
  struct Case {
    std::vector<std::string> option;
    std::string message;
  };
  const Case cases[] = {
      {{"--json", "dir"}, "Cannot create the results document \"dir\": Is a directory!"},
      {{"--json", "dir/"}, "Cannot create the results document \"dir/\": Is a directory!"},
      {{"--json", ""}, "Cannot create the results document \"\": no file name given!"},
      {{"--json="}, "Cannot create the results document \"\": no file name given!"},
      {{"--json", "no/such/out.json"},
       "Cannot create the results document \"no/such/out.json\": No such file or directory!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = with(c.option, {kGood, kSecond, "20"});
    const ProgramResult r = run(arguments);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.output.find(kEcho), std::string::npos) << r.output;
    EXPECT_EQ(r.errors, "tarnwick: " + c.message + "\n");
    EXPECT_EQ(debris({"dir"}), std::vector<std::string>{});
  }
}

// A sticky directory where another user's file lies: the rename over it
// would fail at the end, so the run is refused at the start.
TEST_F(OutputFiles, RefusesATargetThatTheDirectoryWouldNotLetBeReplaced) {
  if (geteuid() != 0 || shell("command -v runuser >/dev/null") != 0)
    GTEST_SKIP() << "needs root and runuser to act as a second user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  fs::create_directory(path("shared"));
  ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
  write_file(path("shared/out.json"), "root's\n");
  const int status = shell(
      "runuser -u nobody -- $T --json shared/out.json $G $S 20 >out.txt 2>err.txt");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(path("out.txt")).find(kEcho), std::string::npos);
  EXPECT_EQ(read_file(path("err.txt")),
            "tarnwick: Cannot create the results document \"shared/out.json\": Operation not "
            "permitted!\n");
  EXPECT_EQ(read_file(path("shared/out.json")), "root's\n");
}

// Names as long as a name may be (249 to 255 characters) are written: the
// temporary name does not grow from the document's.
TEST_F(OutputFiles, WritesADocumentWhoseNameIsAsLongAsANameMayBe) {
  for (std::size_t length = 249; length <= 255; ++length) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 5, 'd') + ".json";
    const ProgramResult r = run({"--json", name, kGood, kSecond, "20"});
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_TRUE(starts_with(read_file(path(name)), kDocumentStart));
    EXPECT_EQ(debris(with(kPlotFiles, {name})), std::vector<std::string>{});
    fs::remove(path(name));
  }
}

// In a working directory whose path is longer than PATH_MAX (4096), which
// is reached by steps and has no path that the system takes whole, the
// plot-data files and a document of a relative name are written, and a
// data file there named as a plot-data file is still found out.
TEST_F(OutputFiles, WritesInAWorkingDirectoryWhosePathIsLongerThanPathMax) {
  const int status = shell(
      "top=$PWD\n"
      "mkdir deep && cd deep || exit 90\n"
      "for k in $(seq 20); do mkdir " + std::string(250, 'd') + " && cd " +
      std::string(250, 'd') + " || exit 90; done\n"
      "test ${#PWD} -gt 4096 || exit 91\n"
      "$T --json out.json $G $S 20 >out.txt 2>\"$top/err.txt\"; echo $? >\"$top/status\"\n"
      "ls -A >\"$top/names\"\n"
      "head -c 29 out.json >\"$top/start\"\n"
      "cp $G fitted_curve1.txt\n"
      "$T fitted_curve1.txt $S 20 >out.txt 2>\"$top/refused.txt\"\n"
      "echo $? >>\"$top/status\"\n"
      "cmp -s fitted_curve1.txt $G && echo kept >>\"$top/status\"\n"
      "cd \"$top\" && rm -rf deep");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(path("status")), "0\n1\nkept\n") << read_file(path("err.txt"));
  EXPECT_EQ(read_file(path("err.txt")), "");
  EXPECT_EQ(read_file(path("names")), "fitted_curve1.txt\nfitted_curve2.txt\nout.json\nout.txt\n");
  EXPECT_EQ(read_file(path("start")), kDocumentStart.substr(0, 29));
  EXPECT_EQ(read_file(path("refused.txt")),
            "tarnwick: Data file \"fitted_curve1.txt\" is the plot-data file fitted_curve1.txt, "
            "which the run writes: give the data another name or run in another directory!\n");
}

// A link planted at a plot-data file's name is replaced, not written
// through; a FIFO or a directory there is left alone (status 2), without
// the run waiting on the FIFO.
TEST_F(OutputFiles, PlotFilesReplaceAPlantedLinkAndLeaveSpecialFilesAlone) {
  fs::create_directory(path("clean"));
  ASSERT_EQ(run_program({kGood, kSecond, "20"}, path("clean")).exit_status, 0);
  const std::string curve = read_file(path("clean/fitted_curve1.txt"));
  fs::remove_all(path("clean"));
  write_file(path("victim.txt"), "precious\n");
  fs::create_symlink("victim.txt", path("fitted_curve1.txt"));
  ASSERT_EQ(mkfifo(path("fitted_curve2.txt").c_str(), 0600), 0);
  const ProgramResult r = run({kGood, kSecond, "20"}, 20);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(read_file(path("victim.txt")), "precious\n");
  EXPECT_FALSE(fs::is_symlink(path("fitted_curve1.txt")));
  EXPECT_EQ(read_file(path("fitted_curve1.txt")), curve);
  EXPECT_TRUE(fs::is_fifo(path("fitted_curve2.txt")));
  EXPECT_NE(r.errors.find("could not write plot data file \"fitted_curve2.txt\""),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(debris(with(kPlotFiles, {"victim.txt"})), std::vector<std::string>{});
}

// No file the run writes may replace a data file: a data file named as a
// plot-data file, or a document named as a data file (by its path, through
// a link, by a hard link, or a file that reads as a data file, the
// document's name having taken a data file's place), or as a plot-data
// file.  Refused with status 1 before anything is written.
TEST_F(OutputFiles, RefusesToWriteOverTheDataFiles) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(path(name), read_file(kGood));
  fs::create_symlink("b.txt", path("b-link.txt"));
  fs::create_hard_link(path("b.txt"), path("b-hard.txt"));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"fitted_curve1.txt", "b.txt", "20"},
       "Data file \"fitted_curve1.txt\" is the plot-data file fitted_curve1.txt, which the run "
       "writes: give the data another name or run in another directory!"},
      {{"b.txt", "./fitted_curve2.txt", "20"},
       "Data file \"./fitted_curve2.txt\" is the plot-data file fitted_curve2.txt, which the "
       "run writes: give the data another name or run in another directory!"},
      {{"--json", "a.txt", "b.txt", "c.txt"},
       "The results document \"a.txt\" would be written over a file that reads as a data "
       "file: --json takes the next word as the document's name!"},
      {{"--json", "b.txt", "b.txt", "c.txt", "20"},
       "The results document \"b.txt\" would be written over data file \"b.txt\"!"},
      {{"b.txt", "c.txt", "--json", "./c.txt"},
       "The results document \"./c.txt\" would be written over data file \"c.txt\"!"},
      {{"--json", "b-link.txt", "b.txt", "c.txt"},
       "The results document \"b-link.txt\" would be written over data file \"b.txt\"!"},
      {{"--json", "b-hard.txt", "b.txt", "c.txt"},
       "The results document \"b-hard.txt\" would be written over data file \"b.txt\"!"},
      {{"--json", "fitted_curve2.txt", "b.txt", "c.txt"},
       "The results document \"fitted_curve2.txt\" would be written over the plot-data file "
       "fitted_curve2.txt!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.arguments[0] == "fitted_curve1.txt" || c.arguments[1] == "./fitted_curve2.txt")
      write_file(path(c.arguments[0] == "fitted_curve1.txt" ? "fitted_curve1.txt"
                                                            : "fitted_curve2.txt"),
                 read_file(kSecond));
    const ProgramResult r = run(c.arguments);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors, "tarnwick: " + c.message + "\n");
    EXPECT_EQ(r.output.find(kEcho), std::string::npos) << r.output;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      EXPECT_EQ(read_file(path(name)), read_file(kGood)) << name;
    fs::remove(path("fitted_curve1.txt"));
    fs::remove(path("fitted_curve2.txt"));
  }
  // A document that reads as nothing is a document, and is replaced.
  write_file(path("out.json"), "{}\n");
  EXPECT_EQ(run({"--json", "out.json", "b.txt", "c.txt", "20"}).exit_status, 0);
  EXPECT_TRUE(starts_with(read_file(path("out.json")), kDocumentStart));
}

// A run ended by a signal during the bootstrap leaves no temporary file,
// not even when killed outright; and the signal still ends it.
TEST_F(OutputFiles, NoTemporaryFileAfterASignal) {
  for (const char* signal_name : {"INT", "TERM", "HUP", "KILL"}) {
    SCOPED_TRACE(signal_name);
    const int status = shell(
        "set -m\n"
        "$T --method ml --threads 2 --json out.json $G $S 1000000 >report.txt 2>/dev/null &\n"
        "pid=$!\n"
        "for i in $(seq 1 400); do grep -q 'Now bootstrapping' report.txt && break; "
        "sleep 0.05; done\n"
        "kill -" + std::string(signal_name) + " $pid\n"
        "wait $pid\n"
        "echo $? >status.txt\n"
        "rm report.txt",
        120);
    ASSERT_EQ(status, 0);
    const int end = std::stoi(read_file(path("status.txt")));
    EXPECT_GT(end, 128) << "not ended by the signal";
    fs::remove(path("status.txt"));
    EXPECT_EQ(debris(kPlotFiles), std::vector<std::string>{});
  }
}

// The handlers remove a temporary file that exists under a name at the
// moment of the signal (the instant between its link and its rename), and
// the process still ends by the signal.
TEST_F(OutputFiles, SignalHandlersRemoveARegisteredTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    write_file(path(".tarnwick-temporary"), "part");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      install_signal_handlers();
      const int directory = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
      if (register_temporary(directory, ".tarnwick-temporary") < 0) _exit(3);
      raise(signal_number);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(fs::exists(path(".tarnwick-temporary")));
  }
}

// Where the file system has no unnamed temporary files, the document is
// written under a temporary name: a signal that ends the program while it
// is written, any signal whose default action ends the process, removes
// that file, and the program still ends by the signal, leaving the old
// document as it was.
TEST_F(OutputFiles, EveryEndingSignalRemovesANamedTemporaryFile) {
  const int signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
  for (const int signal_number : signals) {
    SCOPED_TRACE(strsignal(signal_number));
    write_file(path("out.json"), "old\n");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // No core file from the signals whose default action dumps one.
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      install_signal_handlers();
      set_unnamed_files_available(false);
      OutputFile file;
      if (OutputFile::prepare(dir_ + "/out.json", AtLink::follow, &file)) _exit(3);
      file.write_pieces([&](const TextSink& sink) {
        if (!sink("part of the document")) _exit(4);
        // The named temporary file exists now, or the test shows nothing.
        bool named = false;
        for (const auto& entry : fs::directory_iterator(dir_))
          named = named || entry.path().filename().string().rfind(".tarnwick-", 0) == 0;
        if (!named) _exit(5);
        raise(signal_number);
        return sink("the rest");
      });
      _exit(6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(debris({"out.json"}), std::vector<std::string>{});
    EXPECT_EQ(read_file(path("out.json")), "old\n");
  }
}

// A file-size limit that the document exceeds: a message and status 1, not
// SIGXFSZ, and neither a part of the document nor a temporary file.
TEST_F(OutputFiles, FileSizeLimitEndsWithAMessageAndNoFile) {
  const int status = shell("ulimit -f 4; $T --json out.json $G $S 1000 >/dev/null 2>err.txt");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(path("err.txt")),
            "tarnwick: Could not write the results document \"out.json\": File too large!\n");
  EXPECT_EQ(debris(with(kPlotFiles, {"err.txt"})), std::vector<std::string>{});
}

// Resource limits: memory that runs out ends the run with a message and
// status 1; threads that cannot be started leave their work to those that
// can, with the same results; the classic method runs in little memory.
TEST_F(OutputFiles, ResourceLimitsEndInOrder) {
  // A sanitizer's runtime reserves more address space than these limits
  // allow, and its leak checker needs a thread of its own, before the
  // program starts: the limits are tried in the plain builds.
  if (SANITIZED_BUILD) GTEST_SKIP() << "resource limits are tried without sanitizers";
  const ProgramResult reference =
      run({"--method", "ml", "--threads", "1", kGood, kSecond, "5000"}, 120);
  ASSERT_EQ(reference.exit_status, 0);
  struct Case {
    const char* what;
    std::string command;
    int status;
    std::string errors;
  };
  std::vector<Case> cases = {
      // 10^6 replicates of two sets take 34 MB: more than the limit, on any
      // number of cores.
      {"memory", "ulimit -v 30000; $T --method ml --json out.json $G $S 1000000", 1,
       "tarnwick: not enough memory for the run (a limit on the process's memory?): no "
       "results!\n"},
      {"thread stacks", "ulimit -v 40000; $T --method ml --threads 64 $G $S 5000", 0, ""},
      {"classic", "ulimit -v 20000; $T --json out.json $G $S 1000", 0, ""},
  };
  if (geteuid() != 0)
    cases.push_back({"processes", "ulimit -u 1; $T --method ml --threads 8 $G $S 5000", 0, ""});
  else if (shell("command -v runuser >/dev/null") == 0 && chmod(dir_.c_str(), 0777) == 0)
    cases.push_back({"processes",
                     "runuser -u nobody -- bash -c \"ulimit -u 1; exec $T --method ml "
                     "--threads 8 $G $S 5000\"",
                     0, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = shell(c.command + " >out.txt 2>err.txt", 120);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(read_file(path("err.txt")), c.errors);
    if (c.status == 0 && std::string(c.what) != "classic") {
      EXPECT_EQ(read_file(path("out.txt")), reference.output);
    }
    fs::remove(path("out.txt"));
    fs::remove(path("err.txt"));
    fs::remove(path("out.json"));
    EXPECT_EQ(debris(kPlotFiles), std::vector<std::string>{});
  }
}

// Standard output closed before the report is written: the program says
// so and ends with status 3, as for any report that is lost, not by
// SIGPIPE; and a document on standard output that is lost is named as such.
TEST_F(OutputFiles, LostStandardOutputEndsWithStatus3AndSaysWhat) {
  const int status =
      shell("python3 -c '\n"
            "import os, subprocess, sys\n"
            "r, w = os.pipe(); os.close(r)\n"
            "sys.exit(subprocess.run(sys.argv[1:], stdout=w, stderr=open(\"pipe.txt\", \"w\"))"
            ".returncode)' $T $G $S 20\n"
            "echo $? >pipe.status\n"
            "python3 -c '\n"
            "import os, subprocess, sys\n"
            "r, w = os.pipe(); os.close(r)\n"
            "sys.exit(subprocess.run(sys.argv[1:], stdout=w, stderr=open(\"json.txt\", \"w\"))"
            ".returncode)' $T --json - $G $S 20\n"
            "echo $? >json.status\n"
            "$T --json - $G $S 20 >/dev/full 2>full.txt; echo $? >full.status");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(path("pipe.status")), "3\n");
  EXPECT_EQ(read_file(path("pipe.txt")),
            "tarnwick: could not write the report to standard output: Broken pipe\n");
  // The document's first write fails, and the reason is that write's.
  EXPECT_EQ(read_file(path("json.status")), "3\n");
  EXPECT_EQ(read_file(path("json.txt")),
            "tarnwick: could not write the results document to standard output: Broken pipe\n");
  EXPECT_EQ(read_file(path("full.status")), "3\n");
  EXPECT_EQ(read_file(path("full.txt")),
            "tarnwick: could not write the results document to standard output: No space left "
            "on device\n");
}

}  // namespace
