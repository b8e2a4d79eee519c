/*
 * Exercises the terminal session end to end over a Pty: opening and its failures, what each draw
 * writes, how typed bytes decode into keys and pastes, which mouse reports are swallowed, and how
 * suspend, resume, restore and signals change the terminal and the process. Most tests use
 * TerminalTest, whose SetUp opens a session on a 40 by 10 pseudo-terminal with TERM set to
 * xterm-256color and NO_COLOR unset. Others build their own Pty so they can set TERM or signal
 * dispositions before opening. Output is checked through take_output, which returns exactly what
 * the session wrote since the last take.
 */
#include "orvo_term/terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvo_term/terminal_fixture.hpp"
#include "support/temp_dir.hpp"

namespace orvo::term {

namespace {

using namespace std::chrono_literals;
using Kind = KeyCode::Kind;
using Mod = KeyModifiers;

std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  // The search resumes one byte past each hit, so overlapping matches count: "aa" in "aaaa" gives
  // 3.
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

TEST(TerminalOpen, FailsWithAMessageInsteadOfExiting) {
  test::TempDir dir;
  Pty pty(20, 5);
  // /dev/null opens fine but is not a terminal, so the terminal ioctls on it fail with ENOTTY, the
  // error 25 in the expected message.
  const int not_a_terminal = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  struct Case {
    const char* what;
    std::optional<std::string> term;
    TerminalConfig config;
    std::string message;
  } const cases[] = {
      {"no terminal", "xterm-256color", TerminalConfig{not_a_terminal, not_a_terminal},
       "Inappropriate ioctl for device (os error 25)"},
      {"no cursor addressing", "dumb", pty.config(),
       "terminal type \"dumb\" cannot place the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ScopedEnv puts TERM back at the end of each iteration; a nullopt value unsets it.
    test::ScopedEnv term("TERM", c.term);
    const auto opened = TerminalSession::open(c.config);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), c.message);
  }
  ::close(not_a_terminal);
  // The second case opened on this pty, so an empty take shows that a refused open wrote no setup
  // sequences.
  EXPECT_EQ(pty.take_output(), "") << "a failed open leaves the terminal alone";
}

TEST(TerminalOpen, TakesXterm256colorWhereTermNamesNoTypeDescribedHere) {
  // An unset, an empty and an unknown TERM all fall back to the xterm-256color description.
  const std::optional<std::string> terms[] = {std::nullopt, "", "orvo-no-such-terminal"};
  for (const std::optional<std::string>& term : terms) {
    SCOPED_TRACE(term.value_or("unset"));
    test::ScopedEnv env("TERM", term);
    Pty pty(20, 5);
    auto session = TerminalSession::open(pty.config());
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_NE(pty.take_output().find("\033[?1049h"), std::string::npos)
        << "xterm's alternate screen";
    // The fallback is internal: the environment handed to children keeps the value, or the
    // absence, it had before.
    const char* after = std::getenv("TERM");
    EXPECT_EQ(after != nullptr ? std::optional<std::string>(after) : std::nullopt, term)
        << "children get TERM as it was";
  }
}

TEST_F(TerminalTest, OnlyOneSessionIsOpenAtATime) {
  Pty other(20, 5);
  const auto second = TerminalSession::open(other.config());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "a terminal session is already open");

  // Restoring releases the single-session slot, so the second open below succeeds.
  ASSERT_TRUE(session_->restore());
  auto reopened = TerminalSession::open(other.config());
  EXPECT_TRUE(reopened) << "a restored session no longer blocks a new one";
}

TEST_F(TerminalTest, OpeningSwitchesToTheAlternateScreenWithAHiddenCursor) {
  EXPECT_NE(opening_.find("\033[?1049h"), std::string::npos) << testing::PrintToString(opening_);
  EXPECT_NE(opening_.find("\033[?25l"), std::string::npos) << testing::PrintToString(opening_);
}

TEST_F(TerminalTest, ReportsTheTerminalSize) {
  EXPECT_EQ(session_->size(), (Rect{0, 0, 40, 10}));
}

