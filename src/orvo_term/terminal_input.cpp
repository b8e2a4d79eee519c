#include "orvo_term/terminal_input.hpp"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "orvo_sys/portable.hpp"
#include "orvo_sys/text.hpp"
#include "orvo_term/terminal_signals.hpp"

namespace orvo::term {
namespace {

constexpr int kEscape = 0x1B;

// The longest decimal mouse report read: three numbers of several digits with their separators.
constexpr std::size_t kMaxDecimalReportLength = 32;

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

// Key sequences continue with printable ASCII only.
bool continues_sequence(int value) {
  return value >= 0x20 && value < 0x7F;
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

// After an escape character: when the next unit, read by `deadline`, is `[` or `O`, the two may
// begin a sequence curses handed back byte by byte because it arrived split; the code of the key
// it completes to, if any. Whatever was read and makes no key is given back.
core::Result<std::optional<int>> InputReader::complete_after_escape(Clock::time_point deadline) {
  const Clock::time_point escape = Clock::now();
  auto next = fetch(deadline);
  if (!next) {
    return tl::unexpected(std::move(next.error()));
  }
  if (!*next) {
    return std::nullopt;
  }
  const int value = (*next)->value;
  if (value == '[' || value == 'O') {
    return complete_sequence(static_cast<char>(value), escape + kSequenceWait);
  }
  ahead_.push_front(**next);
  return std::nullopt;
}

// Reads on after the escape character and `second` while the bytes so far begin a key curses
// knows (its key_defined gives -1), until `deadline`: the key's code once they make one; nullopt
// when they make none, with every unit read after the escape character given back in order.
core::Result<std::optional<int>> InputReader::complete_sequence(char second,
                                                                Clock::time_point deadline) {
  std::string bytes = {static_cast<char>(kEscape), second};
  std::vector<Unit> read = {Unit{second}};
  for (;;) {
    const int code = key_defined(bytes.c_str());
    if (code > 0) {
      return code;
    }
    if (code == 0) {
      break;
    }
    auto unit = fetch(deadline);
    if (!unit) {
      return tl::unexpected(std::move(unit.error()));
    }
    if (!*unit) {
      break;
    }
    read.push_back(**unit);
    if (!continues_sequence((*unit)->value)) {
      break;
    }
    bytes += static_cast<char>((*unit)->value);
  }
  ahead_.insert(ahead_.begin(), read.begin(), read.end());
  return std::nullopt;
}

core::Result<std::optional<TerminalInput>> InputReader::read(int timeout_ms) {
  // An escape character read ahead was given back as it came: it begins no sequence any more.
  const bool from_curses = ahead_.empty();
  auto unit = fetch(Clock::now() + std::chrono::milliseconds(timeout_ms));
  if (!unit) {
    return tl::unexpected(std::move(unit.error()));
  }
  if (!*unit) {
    return std::nullopt;
  }
  int value = (*unit)->value;
  if (from_curses && value == kEscape) {
    // Only what has already arrived: a lone Esc acts at once.
    auto completed = complete_after_escape(Clock::now());
    if (!completed) {
      return tl::unexpected(std::move(completed.error()));
    }
    value = completed->value_or(value);
  }
  if (Unit{value}.is_byte()) {
    return read_character(static_cast<unsigned char>(value));
  }
  const TerminalInput key = key_code_input(value);
  if (const std::optional<MouseReport> form = mouse_report(key)) {
    if (auto skipped = skip_mouse_report(*form); !skipped) {
      return tl::unexpected(std::move(skipped.error()));
    }
  }
  return key;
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

// Reads the rest of a mouse report whose beginning was read, so that none of it acts as keys.
core::Result<void> InputReader::skip_mouse_report(MouseReport form) {
  const Clock::time_point deadline = Clock::now() + kSequenceWait;
  // Button, column and row, a byte each; past column or row 95 they are no ASCII.
  const std::size_t length = form == MouseReport::Legacy ? 3 : kMaxDecimalReportLength;
  for (std::size_t i = 0; i < length; ++i) {
    auto unit = fetch(deadline);
    if (!unit) {
      return tl::unexpected(std::move(unit.error()));
    }
    if (!*unit) {
      break;
    }
    if (form == MouseReport::Legacy) {
      continue;
    }
    const int value = (*unit)->value;
    if (value == 'M' || value == 'm') {
      break;
    }
    if (value != ';' && (value < '0' || value > '9')) {
      ahead_.push_front(**unit);
      break;
    }
  }
  return {};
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
    int value = (*unit)->value;
    if (value == kEscape) {
      // No Esc has to act at once within a paste: wait for the rest of a sequence split right
      // after its escape character too.
      auto completed = complete_after_escape(Clock::now() + kSequenceWait);
      if (!completed) {
        return tl::unexpected(std::move(completed.error()));
      }
      value = completed->value_or(value);
    }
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

}  // namespace orvo::term
