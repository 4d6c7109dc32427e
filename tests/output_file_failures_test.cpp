// The files the program writes, on their failure paths: a rename that fails
// (the name taken by a directory between the preparation and the writing)
// and a producer that fails, each with an unnamed temporary file and, where
// the system offers none (forced here: this program's openat refuses
// O_TMPFILE when asked to), with a named one; either way no temporary file
// is left.  And a name of a descriptor of this process, /dev/fd/N, written
// through whether the descriptor holds a pipe or a regular file, in process
// and through the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "program_runner.h"
#include "program_test.h"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {
// Whether openat refuses unnamed temporary files, as a file system without
// them does.
std::atomic<bool> no_unnamed_files{false};
}  // namespace

// This program's openat: the system call itself, but with O_TMPFILE refused
// as EOPNOTSUPP while no_unnamed_files is set.  It takes the place of the C
// library's for the library's calls too.
extern "C" int openat(int directory, const char* name, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && no_unnamed_files) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, directory, name, flags, mode));
}

namespace {

class OutputFileFailures : public ProgramTest {
 protected:
  void TearDown() override {
    no_unnamed_files = false;
    ProgramTest::TearDown();
  }
  // The names in the directory.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  OutputFile prepared(const std::string& name) {
    OutputFile file;
    EXPECT_EQ(OutputFile::prepare(path(name), AtLink::follow, &file), std::nullopt);
    return file;
  }
};

TEST_F(OutputFileFailures, NoTemporaryFileIsLeftWhenTheRenameOrTheWritingFails) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "with an unnamed temporary file" : "with a named temporary file");
    no_unnamed_files = !unnamed;
    // The rename fails: the name has become a directory, which holds a file.
    {
      OutputFile file = prepared("out.json");
      fs::create_directory(path("out.json"));
      write_file(path("out.json/inside"), "x");
      EXPECT_NE(file.write("{}\n"), std::nullopt);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
    EXPECT_TRUE(fs::is_directory(path("out.json")));
    fs::remove_all(path("out.json"));
    // The producer fails after a piece, and then by an exception.
    write_file(path("out.json"), "old\n");
    {
      OutputFile file = prepared("out.json");
      EXPECT_NE(file.write_pieces([](const TextSink& sink) { return sink("new") && false; }),
                std::nullopt);
    }
    {
      OutputFile file = prepared("out.json");
      EXPECT_THROW(file.write_pieces([](const TextSink& sink) -> bool {
        sink("new");
        throw std::bad_alloc();
      }),
                   std::bad_alloc);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
    EXPECT_EQ(read_file(path("out.json")), "old\n");
    // And the writing that succeeds replaces it, with nothing beside it.
    {
      OutputFile file = prepared("out.json");
      EXPECT_EQ(file.write("new\n"), std::nullopt);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"out.json"});
    EXPECT_EQ(read_file(path("out.json")), "new\n");
    fs::remove(path("out.json"));
  }
}

// The text read back from descriptor: a pipe's until its end, a file's from
// its start.
std::string read_all(int descriptor) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

TEST_F(OutputFileFailures, DescriptorNamesAreWrittenThrough) {
  // A pipe.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    OutputFile file;
    ASSERT_EQ(OutputFile::prepare("/dev/fd/" + std::to_string(ends[1]), AtLink::follow, &file),
              std::nullopt);
    EXPECT_EQ(file.write("through the pipe\n"), std::nullopt);
  }
  close(ends[1]);
  EXPECT_EQ(read_all(ends[0]), "through the pipe\n");
  close(ends[0]);
  // A regular file, opened for appending: written through the descriptor,
  // after what it holds, not replaced under another name.
  write_file(path("held.txt"), "before\n");
  const int held = open(path("held.txt").c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(held, 0);
  {
    OutputFile file;
    ASSERT_EQ(OutputFile::prepare("/dev/fd/" + std::to_string(held), AtLink::follow, &file),
              std::nullopt);
    EXPECT_EQ(file.write("after\n"), std::nullopt);
  }
  ASSERT_EQ(lseek(held, 0, SEEK_SET), 0);
  EXPECT_EQ(read_all(held), "before\nafter\n");
  close(held);
  EXPECT_EQ(read_file(path("held.txt")), "before\nafter\n");
  EXPECT_EQ(names(), std::vector<std::string>{"held.txt"});
}

TEST_F(OutputFileFailures, TheProgramWritesItsDocumentToDescriptorThree) {
  const std::string program = TARNWICK_PROGRAM;
  const std::string run = "'" + program + "' --method ml --json /dev/fd/3 '" +
                          example("baseline.txt") + "' '" + example("adapted.txt") + "' 20";
  // To a pipe, read by cat, and to a regular file opened on descriptor 3.
  const ProgramResult piped =
      run_program({"-c", run + " 3>&1 >report.txt | cat > piped.json"}, dir_, 60, "/bin/sh");
  ASSERT_EQ(piped.exit_status, 0) << piped.errors;
  const ProgramResult filed =
      run_program({"-c", "echo before > filed.json; " + run + " 3>>filed.json >report.txt"}, dir_,
                  60, "/bin/sh");
  ASSERT_EQ(filed.exit_status, 0) << filed.errors;
  const std::string document = read_file(path("piped.json"));
  ASSERT_EQ(document.rfind("{\n", 0), 0u) << document;
  EXPECT_NE(document.find("\"format\": \"tarnwick-results\""), std::string::npos);
  EXPECT_EQ(read_file(path("filed.json")), "before\n" + document);
  EXPECT_EQ(names(), (std::vector<std::string>{"filed.json", "fitted_curve1.txt",
                                               "fitted_curve2.txt", "piped.json", "report.txt"}));
}

}  // namespace
