// The file calls of the system, as POSIX and Linux give them.
#include "platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

namespace tarnwick {

namespace {
// Links followed at most, as the system follows them.
constexpr int MOST_LINKS = 40;

// Splits path at its last slash; false when nothing names a file after it.
bool split(const std::string& path, std::string* directory, std::string* name) {
  const std::size_t slash = path.rfind('/');
  *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name->empty() && *name != "." && *name != "..";
}
}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (descriptor_ >= 0) close(descriptor_);
}

int Descriptor::release() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

bool Place::key(PlaceKey* key) const {
  struct stat status;
  if (!directory.valid() || fstat(directory.get(), &status) != 0) return false;
  *key = PlaceKey{status.st_dev, status.st_ino, name};
  return true;
}

namespace {
// Opens the directory of path, from the directory open as from, to be
// looked in (O_PATH: which needs no permission to read it), with the name
// in it; an errno value when it cannot.
int open_directory_of(int from, const std::string& path, Descriptor* at, std::string* name) {
  std::string directory;
  if (!split(path, &directory, name)) return EISDIR;
  Descriptor opened(openat(from, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) return errno;
  *at = std::move(opened);
  return 0;
}

// Where the name in the directory at is a symbolic link, moves at and name
// to the place it leads to; whether it did, or an errno value in *error.
bool follow_link(Descriptor* at, std::string* name, int* error) {
  *error = 0;
  struct stat status;
  if (fstatat(at->get(), name->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(status.st_mode))
    return false;
  std::string target(static_cast<std::size_t>(PATH_MAX) + 1, '\0');
  const ssize_t length = readlinkat(at->get(), name->c_str(), target.data(), target.size());
  if (length < 0) {
    *error = errno;
    return false;
  }
  if (static_cast<std::size_t>(length) == target.size()) {
    *error = ENAMETOOLONG;
    return false;
  }
  target.resize(static_cast<std::size_t>(length));
  // A relative link leads on from the directory that holds it.
  *error = open_directory_of(target[0] == '/' ? AT_FDCWD : at->get(), target, at, name);
  return *error == 0;
}

bool same_directory(const Descriptor& a, const Descriptor& b) {
  struct stat first, second;
  return fstat(a.get(), &first) == 0 && fstat(b.get(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
}  // namespace

int locate(const std::string& path, bool follow, Place* place) {
  Descriptor at;
  std::string name;
  if (const int error = open_directory_of(AT_FDCWD, path, &at, &name)) return error;
  for (int links = 0, error = 0; follow;) {
    if (!follow_link(&at, &name, &error)) {
      if (error) return error;
      break;
    }
    if (++links > MOST_LINKS) return ELOOP;
  }
  place->directory = Descriptor(openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place->directory.valid()) return errno;
  place->name = name;
  return 0;
}

int descriptor_named(const std::string& path) {
  const Descriptor descriptors(open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
  Descriptor at;
  std::string name;
  if (!descriptors.valid() || open_directory_of(AT_FDCWD, path, &at, &name) != 0) return -1;
  for (int links = 0, error = 0; links <= MOST_LINKS; ++links) {
    // The name of a descriptor is its number in decimal digits.
    if (same_directory(at, descriptors) && name.size() < 10 &&
        name.find_first_not_of("0123456789") == std::string::npos)
      return std::stoi(name);
    if (!follow_link(&at, &name, &error)) return -1;
  }
  return -1;
}

bool open_for_writing(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_PATH)) return false;
  return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

void keep_standard_descriptors_taken() {
  for (int standard = 0; standard <= 2; ++standard) {
    if (fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number, which is this one since those below are taken.
    int descriptor = open("/dev/null", O_RDONLY);
    // Without /dev/null (a bare chroot), a directory: as little writable.
    if (descriptor < 0) descriptor = open("/", O_RDONLY | O_DIRECTORY);
    if (descriptor > standard) {
      dup2(descriptor, standard);
      close(descriptor);
    }
  }
}

bool write_all(int descriptor, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

namespace {
std::atomic<bool> unnamed_files_available{true};
}  // namespace

int open_unnamed(int directory) {
  if (!unnamed_files_available.load(std::memory_order_relaxed)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

void set_unnamed_files_available(bool available) {
  unnamed_files_available.store(available, std::memory_order_relaxed);
}

int link_unnamed(int descriptor, int directory, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return error;
  if (linkat(descriptor, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return error;
}

bool sticky_refuses(int directory, const struct stat& file) {
  struct stat status;
  if (fstat(directory, &status) != 0 || !(status.st_mode & S_ISVTX)) return false;
  const uid_t self = geteuid();
  return self != 0 && file.st_uid != self && status.st_uid != self;
}

}  // namespace tarnwick
