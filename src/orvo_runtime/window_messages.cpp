/*
 * Keeps the last non-empty line from each watched pipe and hands out the newest one. `take` first
 * takes the posted message, then for each pipe reads what it holds and feeds it to that pipe's
 * `LastLine`. It closes a pipe that ended or failed to read, and erases closed ones at the end, so
 * `watched` counts only live pipes. A line completed by any pipe replaces the posted message.
 */
#include "orvo_runtime/window_messages.hpp"

#include <algorithm>
#include <utility>

#include "orvo_sys/child_stderr.hpp"
#include "orvo_sys/text.hpp"

namespace orvo::runtime {

void LastLine::feed(std::string_view bytes) {
  for (std::size_t newline = bytes.find('\n'); newline != std::string_view::npos;
       newline = bytes.find('\n')) {
    // `partial_` never grows past `kMaxLineBytes`, so the subtraction cannot wrap: with 1000 bytes
    // kept and a line feed 50 bytes in, only 24 are added and the rest of the line is dropped.
    partial_.append(bytes.substr(0, std::min(newline, kMaxLineBytes - partial_.size())));
    complete_line();
    bytes.remove_prefix(newline + 1);
  }
  // Bytes after the last line feed wait in `partial_` for the next piece or for `finish`.
  partial_.append(bytes.substr(0, std::min(bytes.size(), kMaxLineBytes - partial_.size())));
}

void LastLine::finish() {
  complete_line();
}

std::optional<std::string> LastLine::take() {
  return std::exchange(last_, std::nullopt);
}

void LastLine::complete_line() {
  std::string line = sys::lossy_utf8(partial_);
  partial_.clear();
  // A status line has one row: a tab or a carriage return would join the words around it.
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\t' || c == '\r'; }, ' ');
  const std::string_view text = sys::trim_white_space(line);
  if (!text.empty()) {
    last_ = std::string(text);
  }
}

void WindowMessages::watch(sys::UniqueFd err) {
  sources_.push_back(Source{std::move(err), LastLine{}});
}

void WindowMessages::post(std::string message) {
  posted_ = std::move(message);
}

std::optional<std::string> WindowMessages::take() {
  std::optional<std::string> latest = std::exchange(posted_, std::nullopt);
  std::string bytes;
  for (Source& source : sources_) {
    bytes.clear();
    const auto end = sys::read_available(source.fd.get(), bytes, kReadLimit);
    source.lines.feed(bytes);
    // A failed read counts as the pipe's end: the unfinished line is completed and the descriptor
    // reset, which is what marks the source for the erase below.
    if (!end || *end == sys::PipeEnd::Ended) {
      source.lines.finish();
      source.fd.reset();
    }
    if (auto line = source.lines.take()) {
      latest = std::move(line);
    }
  }
  std::erase_if(sources_, [](const Source& source) { return source.fd.get() < 0; });
  return latest;
}

}  // namespace orvo::runtime