TEST_F(TerminalTest, WritesOnlyCellsThatChanged) {
  const Rect area = session_->size();
  const Buffer first = text_frame(area, "hello world");
  ASSERT_TRUE(session_->draw(first));
  EXPECT_NE(pty_.take_output().find("hello world"), std::string::npos);

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(session_->draw(first));
  }
  // Each of the three draws compares with the last frame drawn, which is identical, so no byte is
  // written.
  EXPECT_EQ(pty_.take_output(), "") << "an unchanged frame writes nothing";

  ASSERT_TRUE(session_->draw(text_frame(area, "hello World")));
  const std::string change = pty_.take_output();
  EXPECT_NE(change.find('W'), std::string::npos);
  // Only the changed cell is rewritten, so the unchanged "hello" must not appear again.
  EXPECT_EQ(change.find("hello"), std::string::npos) << change;
  EXPECT_LT(change.size(), 20u) << "one cell, not the frame";
}

TEST_F(TerminalTest, DrawsColoursAndAttributesOfTheCells) {
  Style style;
  style.fg = kCyan;
  style.bg = Color::rgb(40, 44, 52);
  style.add = Modifier::Bold;
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "Orvo", style)));
  const std::string out = pty_.take_output();
  EXPECT_NE(out.find("Orvo"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("\033[0;1m"), std::string::npos) << "bold";
  EXPECT_NE(out.find("\033[36m"), std::string::npos) << "cyan is colour 6";
  // The background rgb(40, 44, 52) comes out as index 236 of the 256-colour palette, the nearest
  // entry according to this expectation.
  EXPECT_NE(out.find("\033[48;5;236m"), std::string::npos) << "nearest of the 256 colours";
}

TEST(TerminalColors, NoColorLeavesOutColoursAndAttributes) {
  test::ScopedEnv term("TERM", "xterm-256color");
  test::ScopedEnv no_color("NO_COLOR", "1");
  Pty pty(40, 10);
  auto session = TerminalSession::open(pty.config());
  ASSERT_TRUE(session) << session.error().message();
  // Discards the opening sequences so the take below holds only the draw.
  pty.take_output();
  Style style;
  style.fg = kCyan;
  style.bg = Color::rgb(40, 44, 52);
  style.add = Modifier::Bold;
  ASSERT_TRUE(session->draw(text_frame(session->size(), "Orvo", style)));
  const std::string out = pty.take_output();
  EXPECT_NE(out.find("Orvo"), std::string::npos);
  EXPECT_EQ(out.find(";1m"), std::string::npos) << "no bold";
  // With NO_COLOR set, no SGR sequence may begin with a foreground or background code at all.
  EXPECT_EQ(out.find("\033[3"), std::string::npos) << "no foreground colour";
  EXPECT_EQ(out.find("\033[4"), std::string::npos) << "no background colour";
}

TEST_F(TerminalTest, WideAndMultiByteSymbolsTakeTheirColumns) {
  Buffer frame(session_->size());
  frame.set_string(0, 0, "▼ ∅ ›", {});
  // The wide character fills columns 10 and 11, so the symbol put in column 11 is never output.
  frame.at(10, 0).symbol = "界";
  frame.at(11, 0).symbol = "?";  // covered by the wide character, never written
  frame.at(12, 0).symbol = "x";
  // Column 39 is the last of 40, with no room for a second column, so this copy is dropped and
  // only one 界 is counted.
  frame.at(39, 0).symbol = "界";  // no room for two columns at the right edge
  // A control byte would move the terminal's cursor; it is replaced rather than sent.
  frame.at(20, 0).symbol = "\x01";
  ASSERT_TRUE(session_->draw(frame));
  const std::string out = pty_.take_output();
  EXPECT_NE(out.find("▼ ∅ ›"), std::string::npos) << out;
  EXPECT_NE(out.find("界x"), std::string::npos) << out;
  EXPECT_EQ(count(out, "界"), 1u) << out;
  EXPECT_EQ(out.find('?'), std::string::npos) << out;
  EXPECT_NE(out.find("\uFFFD"), std::string::npos) << "a control character is shown as U+FFFD";
}

