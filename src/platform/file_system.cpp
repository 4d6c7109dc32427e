// The file calls of the system, as POSIX and Linux give them.
#include "platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

int locate(const std::string& path, bool follow, Place* place) {
  std::string p = path;
  if (follow) {
    char resolved[PATH_MAX];
    struct stat status;
    if (stat(p.c_str(), &status) == 0 && realpath(p.c_str(), resolved)) {
      p = resolved;
    } else {
      int links = 0;
      struct stat link;
      while (lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (++links > MOST_LINKS) return ELOOP;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = readlink(p.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        target.resize(static_cast<std::size_t>(length));
        std::string directory, name;
        split(p, &directory, &name);
        p = target[0] == '/' ? target : directory + "/" + target;
      }
    }
  }
  std::string directory;
  if (!split(p, &directory, &place->name)) return EISDIR;
  char resolved[PATH_MAX];
  if (!realpath(directory.c_str(), resolved)) return errno;
  place->directory = resolved;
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
