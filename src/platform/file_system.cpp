// The file calls of the system, as POSIX and Linux give them.
#include "platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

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

int locate(const std::string& path, bool follow, Place* place) {
  std::string directory, name;
  if (!split(path, &directory, &name)) return EISDIR;
  // The directories passed on the way to the last are opened only to be
  // looked in (O_PATH), which needs no permission to read them.
  Descriptor at(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.valid()) return errno;
  for (int links = 0; follow; ++links) {
    struct stat status;
    if (fstatat(at.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode))
      break;
    if (links == MOST_LINKS) return ELOOP;
    std::string target(static_cast<std::size_t>(PATH_MAX) + 1, '\0');
    const ssize_t length = readlinkat(at.get(), name.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(length));
    if (!split(target, &directory, &name)) return EISDIR;
    // A relative link leads on from the directory that holds it.
    Descriptor next(openat(target[0] == '/' ? AT_FDCWD : at.get(), directory.c_str(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) return errno;
    at = std::move(next);
  }
  place->directory = Descriptor(openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place->directory.valid()) return errno;
  place->name = name;
  return 0;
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

int link_unnamed(int descriptor, int directory, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return error;
  if (linkat(descriptor, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return error;
}

bool names_descriptor(const std::string& path) {
  for (const char* prefix : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
    if (path.rfind(prefix, 0) == 0) return true;
  return false;
}

bool sticky_refuses(int directory, const struct stat& file) {
  struct stat status;
  if (fstat(directory, &status) != 0 || !(status.st_mode & S_ISVTX)) return false;
  const uid_t self = geteuid();
  return self != 0 && file.st_uid != self && status.st_uid != self;
}

}  // namespace tarnwick
