/*
 * Splits text at each '\n' into views, and a line ending "\r\n" loses its '\r'. A final
 * unterminated line is kept as is, so "a\r\nb\r" gives "a" and "b\r", while empty text gives no
 * lines.
 */
#include "orvo_git/text.hpp"

namespace orvo::git {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      lines.push_back(line);
      break;
    }
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace orvo::git
