// The files that the program writes, each whole or not at all: the results
// document and the plot-data files.  A regular file, or a name not yet
// taken, is written under a temporary name in its own directory and renamed
// over the name when complete, so that a reader, a second run in the same
// directory or an interrupted run never sees a part of it.  Where the
// system offers an unnamed temporary file (O_TMPFILE), the file has no name
// until it is complete, and even a killed run leaves nothing behind.
#ifndef TARNWICK_OUTPUT_OUTPUT_FILE_H
#define TARNWICK_OUTPUT_OUTPUT_FILE_H

#include <optional>
#include <string>
#include <vector>

#include "messages/fatal.h"
#include "output/text_sink.h"

namespace tarnwick {

// What a symbolic link at the file's name means.
enum class AtLink {
  follow,   // the file it leads to is written: a name that the user gave
  replace,  // the link itself is replaced: a fixed name in the working directory
};

// A file to be written, settled before the run's work is done.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Settles where the file named path goes and checks that it can be
  // written there; the reason (such as "Is a directory") when it cannot.
  // With AtLink::follow an existing character device or FIFO (/dev/null,
  // /dev/stdout, a named pipe) is written to directly, appending, as is a
  // regular file named as a descriptor of this process (/dev/stdout
  // redirected to a file), and a descriptor not open for writing is
  // refused; with AtLink::replace a character device or FIFO is refused,
  // as is a directory or any other special file.
  static std::optional<std::string> prepare(const std::string& path, AtLink at_link,
                                            OutputFile* file);

  // Writes text as the whole file and puts it in place; the reason when
  // that fails, the file at the name being left as it was.
  std::optional<std::string> write(const std::string& text);

  // The same for the text that produce gives, piece by piece, each piece
  // written as it comes (produce may be called a second time, should the
  // unnamed file not take a name).
  std::optional<std::string> write_pieces(const TextProducer& produce);

 private:
  void close_all();

  std::string direct_;   // a device or FIFO written to directly, or empty
  int directory_ = -1;   // the directory of the file, open
  std::string name_;     // the file's name in that directory
  int unnamed_ = -1;     // an unnamed temporary file in that directory, or -1
};

// The destination of the results document: a file, or standard output
// ("-").  The file's directory and type are checked when it is opened,
// before the data are read, so that a target that cannot be written costs
// no run.
class DocumentTarget {
 public:
  // Prepares the destination; a fatal error when it cannot be written (no
  // name, a directory, a directory that does not exist or is not
  // writable, a special file other than a character device or FIFO).
  static std::optional<Fatal> open(const std::string& path, std::optional<DocumentTarget>* target);

  // Writes the document that produce gives, piece by piece, and puts it in
  // place; a fatal error if that fails.  On standard output, a failure is
  // a lost output rather than a fatal error: its message, with the reason,
  // is the error of a Fatal whose text is empty.
  std::optional<Fatal> commit(const TextProducer& produce);

  // The document as text appended to *text, which outlives the target: a
  // caller's memory (no file is touched).
  static DocumentTarget to_text(std::string* text);

  bool on_standard_output() const { return path_ == "-" && !text_; }

 private:
  std::string path_;  // "-" for standard output
  std::string* text_ = nullptr;  // the caller's text, where set
  OutputFile file_;
};

// The names of the plot-data files of data sets 1 and 2, in the working
// directory.
extern const char* const PLOT_FILE_NAMES[2];

// Checks, before anything is written, that no file the run writes would
// replace one that it reads or another that it writes: a fatal error when
// a plot-data file or the results document would be written over one of
// the data files, the document over a plot-data file, or the document over
// an existing file that reads as a data file (the document's name taken
// for a data file's, as in --json a.txt b.txt c.txt).
// With a table of plot_files conditions, its file is the one operand and
// the plot-data files are as many.
std::optional<Fatal> check_output_names(const std::vector<std::string>& operands,
                                        const std::optional<std::string>& document,
                                        int plot_files = 2);

}  // namespace tarnwick

#endif
