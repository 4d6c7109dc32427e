// The two forms of a fatal message.
#include "messages/fatal.h"

namespace tarnwick {

Fatal fatal_error(std::string text, const std::string& unnamed_file) {
  std::string error = "tarnwick: ";
  if (!unnamed_file.empty()) error += unnamed_file + ": ";
  error += text.substr(text.find_first_not_of('\n') == std::string::npos
                           ? text.size()
                           : text.find_first_not_of('\n'));
  return Fatal{std::move(text), std::move(error)};
}

}  // namespace tarnwick