TEST_F(TerminalTest, DecodesTypedBytesIntoKeys) {
  struct Case {
    const char* bytes;
    KeyEvent expected;
  } const cases[] = {
      {"j", {KeyCode::character(U'j')}},
      {"J", {KeyCode::character(U'J'), Mod::Shift}},
      {"\xc3\xa4", {KeyCode::character(U'ä')}},
      {"\x10", {KeyCode::character(U'p'), Mod::Control}},
      {"\x03", {KeyCode::character(U'c'), Mod::Control}},
      {"\r", {Kind::Enter}},
      {"\t", {Kind::Tab}},
      {"\x7f", {Kind::Backspace}},
      {"\033", {Kind::Esc}},
      {"\033a", {KeyCode::character(U'a'), Mod::Alt}},
      {"\033A", {KeyCode::character(U'A'), Mod::Shift | Mod::Alt}},
      {"\033\r", {Kind::Enter, Mod::Alt}},
      {"\033[Z", {Kind::BackTab, Mod::Shift}},
      {"\033[A", {Kind::Up}},
      {"\033OB", {Kind::Down}},
      {"\033[C", {Kind::Right}},
      {"\033OD", {Kind::Left}},
      {"\033[H", {Kind::Home}},
      {"\033[1~", {Kind::Home}},
      {"\033OF", {Kind::End}},
      {"\033[4~", {Kind::End}},
      {"\033[5~", {Kind::PageUp}},
      {"\033[6~", {Kind::PageDown}},
      {"\033[3~", {Kind::Delete}},
      {"\033[2~", {Kind::Insert}},
      {"\033OP", {KeyCode::function(1)}},
      {"\033[15~", {KeyCode::function(5)}},
      {"\033[20~", {KeyCode::function(9)}},
      {"\033[1;5D", {Kind::Left, Mod::Control}},
      {"\033[1;2A", {Kind::Up, Mod::Shift}},
      {"\033[1;3B", {Kind::Down, Mod::Alt}},
      {"\033[3;5~", {Kind::Delete, Mod::Control}},
      {"\033[15;2~", {KeyCode::function(5), Mod::Shift}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    pty_.type(c.bytes);
    const auto event = next_event();
    ASSERT_TRUE(event.has_value());
    ASSERT_TRUE(std::holds_alternative<KeyEvent>(*event));
    EXPECT_EQ(std::get<KeyEvent>(*event), c.expected);
    // A zero timeout checks that the bytes produced exactly one event and left nothing half
    // decoded.
    EXPECT_FALSE(next_event(0ms).has_value()) << "one key, nothing left over";
  }
}

TEST_F(TerminalTest, KeysTypedTogetherArriveInOrder) {
  // The trailing ESC is the last byte and nothing follows it, so it is decoded as a lone Esc
  // rather than held as the start of a sequence.
  pty_.type("ab\033[A\033");
  for (const KeyEvent& expected :
       {KeyEvent{KeyCode::character(U'a')}, KeyEvent{KeyCode::character(U'b')}, KeyEvent{Kind::Up},
        KeyEvent{Kind::Esc}}) {
    const auto event = next_event();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(std::get<KeyEvent>(*event), expected);
  }
}

// The text of the paste that `event` must be.
std::string pasted(const std::optional<TerminalEvent>& event) {
  EXPECT_TRUE(event.has_value());
  // A missing or non-paste event fails the test and gives an empty string, so the comparison that
  // follows also fails.
  const auto* paste = event ? std::get_if<PasteEvent>(&*event) : nullptr;
  EXPECT_NE(paste, nullptr) << "not a paste";
  return paste != nullptr ? paste->text : "";
}

TEST_F(TerminalTest, APasteArrivesAsOnePieceOfText) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } const cases[] = {
      {"keys of the main view", "\033[200~dy\033[201~", "dy"},
      {"line ends and tabs as pasted", "\033[200~a\r\nb\tc\033[201~", "a\r\nb\tc"},
      {"characters of every width", "\033[200~é日🟠\033[201~", "é日🟠"},
      {"a key sequence within it carries no text", "\033[200~a\033[Ab\033[201~", "ab"},
      {"empty", "\033[200~\033[201~", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pty_.type(c.bytes);
    EXPECT_EQ(pasted(next_event()), c.text);
    EXPECT_FALSE(next_event(0ms).has_value()) << "one paste, nothing left over";
  }
}

