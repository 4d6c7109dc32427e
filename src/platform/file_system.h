// The operating system's file calls that the writing of the program's files
// is built on: where a path leads, a whole buffer written, an unnamed
// temporary file given a name, and the checks of a sticky directory and of
// a name that stands for one of the process's descriptors.
#ifndef TARNWICK_PLATFORM_FILE_SYSTEM_H
#define TARNWICK_PLATFORM_FILE_SYSTEM_H

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace tarnwick {

// A descriptor that this object owns and closes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  // Gives up the descriptor, unclosed, to the caller.
  int release();

 private:
  int descriptor_ = -1;
};

// Which name in which directory: the directory's device and inode and the
// name, so that two paths to one place compare equal without a path of
// the directory being formed (which could exceed PATH_MAX).
struct PlaceKey {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  bool operator==(const PlaceKey&) const = default;
};

// A directory, open, and a name in it.
struct Place {
  Descriptor directory;
  std::string name;
  // The place's key; false when the directory cannot be examined.
  bool key(PlaceKey* key) const;
};

// The place of path: its directory opened, the links on the way resolved
// by the system, relative paths from the working directory, however long
// its own path; with follow, a link at the name itself is followed too,
// even where it leads nowhere yet.  An errno value when there is no such
// place (EISDIR when the path names no file in a directory: "", "dir/",
// "..").
int locate(const std::string& path, bool follow, Place* place);

// Writes the whole text to descriptor, again after an interruption; false
// with errno set when a write fails.
bool write_all(int descriptor, std::string_view text);

// Opens an unnamed temporary file (O_TMPFILE) for writing in the directory
// open as directory: its descriptor, or -1 with errno set, which is
// EOPNOTSUPP (or EISDIR, EINVAL or ENOENT, from older systems) where the
// file system has none.
int open_unnamed(int directory);

// For the tests of the named temporary files that stand in for unnamed
// ones: with false, open_unnamed fails as on a file system without them.
void set_unnamed_files_available(bool available);

// Gives the unnamed temporary file open as descriptor the name in the
// directory open as directory; 0, or the errno value of the failure
// (EEXIST when the name is taken).
int link_unnamed(int descriptor, int directory, const std::string& name);

// The descriptor of this process that path stands for, as /dev/stdout,
// /dev/fd/N and /proc/self/fd/N do: the path with the links on its way
// followed, to a name N in the directory /proc/self/fd (a path that only
// begins so, such as /dev/fd/../../../home/out.json, leads elsewhere).
// -1 when the path stands for none.
int descriptor_named(const std::string& path);

// Whether descriptor is open for writing.
bool open_for_writing(int descriptor);

// Opens descriptors 0, 1 and 2 where they are closed, for reading only
// (/dev/null), so that no file the program opens takes their numbers (a
// closed standard output would otherwise become the first file opened)
// and a write to one still fails as to a closed descriptor (EBADF).
void keep_standard_descriptors_taken();

// Whether a sticky directory, open as directory, keeps this process from
// replacing the file of the given status in it (a file of another owner).
bool sticky_refuses(int directory, const struct stat& file);

}  // namespace tarnwick

#endif
