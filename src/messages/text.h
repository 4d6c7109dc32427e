// Formatted text as a string, for messages that are composed before they
// are printed.
#ifndef TARNWICK_MESSAGES_TEXT_H
#define TARNWICK_MESSAGES_TEXT_H

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// Words as a message lists them: "a, b or c".
inline std::string word_list(std::span<const std::string_view> words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The text that std::printf(pattern, values...) would print.
template <class... Values>
std::string format_text(const char* pattern, Values... values) {
  const int size = std::snprintf(nullptr, 0, pattern, values...);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, values...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

}  // namespace tarnwick

#endif