TEST_F(TerminalTest, APasteIsOnePieceWhateverItsBytes) {
  const std::string dots(160, '.');
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  } const cases[] = {
      {"Latin-1 text", "caf\xe9 " + dots + " dy", "caf\uFFFD " + dots + " dy"},
      {"a byte that is not UTF-8 before a key sequence", "\xff\033OPdy", "\uFFFDdy"},
      {"a key sequence and a line end after such a byte",
       "ab\xff"
       "cd\033[Aef\rgh",
       "ab\uFFFD"
       "cdef\rgh"},
      {"characters cut short", "\xe2\x82x\xc3", "\uFFFDx\uFFFD"},
      {"escape characters that begin no key", "a\033b\033[99zc", "a\033b\033[99zc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pty_.type("\033[200~" + c.body + "\033[201~");
    EXPECT_EQ(pasted(next_event()), c.text);
    EXPECT_FALSE(next_event(0ms).has_value()) << "one paste, nothing left over";
  }
}

// Types `parts` one after another, 150 ms apart, while the session reads: each arrives in a read
// of its own, as over a slow connection.
std::thread type_split(Pty& pty, std::vector<std::string> parts) {
  // pty is captured by reference, so the caller must join the thread before the Pty is destroyed.
  return std::thread([&pty, parts = std::move(parts)] {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) {
        std::this_thread::sleep_for(150ms);
      }
      pty.type(parts[i]);
    }
  });
}

TEST_F(TerminalTest, AMarkOrKeySplitAcrossReadsIsStillOne) {
  const TerminalEvent k = KeyEvent{KeyCode::character(U'k')};
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::vector<TerminalEvent> events;
  } const cases[] = {
      {"a start mark split after ESC [", {"\033[", "200~dy\033[201~k"}, {PasteEvent{"dy"}, k}},
      {"a start mark split within its number",
       {"\033[20", "0~dy\033[201~k"},
       {PasteEvent{"dy"}, k}},
      {"an end mark split after ESC [", {"\033[200~dy\033[", "201~k"}, {PasteEvent{"dy"}, k}},
      {"an end mark split right after its escape character",
       {"\033[200~dy\033", "[201~k"},
       {PasteEvent{"dy"}, k}},
      {"a modified key", {"\033[1;", "5Ak"}, {KeyEvent{Kind::Up, Mod::Control}, k}},
      {"a mouse report", {"\033[", "M dYk"}, {k}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread typist = type_split(pty_, c.parts);
    for (const TerminalEvent& expected : c.events) {
      // The 2 s timeout covers the 150 ms gap between parts.
      EXPECT_EQ(next_event(2s), expected);
    }
    // Joining before the leftover check ensures every part has been typed into pty_ before the
    // next case reuses it.
    typist.join();
    EXPECT_FALSE(next_event(0ms).has_value()) << "nothing left over";
  }
}

