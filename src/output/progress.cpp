// The progress line.  By default it appears only once the bootstrap has run
// for half a second, so that everyday runs show nothing, and is rewritten at
// most four times a second.
#include "output/progress.h"

#include <unistd.h>

namespace tarnwick {

namespace {
// Carriage return, then erase to the end of the line.
constexpr char ERASE[] = "\r\033[K";
}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, int replications,
                           std::chrono::milliseconds first_after,
                           std::chrono::milliseconds interval)
    : out_(terminal && isatty(fileno(terminal)) ? terminal : nullptr),
      replications_(replications),
      callback_{&ProgressLine::report, this},
      first_after_(first_after),
      interval_(interval),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

ProgressLine::ProgressLine(std::FILE* terminal, int count, const char* pieces,
                           std::chrono::milliseconds first_after,
                           std::chrono::milliseconds interval)
    : ProgressLine(terminal, count, first_after, interval) {
  pieces_ = pieces;
}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::clear() {
  if (shown_) {
    std::fputs(ERASE, out_);
    std::fflush(out_);
    shown_ = false;
  }
}

void ProgressLine::report(void* context, int accepted, int rejected) {
  auto* self = static_cast<ProgressLine*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (now - self->start_ < self->first_after_ ||
      (self->shown_ && now - self->last_ < self->interval_))
    return;
  self->last_ = now;
  self->shown_ = true;
  if (self->pieces_)
    std::fprintf(self->out_, "%starnwick: %d of %d %s done", ERASE, accepted, self->replications_,
                 self->pieces_);
  else if (rejected < 0)
    std::fprintf(self->out_, "%starnwick: bootstrap: %d of %d replicates done", ERASE, accepted,
                 self->replications_);
  else
    std::fprintf(self->out_, "%starnwick: bootstrap: %d of %d replicates accepted, %d rejected",
                 ERASE, accepted, self->replications_, rejected);
  std::fflush(self->out_);
}

}  // namespace tarnwick
