#include "orvo_ui/terminal_input.hpp"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "orvo_sys/portable.hpp"
#include "orvo_sys/text.hpp"
#include "orvo_ui/terminal_signals.hpp"

namespace orvo::ui {
namespace {

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

TerminalInput key_code_input(int code) {
  const char* name = keyname(code);
  return TerminalInput{TerminalInput::Kind::KeyCode, static_cast<std::uint32_t>(code),
                       name != nullptr ? std::string_view(name) : std::string_view()};
}

bool is_continuation_byte(int value) {
  return value >= 0x80 && value <= 0xBF;
}

// How many bytes the UTF-8 sequence that `lead` begins has; 1 for a byte that begins none.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  return lead >= 0xC0 ? 2 : 1;
}

// `text`, which is UTF-8, cut to at most `limit` bytes without splitting a character.
std::string cut_to_whole_characters(std::string text, std::size_t limit) {
  if (text.size() > limit) {
    text.resize(sys::last_char_start(std::string_view(text).substr(0, limit + 1)));
  }
  return text;
}

}  // namespace

core::Result<std::optional<InputReader::Unit>> InputReader::fetch(Clock::time_point deadline) {
  if (!ahead_.empty()) {
    const Unit unit = ahead_.front();
    ahead_.pop_front();
    return unit;
  }
  wtimeout(stdscr, milliseconds_until(deadline));
  const int value = wgetch(stdscr);
  if (value == ERR) {
    // A terminal that hung up reads as ERR at once, forever; tell it apart from a time-out.
    if (sys::terminal_hung_up(input_fd_)) {
      return core::fail("terminal: input closed");
    }
    return std::nullopt;
  }
  return Unit{value};
}

core::Result<std::optional<TerminalInput>> InputReader::read(int timeout_ms) {
  auto unit = fetch(Clock::now() + std::chrono::milliseconds(timeout_ms));
  if (!unit) {
    return tl::unexpected(std::move(unit.error()));
  }
  if (!*unit) {
    return std::nullopt;
  }
  const int value = (*unit)->value;
  if (Unit{value}.is_byte()) {
    return read_character(static_cast<unsigned char>(value));
  }
  return key_code_input(value);
}

// The character whose UTF-8 sequence `lead` begins, its other bytes read as they come; nullopt
// when the bytes are no character.
core::Result<std::optional<TerminalInput>> InputReader::read_character(unsigned char lead) {
  std::string bytes(1, static_cast<char>(lead));
  while (bytes.size() < utf8_length(lead)) {
    auto unit = fetch(Clock::now() + kEscapeDelay);
    if (!unit) {
      return tl::unexpected(std::move(unit.error()));
    }
    if (!*unit) {
      break;
    }
    if (!is_continuation_byte((*unit)->value)) {
      ahead_.push_front(**unit);
      break;
    }
    bytes += static_cast<char>((*unit)->value);
  }
  const sys::Utf8Char character = sys::decode_utf8(bytes);
  if (!character.valid || character.length != bytes.size()) {
    return std::nullopt;
  }
  return TerminalInput{
      TerminalInput::Kind::Character, static_cast<std::uint32_t>(character.code), {}};
}

void InputReader::put_back(const TerminalInput& input) {
  ahead_.push_front(Unit{static_cast<int>(input.value)});
}

core::Result<std::string> InputReader::read_paste() {
  std::string bytes;
  while (!termination_requested()) {
    auto unit = fetch(Clock::now() + kPasteQuiet);
    if (!unit) {
      return tl::unexpected(std::move(unit.error()));
    }
    if (!*unit) {
      break;
    }
    const int value = (*unit)->value;
    if (!Unit{value}.is_byte()) {
      if (paste_mark(key_code_input(value)) == PasteMark::End) {
        break;
      }
      continue;
    }
    // A few bytes past the limit, so that the last character within it is whole.
    if (bytes.size() < kMaxPasteBytes + 3) {
      bytes += static_cast<char>(value);
    }
  }
  return cut_to_whole_characters(sys::lossy_utf8(bytes), kMaxPasteBytes);
}

}  // namespace orvo::ui