TEST_F(TerminalTest, ALoneEscActsAtOnceAndEscBracketWaitsForTheRestOfASequence) {
  struct Case {
    const char* bytes;
    std::vector<KeyEvent> keys;
    bool waits;
  } const cases[] = {
      {"\033", {KeyEvent{Kind::Esc}}, false},
      {"\033[", {KeyEvent{KeyCode::character(U'['), Mod::Alt}}, true},
      {"\033O", {KeyEvent{KeyCode::character(U'O'), Mod::Shift | Mod::Alt}}, true},
      // Given back as they came, once they can begin no key.
      {"\033[1;x",
       {KeyEvent{KeyCode::character(U'['), Mod::Alt}, KeyEvent{KeyCode::character(U'1')},
        KeyEvent{KeyCode::character(U';')}, KeyEvent{KeyCode::character(U'x')}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const auto start = std::chrono::steady_clock::now();
    pty_.type(c.bytes);
    for (const KeyEvent& key : c.keys) {
      const auto event = next_event(2s);
      ASSERT_TRUE(event.has_value());
      EXPECT_EQ(std::get<KeyEvent>(*event), key);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // ESC [ and ESC O with nothing after them are held for kSequenceWait before being given out; a
    // lone ESC, or bytes that a following x shows to begin no key, come at once.
    if (c.waits) {
      EXPECT_GE(waited, kSequenceWait);
      EXPECT_LT(waited, kSequenceWait + 500ms);
    } else {
      EXPECT_LT(waited, 250ms);
    }
  }
}

TEST_F(TerminalTest, AMouseReportIsReadWholeAndIsNoKey) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<TerminalEvent> events;
  } const cases[] = {
      {"a click", "\033[M dY", {}},
      {"a click past column and row 95", "\033[M \xe0\xff", {}},
      {"a click at column 95, a byte curses takes for Backspace", "\033[M \x7f\x30", {}},
      {"a press in the decimal form", "\033[<0;10;5M", {}},
      {"a release in the decimal form", "\033[<0;10;5m", {}},
      {"a wheel far out", "\033[<65;300;120M", {}},
      {"a cut-off decimal report", "\033[<0;1", {}},
      {"right after Esc", "\033\033[M dY", {KeyEvent{Kind::Esc}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The appended k shows the report was consumed whole: any leftover byte of it would decode as
    // a key ahead of the k.
    pty_.type(c.bytes + "k");
    for (const TerminalEvent& expected : c.events) {
      EXPECT_EQ(next_event(2s), expected);
    }
    EXPECT_EQ(next_event(2s), TerminalEvent{KeyEvent{KeyCode::character(U'k')}});
    EXPECT_FALSE(next_event(0ms).has_value()) << "nothing left over";
  }
}

TEST_F(TerminalTest, EscRightBeforeAPasteAndAStrayEndMarkStayWhatTheyAre) {
  pty_.type("\033\033[200~x\033[201~");
  auto event = next_event();
  ASSERT_TRUE(event.has_value());
  // An Esc right before a start mark stays a key of its own and does not swallow the mark.
  EXPECT_EQ(std::get<KeyEvent>(*event), KeyEvent{Kind::Esc});
  EXPECT_EQ(pasted(next_event()), "x");

  // An end mark with no paste open produces no event, so j is the next event.
  pty_.type("\033[201~j");
  event = next_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(std::get<KeyEvent>(*event), KeyEvent{KeyCode::character(U'j')});
}

TEST_F(TerminalTest, APasteWhoseEndMarkNeverComesEndsWhenInputStops) {
  pty_.type("\033[200~dy");
  const auto start = std::chrono::steady_clock::now();
  // Without an end mark the paste is closed once input has been quiet for kPasteQuiet.
  EXPECT_EQ(pasted(next_event()), "dy");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, kPasteQuiet);
  EXPECT_LT(waited, kPasteQuiet + 1s);
  pty_.type("j");
  const auto event = next_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(std::get<KeyEvent>(*event), KeyEvent{KeyCode::character(U'j')}) << "keys again";
}

TEST_F(TerminalTest, APasteKeepsAtMostItsLimitAndReadsTheRest) {
  // The filler is one byte short of the limit. In the first case one more x fits, giving
  // kMaxPasteBytes bytes. In the second, the two-byte é would make kMaxPasteBytes + 1, so it and
  // everything after it are dropped.
  const std::string filler(kMaxPasteBytes - 1, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  } const cases[] = {
      {"one byte a character", filler + std::string(1001, 'x'), filler + "x"},
      // A character is kept whole or not at all.
      {"a character across the limit", filler + "\u00e9\u00e9", filler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // More than the terminal buffers at once: typed while the session reads.
    std::thread typist([&] { pty_.type("\033[200~" + c.text + "\033[201~j"); });
    const std::string got = pasted(next_event(10s));
    typist.join();
    EXPECT_EQ(got, c.kept);
    const auto event = next_event();
    ASSERT_TRUE(event.has_value());
    // The bytes past the limit are still read and discarded, so the j after the end mark comes
    // through as a key.
    EXPECT_EQ(std::get<KeyEvent>(*event), KeyEvent{KeyCode::character(U'j')});
  }
}

TEST_F(TerminalTest, BracketedPasteIsOnOnlyWhileTheScreenIsShown) {
  constexpr std::string_view kOn = "\033[?2004h";
  constexpr std::string_view kOff = "\033[?2004l";
  constexpr std::string_view kAlternate = "\033[?1049h";
  constexpr std::string_view kNormal = "\033[?1049l";
  // Bracketed paste is switched on only after the switch to the alternate screen.
  EXPECT_GT(opening_.find(kOn), opening_.find(kAlternate)) << testing::PrintToString(opening_);

  ASSERT_TRUE(session_->suspend());
  const std::string left = pty_.take_output();
  // On suspend it is switched off before the normal screen comes back, and on restore the same
  // order holds below.
  EXPECT_LT(left.find(kOff), left.find(kNormal)) << testing::PrintToString(left);
  ASSERT_TRUE(session_->resume());
  // Resuming alone writes nothing of it; the next draw retakes the screen and switches paste on.
  EXPECT_EQ(pty_.take_output().find(kOn), std::string::npos) << "not before the screen is back";
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "back")));
  const std::string back = pty_.take_output();
  EXPECT_GT(back.find(kOn), back.find(kAlternate)) << testing::PrintToString(back);
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "back")));
  // The second draw writes nothing, so paste mode is sent once per retaking of the screen, not
  // with each frame.
  EXPECT_EQ(pty_.take_output(), "") << "switched on once";

  ASSERT_TRUE(session_->restore());
  const std::string restored = pty_.take_output();
  EXPECT_LT(restored.find(kOff), restored.find(kNormal)) << testing::PrintToString(restored);
}

