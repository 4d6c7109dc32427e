// Safe writing of the program's files.  The steps of a file written by
// rename: prepare() resolves the name to a directory (opened, so that the
// rename happens where the check was made) and a name in it, checks the
// type of any file there, and opens an unnamed temporary file in the
// directory (or, where the file system has none, creates and removes a
// named one, to learn that the directory takes new files).  write_pieces()
// writes the text to the unnamed file piece by piece as it is produced
// (asking the system to start writing it to the disk as it grows, so that
// the fsync before the rename has little left), links it under a short
// temporary name (so that a name of up to 255 characters leaves room for
// it) and renames that over the name; without an unnamed file it writes a
// named temporary file.
// A named temporary file is registered with the signal handlers for the
// moment that it exists, and removed when anything fails.
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

#include "input/data_set_reader.h"
#include "platform/file_system.h"
#include "platform/signals.h"
#include "messages/text.h"

namespace tarnwick {

const char* const PLOT_FILE_NAMES[2] = {"fitted_curve1.txt", "fitted_curve2.txt"};

namespace {
// Temporary names tried at most before giving up.
constexpr int MOST_ATTEMPTS = 100;

std::string reason_of(int error) { return std::strerror(error); }

// Bytes of a temporary file after which the system is asked to start
// writing them to the disk, so that the fsync before the rename finds
// little left to do.
constexpr off_t WRITEBACK_STEP = off_t{16} << 20;

// The pieces of a text written to a descriptor, the first failure's errno
// kept; for a temporary file, with its writeback started as it grows.
struct DescriptorSink {
  int descriptor;
  bool temporary;
  int error = 0;
  off_t written = 0, started = 0;

  bool take(std::string_view piece) {
    if (!write_all(descriptor, piece)) {
      error = errno ? errno : EIO;
      return false;
    }
    written += static_cast<off_t>(piece.size());
    if (temporary && written - started >= WRITEBACK_STEP) {
      sync_file_range(descriptor, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
    return true;
  }
};

// Writes what produce gives to descriptor; the errno of a failure, or 0.
int write_produced(int descriptor, bool temporary, const TextProducer& produce) {
  DescriptorSink sink{descriptor, temporary};
  const bool written = produce([&](std::string_view piece) { return sink.take(piece); });
  if (written) return 0;
  return sink.error ? sink.error : EIO;
}

// A fresh name for a temporary file: short, hidden, and unlikely to be
// taken by another run at the same moment.
std::string temporary_name() {
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(getpid()) << 32) ^
                    static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 24) ^
                    (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  return format_text(".tarnwick-%012llx",
                     static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFULL));
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close_all();
    direct_ = std::move(other.direct_);
    directory_ = other.directory_;
    name_ = std::move(other.name_);
    unnamed_ = other.unnamed_;
    other.direct_.clear();
    other.directory_ = -1;
    other.unnamed_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() { close_all(); }

void OutputFile::close_all() {
  if (unnamed_ >= 0) close(unnamed_);
  if (directory_ >= 0) close(directory_);
  unnamed_ = directory_ = -1;
}

std::optional<std::string> OutputFile::prepare(const std::string& path, AtLink at_link,
                                               OutputFile* file) {
  *file = OutputFile();
  if (path.empty()) return "no file name given";
  const bool follow = at_link == AtLink::follow;
  struct stat status;
  const bool exists = (follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) == 0;
  if (!exists && errno != ENOENT) return reason_of(errno);
  if (exists && S_ISDIR(status.st_mode)) return reason_of(EISDIR);
  const int named = exists && follow ? descriptor_named(path) : -1;
  if (exists && follow &&
      (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) ||
       (S_ISREG(status.st_mode) && named >= 0))) {
    // A descriptor of this process that is not open for writing (such as a
    // standard output that was closed, see keep_standard_descriptors_taken)
    // is no place for the document, whatever a new open of its file would
    // allow.
    if (named >= 0 && !open_for_writing(named)) return reason_of(EBADF);
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return reason_of(errno);
    file->direct_ = path;
    return std::nullopt;
  }
  if (exists && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
    return follow ? "a special file, neither a regular file nor a character device nor a FIFO"
                  : "not a regular file";

  Place place;
  if (const int error = locate(path, follow, &place)) return reason_of(error);
  file->directory_ = place.directory.release();
  file->name_ = place.name;
  struct stat present;
  if (fstatat(file->directory_, place.name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0 &&
      sticky_refuses(file->directory_, present))
    return reason_of(EPERM);

  file->unnamed_ = open_unnamed(file->directory_);
  if (file->unnamed_ >= 0) return std::nullopt;
  const int error = errno;
  if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL && error != ENOENT)
    return reason_of(error);
  // No unnamed files here: a named one, created and removed at once, shows
  // that the directory takes the file.
  for (int attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
    const std::string probe = temporary_name();
    const int descriptor =
        openat(file->directory_, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) return reason_of(errno);
    close(descriptor);
    unlinkat(file->directory_, probe.c_str(), 0);
    return std::nullopt;
  }
  return reason_of(EEXIST);
}

std::optional<std::string> OutputFile::write(const std::string& text) {
  return write_pieces([&](const TextSink& sink) { return sink(text); });
}

std::optional<std::string> OutputFile::write_pieces(const TextProducer& produce) {
  if (!direct_.empty()) {
    // Appending: a regular file behind /dev/stdout keeps what is before.
    const int descriptor = open(direct_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return reason_of(errno);
    struct stat status;
    if (fstat(descriptor, &status) != 0 ||
        !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) ||
          (S_ISREG(status.st_mode) && descriptor_named(direct_) >= 0))) {
      close(descriptor);
      return "no longer a character device or a FIFO";
    }
    int error;
    try {
      error = write_produced(descriptor, false, produce);
    } catch (...) {
      close(descriptor);
      throw;
    }
    if (close(descriptor) != 0 && error == 0) return reason_of(errno);
    return error == 0 ? std::nullopt : std::optional<std::string>(reason_of(error));
  }
  if (directory_ < 0) return reason_of(EBADF);

