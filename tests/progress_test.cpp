// The progress line of a long bootstrap, on a pseudo-terminal: shown only on
// a terminal, only after its delay, rewritten no more often than its
// interval, and erased at the end; and the line that counts other pieces
// of work by their name, erased before other text.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "output/progress.h"

using namespace tarnwick;

namespace {
using std::chrono::milliseconds;

// What the far end of the terminal has received so far.
std::string drain(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(master, &ready);
    timeval wait{0, 100000};
    if (select(master + 1, &ready, nullptr, nullptr, &wait) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void tell(const BootstrapProgress* progress, int accepted, int rejected) {
  progress->report(progress->context, accepted, rejected);
}

TEST(ProgressLine, ShownOnATerminalAfterItsDelayAndErasedAtTheEnd) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    const ProgressLine line(terminal, 5000, milliseconds(50), milliseconds(1000));
    ASSERT_NE(line.callback(), nullptr);
    tell(line.callback(), 1, 2);  // before the delay: nothing
    EXPECT_EQ(drain(master), "");
    std::this_thread::sleep_for(milliseconds(60));
    tell(line.callback(), 3, 40);
    tell(line.callback(), 4, 41);  // within the interval: not rewritten
    EXPECT_EQ(drain(master), "\r\033[Ktarnwick: bootstrap: 3 of 5000 replicates accepted, 40 rejected");
  }
  EXPECT_EQ(drain(master), "\r\033[K");
  {
    // Without rejections (the maximum-likelihood bootstrap has none).
    const ProgressLine line(terminal, 200, milliseconds(0), milliseconds(0));
    tell(line.callback(), 64, -1);
    EXPECT_EQ(drain(master), "\r\033[Ktarnwick: bootstrap: 64 of 200 replicates done");
  }
  EXPECT_EQ(drain(master), "\r\033[K");
  {
    // Other pieces of work, by their name; erased before other text, and
    // shown again at the next count.
    ProgressLine line(terminal, 30, "comparisons", milliseconds(0), milliseconds(1000));
    tell(line.callback(), 7, -1);
    EXPECT_EQ(drain(master), "\r\033[Ktarnwick: 7 of 30 comparisons done");
    line.clear();
    EXPECT_EQ(drain(master), "\r\033[K");
    line.clear();
    EXPECT_EQ(drain(master), "");
    tell(line.callback(), 8, -1);
    EXPECT_EQ(drain(master), "\r\033[Ktarnwick: 8 of 30 comparisons done");
  }
  EXPECT_EQ(drain(master), "\r\033[K");
  std::fclose(terminal);
  close(master);
}

TEST(ProgressLine, NothingWhenStandardErrorIsNoTerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    const ProgressLine line(file, 10, milliseconds(0), milliseconds(0));
    EXPECT_EQ(line.callback(), nullptr);
  }
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
  const ProgressLine none(nullptr, 10);
  EXPECT_EQ(none.callback(), nullptr);
}
}  // namespace