// Orvo asks for no mouse reports, but a program that had the terminal may have left them on.
TEST_F(TerminalTest, MouseReportingIsSwitchedOffWheneverTheScreenIsTaken) {
  constexpr std::string_view kMouseOff =
      "\033[?9l\033[?1000l\033[?1001l\033[?1002l\033[?1003l\033[?1005l\033[?1006l\033[?1015l";
  EXPECT_NE(opening_.find(kMouseOff), std::string::npos) << testing::PrintToString(opening_);

  ASSERT_TRUE(session_->suspend());
  pty_.take_output();
  ASSERT_TRUE(session_->resume());
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "back")));
  // Retaking the screen after a child resends the whole list of mouse-mode resets.
  std::string back = pty_.take_output();
  EXPECT_NE(back.find(kMouseOff), std::string::npos) << "after a child\n"
                                                     << testing::PrintToString(back);

  // A SIGCONT with no suspend counts as a return from a stop, after which the next draw retakes
  // the screen.
  raise(SIGCONT);
  // The continue ends the poll without producing an event.
  EXPECT_FALSE(next_event(0ms).has_value());
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "back")));
  back = pty_.take_output();
  EXPECT_NE(back.find(kMouseOff), std::string::npos) << "after a stop\n"
                                                     << testing::PrintToString(back);
}

TEST_F(TerminalTest, WaitsForTheTimeOutWhenNothingIsTyped) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(next_event(kEventWait).has_value());
  const auto waited = std::chrono::steady_clock::now() - start;
  // The bounds only check that the wait neither ends early nor overruns by much, leaving room for
  // scheduling.
  EXPECT_GE(waited, 75ms);
  EXPECT_LT(waited, 400ms);
}

TEST_F(TerminalTest, ReportsAResizeWithTheNewSize) {
  pty_.set_size(60, 20);
  // The size is changed on the master, then SIGWINCH is raised in this process, where the
  // session's handler picks it up.
  raise(SIGWINCH);
  const auto event = next_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(std::get<ResizeEvent>(*event), (ResizeEvent{60, 20}));
  EXPECT_EQ(session_->size(), (Rect{0, 0, 60, 20}));
}

TEST_F(TerminalTest, TheFirstFrameAfterAResizeIsPaintedInFull) {
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "stays the same")));
  pty_.take_output();
  pty_.set_size(60, 20);
  raise(SIGWINCH);
  ASSERT_TRUE(next_event().has_value());
  pty_.take_output();

  // After a resize the previous frame is no longer compared against, so the same text is written
  // in full once; the next identical frame then writes nothing.
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "stays the same")));
  EXPECT_NE(pty_.take_output().find("stays the same"), std::string::npos);
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "stays the same")));
  EXPECT_EQ(pty_.take_output(), "");
}