  // The unnamed file: written, then named and renamed into place.  Should
  // the producer fail by an exception, the file goes when it is closed.
  if (unnamed_ >= 0) {
    int error;
    try {
      error = write_produced(unnamed_, true, produce);
    } catch (...) {
      close_all();
      throw;
    }
    if (error == 0 && fsync(unnamed_) != 0) error = errno;
    if (error != 0) {
      close_all();
      return reason_of(error);
    }
    for (int attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
      const std::string temporary = temporary_name();
      const int registration = register_temporary(directory_, temporary.c_str());
      const int link_error = link_unnamed(unnamed_, directory_, temporary);
      if (link_error == 0) {
        const bool renamed =
            renameat(directory_, temporary.c_str(), directory_, name_.c_str()) == 0;
        const int rename_error = errno;
        if (!renamed) unlinkat(directory_, temporary.c_str(), 0);
        unregister_temporary(registration);
        close_all();
        return renamed ? std::nullopt : std::optional<std::string>(reason_of(rename_error));
      }
      unregister_temporary(registration);
      if (link_error != EEXIST) break;  // no way to name it: write a named file instead
    }
    close(unnamed_);
    unnamed_ = -1;
  }

  // A named temporary file, removed if anything fails.
  for (int attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
    const std::string temporary = temporary_name();
    const int registration = register_temporary(directory_, temporary.c_str());
    const int descriptor = openat(directory_, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      const int error = errno;
      unregister_temporary(registration);
      if (error == EEXIST) continue;
      close_all();
      return reason_of(error);
    }
    int error;
    try {
      error = write_produced(descriptor, true, produce);
    } catch (...) {
      close(descriptor);
      unlinkat(directory_, temporary.c_str(), 0);
      unregister_temporary(registration);
      close_all();
      throw;
    }
    bool ok = error == 0 && fsync(descriptor) == 0;
    if (!ok && error == 0) error = errno;
    ok = close(descriptor) == 0 && ok;
    if (!ok && error == 0) error = errno;
    ok = ok && renameat(directory_, temporary.c_str(), directory_, name_.c_str()) == 0;
    if (!ok) {
      if (error == 0) error = errno;
      unlinkat(directory_, temporary.c_str(), 0);
    }
    unregister_temporary(registration);
    close_all();
    return ok ? std::nullopt : std::optional<std::string>(reason_of(error ? error : EIO));
  }
  close_all();
  return reason_of(EEXIST);
}

std::optional<Fatal> DocumentTarget::open(const std::string& path,
                                          std::optional<DocumentTarget>* target) {
  DocumentTarget prepared;
  prepared.path_ = path;
  if (path != "-") {
    if (auto reason = OutputFile::prepare(path, AtLink::follow, &prepared.file_))
      return fatal_error(format_text("\nCannot create the results document \"%s\": %s!\n",
                                     path.c_str(), reason->c_str()));
  }
  target->emplace(std::move(prepared));
  return std::nullopt;
}

DocumentTarget DocumentTarget::to_text(std::string* text) {
  DocumentTarget target;
  target.text_ = text;
  return target;
}

std::optional<Fatal> DocumentTarget::commit(const TextProducer& produce) {
  if (text_) {
    produce([&](std::string_view piece) {
      text_->append(piece);
      return true;
    });
    return std::nullopt;
  }
  if (path_ == "-") {
    // Standard output: the reason of the first failure is kept, since the
    // writes after it (and the flush at the end) find nothing left to fail.
    int error = 0;
    const bool written = produce([&](std::string_view piece) {
      errno = 0;
      if (std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size()) return true;
      error = errno ? errno : EIO;
      return false;
    });
    errno = 0;
    if (written && std::fflush(stdout) != 0) error = errno ? errno : EIO;
    if (error == 0) return std::nullopt;
    return Fatal{"", format_text("tarnwick: could not write the results document to standard "
                                 "output: %s\n",
                                 reason_of(error).c_str())};
  }
  // What the report has before the document, where both go to one place
  // (--json /dev/stdout).
  std::fflush(stdout);
  if (auto reason = file_.write_pieces(produce))
    return fatal_error(format_text("\nCould not write the results document \"%s\": %s!\n",
                                   path_.c_str(), reason->c_str()));
  return std::nullopt;
}

namespace {
// A data file's places: as named, and with links followed.
struct DataPlaces {
  std::optional<PlaceKey> named, followed;
  bool matches(const PlaceKey& place) const {
    return (named && *named == place) || (followed && *followed == place);
  }
};

std::optional<PlaceKey> place_of(const std::string& path, bool follow) {
  Place place;
  PlaceKey key;
  if (path.empty() || locate(path, follow, &place) != 0 || !place.key(&key)) return std::nullopt;
  return key;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
}  // namespace

std::optional<Fatal> check_output_names(const std::vector<std::string>& operands,
                                        const std::optional<std::string>& document,
                                        int plot_files) {
  const std::size_t data_count = std::min<std::size_t>(operands.size(), 2);
  std::vector<DataPlaces> data(data_count);
  for (std::size_t k = 0; k < data_count; ++k)
    data[k] = {place_of(operands[k], false), place_of(operands[k], true)};
  // The plot-data files: fitted_curve1.txt, fitted_curve2.txt, and with a
  // table one for each further condition.
  std::vector<std::string> plot_names;
  for (int p = 0; p < std::max(plot_files, 2); ++p)
    plot_names.push_back(p < 2 ? std::string(PLOT_FILE_NAMES[p])
                               : format_text("fitted_curve%d.txt", p + 1));
  std::vector<std::optional<PlaceKey>> plots(plot_names.size());
  for (std::size_t p = 0; p < plot_names.size(); ++p) {
    plots[p] = place_of(plot_names[p], false);
    for (std::size_t k = 0; k < data_count; ++k)
      if (plots[p] && data[k].matches(*plots[p]))
        return fatal_error(format_text(
            "\nData file \"%s\" is the plot-data file %s, which the run writes: give the "
            "data another name or run in another directory!\n",
            operands[k].c_str(), plot_names[p].c_str()));
  }
  if (!document || *document == "-") return std::nullopt;
  const std::optional<PlaceKey> target = place_of(*document, true);
  if (!target) return std::nullopt;  // the document's own check names the fault
  for (std::size_t k = 0; k < data_count; ++k)
    if (data[k].matches(*target) || same_file(*document, operands[k]))
      return fatal_error(format_text(
          "\nThe results document \"%s\" would be written over data file \"%s\"!\n",
          document->c_str(), operands[k].c_str()));
  for (std::size_t p = 0; p < plots.size(); ++p)
    if (plots[p] && *plots[p] == *target)
      return fatal_error(format_text(
          "\nThe results document \"%s\" would be written over the plot-data file %s!\n",
          document->c_str(), plot_names[p].c_str()));
  // The file that the document's name leads to, through the same links.
  struct stat status;
  if (stat(document->c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    const auto scratch = std::make_unique<DataSet>();
    if (!read_data_set(document->c_str(), 1, scratch.get(), nullptr, nullptr))
      return fatal_error(format_text(
          "\nThe results document \"%s\" would be written over a file that reads as a data "
          "file: --json takes the next word as the document's name!\n",
          document->c_str()));
  }
  return std::nullopt;
}

}  // namespace tarnwick
