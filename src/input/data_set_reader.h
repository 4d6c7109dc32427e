// Reading, checking and echoing of one data-set file.
#ifndef TARNWICK_INPUT_DATA_SET_READER_H
#define TARNWICK_INPUT_DATA_SET_READER_H

#include <cstdio>
#include <optional>

#include "messages/fatal.h"
#include "records/data_set.h"
#include "records/limits.h"

namespace tarnwick {

// Reads data set set_number (1 or 2) from the named file into *set,
// echoing the header values and each level to echo (when not null) as it
// reads them.  *criterion_read (when given) receives the criterion as read,
// before a value outside (0, 1) is replaced by 0.5, and *words_unread (when
// given) the number of words left in the file after the levels its header
// counts.  A header of more than most_levels levels is refused in the
// classic words (the classic method's storage holds NLEVEL; the other
// methods take any number).  Returns the fatal error that ends the run, if
// any.
std::optional<Fatal> read_data_set(const char* file_name, int set_number, DataSet* set,
                                   std::FILE* echo, float* criterion_read = nullptr,
                                   int* words_unread = nullptr, int most_levels = NLEVEL);

// The same from an open stream; file_name is used in the messages only.
std::optional<Fatal> read_data_stream(std::FILE* in, const char* file_name, int set_number,
                                      DataSet* set, std::FILE* echo,
                                      float* criterion_read = nullptr,
                                      int* words_unread = nullptr, int most_levels = NLEVEL);

}  // namespace tarnwick

#endif