TEST_F(TerminalTest, RowsAreComparedCellByCellAcrossFrames) {
  const Rect area = session_->size();
  Buffer frame = text_frame(area, "top row");
  frame.set_string(0, 9, "bottom row", {});
  ASSERT_TRUE(session_->draw(frame));
  pty_.take_output();

  Style red;
  red.fg = Color{Color::Kind::Red};
  // In "bottom row", column 3 is the second t, so only that cell is rewritten, with the red code
  // directly before it.
  frame.at(3, 9).set_style(red);  // same symbol, new colour
  ASSERT_TRUE(session_->draw(frame));
  const std::string out = pty_.take_output();
  EXPECT_NE(out.find("\033[31mt"), std::string::npos) << testing::PrintToString(out);

  // A frame of a different size than the last one is not compared cell by cell; all of its text is
  // written.
  ASSERT_TRUE(session_->draw(text_frame(Rect{0, 0, 10, 2}, "smaller")));
  EXPECT_NE(pty_.take_output().find("smaller"), std::string::npos)
      << "a frame of another size is copied afresh";
}

TEST_F(TerminalTest, SuspendGivesTheScreenBackAndResumeRepaintsWithoutStaleInput) {
  const Buffer frame = text_frame(session_->size(), "list of worktrees");
  ASSERT_TRUE(session_->draw(frame));
  pty_.take_output();

  ASSERT_TRUE(session_->suspend());
  const std::string left = pty_.take_output();
  EXPECT_NE(left.find("\033[?1049l"), std::string::npos) << "normal screen";
  EXPECT_NE(left.find("\033[?25h"), std::string::npos) << "visible cursor";
  // While suspended, draw and poll_event both fail and touch neither output nor input.
  EXPECT_FALSE(session_->draw(frame)) << "no drawing over the child";
  EXPECT_FALSE(session_->poll_event(0ms)) << "no reading the child's keys";

  pty_.type("dy");                 // typed for the child, never read by it
  pty_.take_output_through("dy");  // echoed with the shell's modes: the terminal holds them
  // The typed "dy" is still waiting in the terminal's input; resume must discard it, as checked by
  // expect_no_stale_input at the end.
  ASSERT_TRUE(session_->resume());

  ASSERT_TRUE(session_->draw(frame));
  const std::string back = pty_.take_output();
  EXPECT_NE(back.find("\033[?1049h"), std::string::npos) << "alternate screen again";
  EXPECT_NE(back.find("list of worktrees"), std::string::npos) << "full repaint";

  expect_no_stale_input();
}

TEST_F(TerminalTest, RestoreGivesTheTerminalBackOnce) {
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "x")));
  pty_.take_output();
  ASSERT_TRUE(session_->restore());
  const std::string out = pty_.take_output();
  EXPECT_NE(out.find("\033[?1049l"), std::string::npos) << "normal screen";
  EXPECT_NE(out.find("\033[?25h"), std::string::npos) << "visible cursor";

  // A second restore succeeds without output, and destroying the restored session writes nothing
  // either.
  EXPECT_TRUE(session_->restore());
  session_.reset();
  EXPECT_EQ(pty_.take_output(), "") << "restoring again writes nothing";
}

TEST_F(TerminalTest, DestroyingTheSessionRestoresTheTerminal) {
  ASSERT_TRUE(session_->draw(text_frame(session_->size(), "x")));
  pty_.take_output();
  // Destroying an open session restores the terminal as restore would.
  session_.reset();
  const std::string out = pty_.take_output();
  EXPECT_NE(out.find("\033[?1049l"), std::string::npos) << "normal screen";
  EXPECT_NE(out.find("\033[?25h"), std::string::npos) << "visible cursor";
}

TEST_F(TerminalTest, ARestoredSessionRefusesEverythingButRestore) {
  ASSERT_TRUE(session_->restore());
  // A restored session reports an empty Rect as its size.
  EXPECT_EQ(session_->size(), Rect{});
  const auto drawn = session_->draw(Buffer(Rect{0, 0, 4, 1}));
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().message(), "terminal: the session is not showing the full screen");
  EXPECT_FALSE(session_->poll_event(0ms));
  EXPECT_FALSE(session_->suspend());
  EXPECT_FALSE(session_->resume());
}

