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

// A directory (its real path) and a name in it.
struct Place {
  std::string directory;
  std::string name;
  std::string path() const { return directory == "/" ? "/" + name : directory + "/" + name; }
  bool operator==(const Place&) const = default;
};

// The place of path with its directory's links resolved; with follow, a
// link at the name itself is followed too, even where it leads nowhere
// yet.  An errno value when there is no such place (EISDIR when the path
// names no file in a directory: "", "dir/", "..").
int locate(const std::string& path, bool follow, Place* place);

// Writes the whole text to descriptor, again after an interruption; false
// with errno set when a write fails.
bool write_all(int descriptor, std::string_view text);

// Gives the unnamed temporary file open as descriptor the name in the
// directory open as directory; 0, or the errno value of the failure
// (EEXIST when the name is taken).
int link_unnamed(int descriptor, int directory, const std::string& name);

// Whether the name stands for a descriptor of this process (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N): written through, whatever the descriptor
// holds, as the shell writes a redirection to it.
bool names_descriptor(const std::string& path);

// Whether a sticky directory, open as directory, keeps this process from
// replacing the file of the given status in it (a file of another owner).
bool sticky_refuses(int directory, const struct stat& file);

}  // namespace tarnwick

#endif
