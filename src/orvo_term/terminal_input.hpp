#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "orvo_core/error.hpp"
#include "orvo_term/keys.hpp"

// The terminal session's reading of input through curses, and what curses leaves undone there.

namespace orvo::term {

// How long curses waits for the next byte of a key sequence before it hands back the bytes one
// by one: short, so that a lone Esc acts at once.
inline constexpr std::chrono::milliseconds kEscapeDelay{25};

// A paste whose end mark never comes ends after this long without input, so that a lost mark
// cannot keep the keys from the interface.
inline constexpr std::chrono::milliseconds kPasteQuiet{1000};

// The most bytes of text one paste keeps; the rest is read and dropped.
inline constexpr std::size_t kMaxPasteBytes = 64 * 1024;

// How long after its escape character the rest of a key sequence, a paste mark or a mouse report
// may still arrive, in reads of its own.
inline constexpr std::chrono::milliseconds kSequenceWait{1000};

// Reads the terminal's input one unit at a time through curses (byte by byte, so that no byte is
// lost). Curses waits only `kEscapeDelay` between the bytes of a key sequence; when it hands back
// an escape character followed by `[` or `O`, the sequence may have arrived split, so the reader
// keeps reading until `kSequenceWait` after the escape character as long as the bytes so far begin
// a key curses knows, and gives them back as they came when they make none. Mouse reports are read
// whole. Needs an open curses screen whose input is `input_fd`; used from one thread.
class InputReader {
 public:
  explicit InputReader(int input_fd) : input_fd_(input_fd) {}

  // Waits up to `timeout_ms` for the next input: a character, or a key code with curses' name for
  // it. A mouse report is read to its end and comes as the key code of its beginning. Nullopt
  // when the time ran out and for bytes that are not UTF-8. Fails when the terminal's input is
  // gone (hung up).
  [[nodiscard]] core::Result<std::optional<TerminalInput>> read(int timeout_ms);

  // Makes `input`, a key code, the next input `read` returns.
  void put_back(const TerminalInput& input);

  // Reads the text of a paste whose start mark was read, up to its end mark, or until
  // `kPasteQuiet` passes without input: every byte belongs to it, read as UTF-8 with each invalid
  // sequence as U+FFFD, except the bytes of key sequences curses knows, which carry no text. Keeps
  // at most `kMaxPasteBytes` bytes of text and reads the rest. Fails as `read`.
  [[nodiscard]] core::Result<std::string> read_paste();

  // Forgets the input read ahead.
  void discard() { ahead_.clear(); }

 private:
  using Clock = std::chrono::steady_clock;

  // One unit of input as curses returns it: a byte (0 to 255) or the code of a key it knows.
  struct Unit {
    int value = 0;
    [[nodiscard]] bool is_byte() const { return value <= 0xFF; }
  };

  [[nodiscard]] core::Result<std::optional<Unit>> fetch(Clock::time_point deadline);
  [[nodiscard]] core::Result<std::optional<int>> complete_after_escape(Clock::time_point deadline);
  [[nodiscard]] core::Result<std::optional<int>> complete_sequence(char second,
                                                                   Clock::time_point deadline);
  [[nodiscard]] core::Result<std::optional<TerminalInput>> read_character(unsigned char lead);
  [[nodiscard]] core::Result<void> skip_mouse_report(MouseReport form);

  int input_fd_;
  // Units read ahead, which `fetch` returns before reading more.
  std::deque<Unit> ahead_;
};

}  // namespace orvo::term