TEST_F(TerminalTest, TerminationSignalsAreRecordedForTheLoop) {
  EXPECT_FALSE(termination_requested());
  // raise runs the session's handler at once, which records the signal instead of ending the
  // process.
  raise(SIGTERM);
  EXPECT_TRUE(termination_requested());
  EXPECT_EQ(termination_signal(), SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  // A recorded termination makes the poll return at once with no event.
  EXPECT_FALSE(next_event(1s).has_value()) << "the wait ends at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(TerminalTest, KeyboardSignalsBelongToTheForegroundChildWhileSuspended) {
  ASSERT_TRUE(session_->suspend());
  // While suspended, SIGINT and SIGQUIT are not recorded as termination, but SIGHUP still is.
  raise(SIGINT);
  raise(SIGQUIT);
  EXPECT_FALSE(termination_requested());
  raise(SIGHUP);
  EXPECT_EQ(termination_signal(), SIGHUP);
  ASSERT_TRUE(session_->resume());
}

TEST_F(TerminalTest, RestoreReinstatesTheFormerSignalHandlers) {
  struct sigaction during {};
  sigaction(SIGTERM, nullptr, &during);
  // While the session is open, SIGTERM has a handler of the session's.
  EXPECT_NE(during.sa_handler, SIG_DFL);
  ASSERT_TRUE(session_->restore());
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  // After restore the disposition is the default again, as it was before SetUp opened the session.
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// The disposition of SIGTSTP, as a word.
std::string stop_disposition() {
  struct sigaction action {};
  sigaction(SIGTSTP, nullptr, &action);
  if (action.sa_handler == SIG_DFL) {
    return "default";
  }
  return action.sa_handler == SIG_IGN ? "ignored" : "handled";
}

TEST(TerminalStop, TheStopSignalIsTheSessionsOnlyWhileTheScreenIsUp) {
  test::ScopedEnv term("TERM", "xterm-256color");
  struct Case {
    void (*inherited)(int);
    const char* full_screen;
    const char* suspended;
    const char* after;
  } const cases[] = {
      {SIG_DFL, "handled", "default", "default"},
      {SIG_IGN, "ignored", "ignored", "ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    // The disposition is set before opening, so the session takes it as the one it inherited.
    signal(SIGTSTP, c.inherited);
    Pty pty(20, 5);
    auto session = TerminalSession::open(pty.config());
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_EQ(stop_disposition(), c.full_screen);
    ASSERT_TRUE(session->suspend());
    EXPECT_EQ(stop_disposition(), c.suspended);
    ASSERT_TRUE(session->resume());
    EXPECT_EQ(stop_disposition(), c.full_screen);
    ASSERT_TRUE(session->restore());
    EXPECT_EQ(stop_disposition(), c.after);
  }
  // Puts back the default so later tests start from it.
  signal(SIGTSTP, SIG_DFL);
}

TEST_F(TerminalTest, AContinueAfterAnUncaughtStopTakesTheScreenBackAndRepaints) {
  const Buffer frame = text_frame(session_->size(), "list of worktrees");
  ASSERT_TRUE(session_->draw(frame));
  pty_.take_output();
  raise(SIGCONT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(next_event(1s).has_value());
  // A SIGCONT without a preceding suspend ends the poll at once, and the next draw retakes the
  // alternate screen and repaints the whole frame.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the wait ends at once";
  ASSERT_TRUE(session_->draw(frame));
  const std::string back = pty_.take_output();
  EXPECT_NE(back.find("\033[?1049h"), std::string::npos) << "alternate screen again";
  EXPECT_NE(back.find("list of worktrees"), std::string::npos) << "full repaint";

  ASSERT_TRUE(session_->suspend());
  pty_.take_output();
  raise(SIGCONT);
  // While suspended, a continue writes nothing, so the terminal stays as the child set it.
  EXPECT_EQ(pty_.take_output(), "") << "a foreground child's terminal is left alone";
  ASSERT_TRUE(session_->resume());
}

TEST_F(TerminalTest, AClosedTerminalIsAnErrorNotAnEndlessTimeOut) {
  // With the master closed the slave's input can never deliver more, and poll_event must report
  // this as an error instead of timing out again and again.
  pty_.close_master();
  const auto event = session_->poll_event(kEventWait);
  ASSERT_FALSE(event);
  EXPECT_EQ(event.error().message(), "terminal: input closed");
}

}  // namespace
}  // namespace orvo::term
