/*
 * Picks the terminal type before curses opens the screen: each candidate's description is loaded,
 * checked for cursor addressing, then released. Once a screen is open, it registers extra key
 * sequences with curses through define_key. It also gathers the terminal's reset capabilities,
 * without padding, into one string for the crash handler.
 */
#include "orvo_term/terminal_type.hpp"

#include <curses.h>
// Last: it defines a macro for every terminal capability ("lines", "tab", ...).
#include <term.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "orvo_term/keys.hpp"

namespace orvo::term {
namespace {

// tigetstr returns null for a capability the description lacks and (char*)-1 for a name that is
// not a string capability; both count as absent.
bool has_capability(const char* text) {
  return text != nullptr && text != reinterpret_cast<char*>(-1);
}

// Appends a terminal capability to `out` without its padding ("$<5>"), which only slow
// terminals need.
void append_capability(std::string& out, std::string_view text) {
  // A "$<" with no closing '>' is copied as text; otherwise the whole delay is skipped, so
  // "ab$<5>c" yields "abc".
  while (!text.empty()) {
    if (text.starts_with("$<")) {
      const std::size_t end = text.find('>');
      if (end != std::string_view::npos) {
        text.remove_prefix(end + 1);
        continue;
      }
    }
    out += text.front();
    text.remove_prefix(1);
  }
}

enum class TypeSupport : std::uint8_t { FullScreen, NoDescription, NoCursorAddressing };

// Looked up before curses opens the screen: newterm leaks memory on a type it does not know. A
// hardcopy type (status 1) has a description, one that cannot show a full screen.
TypeSupport look_up(const char* type, int fd) {
  int status = 0;
  // On failure only the status tells a hardcopy type from an unknown one; any status other than 1
  // counts as no description.
  if (setupterm(type, fd, &status) != OK) {
    return status == 1 ? TypeSupport::NoCursorAddressing : TypeSupport::NoDescription;
  }
  const bool addressable = has_capability(tigetstr("cup"));
  // Frees the description setupterm loaded, so a lookup leaves nothing loaded.
  del_curterm(cur_term);
  return addressable ? TypeSupport::FullScreen : TypeSupport::NoCursorAddressing;
}

core::Error cannot_place_the_cursor(const char* type) {
  return core::Error(std::string("terminal type \"") + type + "\" cannot place the cursor");
}

}  // namespace

core::Result<std::string> choose_terminal_type(const char* term, int fd, const char* fallback) {
  // An empty TERM is treated like an unset one.
  const bool named = term != nullptr && *term != '\0';
  if (named) {
    switch (look_up(term, fd)) {
      case TypeSupport::FullScreen:
        return std::string(term);
      case TypeSupport::NoCursorAddressing:
        return tl::unexpected(cannot_place_the_cursor(term));
      case TypeSupport::NoDescription:
        break;
    }
  }
  // Reached when TERM is unset, empty or undescribed: with TERM=foo undescribed and the fallback
  // described, the fallback's name is returned, while the final error still names foo.
  switch (look_up(fallback, fd)) {
    case TypeSupport::FullScreen:
      return std::string(fallback);
    case TypeSupport::NoCursorAddressing:
      return tl::unexpected(cannot_place_the_cursor(fallback));
    case TypeSupport::NoDescription:
      break;
  }
  return core::fail(named ? std::string("unknown terminal type \"") + term + "\""
                          : std::string("TERM is not set"));
}

void define_key_aliases() {
  static constexpr std::pair<const char*, int> kAliases[] = {
      {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},  {"\033OH", KEY_HOME},
      {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},   {"\033OF", KEY_END},
      {"\033[A", KEY_UP},    {"\033[B", KEY_DOWN},  {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
      {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},  {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
  };
  for (const auto& [sequence, code] : kAliases) {
    define_key(sequence, code);
  }
  for (const auto& sequences :
       {modified_key_sequences(), paste_mark_sequences(), mouse_report_sequences()}) {
    for (const KeySequence& sequence : sequences) {
      // define_key takes curses' int key codes and a NUL-terminated string, hence the cast and
      // c_str.
      define_key(sequence.bytes.c_str(), static_cast<int>(sequence.code));
    }
  }
}

std::string crash_restore_sequences() {
  std::string out;
  // Attributes off, cursor visible, keypad normal, then back to the normal screen; a capability
  // the description lacks is skipped.
  for (const char* capability : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* text = tigetstr(capability);
    if (has_capability(text)) {
      append_capability(out, text);
    }
  }
  return out;
}

}  // namespace orvo::term
