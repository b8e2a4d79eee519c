/*
 * Drives a pseudo-terminal for the terminal session tests. Pty opens a master and slave pair, sets
 * its size, and starts a reader thread. That thread appends everything written to the slave side
 * to a buffer under a mutex and wakes any waiting take. Tests type bytes into the master and
 * collect output in one of two ways: up to some expected text, or up to a fresh marker written to
 * the slave, which comes back through the master after all earlier writes. TerminalTest opens a
 * session on the slave in SetUp, keeps the opening output apart, and polls events in a way that
 * fails the test on errors.
 */
#include "orvo_term/terminal_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace orvo::term {

using namespace std::chrono_literals;

Pty::Pty(std::uint16_t width, std::uint16_t height) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master_, 0);
  EXPECT_EQ(grantpt(master_), 0);
  EXPECT_EQ(unlockpt(master_), 0);
  slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(slave_, 0);
  set_size(width, height);
  // The reader starts last, once both descriptors are open and the size is set, because it polls
  // master_ from its first round.
  reader_ = std::thread([this] { read_output(); });
}

Pty::~Pty() {
  // read_output checks stop_ after each 10 ms poll, so the join below returns within about one
  // poll timeout.
  stop_ = true;
  reader_.join();
  if (slave_ >= 0)
    ::close(slave_);
  if (master_ >= 0)
    ::close(master_);
}

void Pty::set_size(std::uint16_t width, std::uint16_t height) {
  winsize size{};
  size.ws_col = width;
  size.ws_row = height;
  // Setting the size on the master is what the session later reads from the slave; the ioctl
  // result is not checked.
  ioctl(master_, TIOCSWINSZ, &size);
}

void Pty::type(std::string_view bytes) {
  EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string Pty::take_output_through(std::string_view text) {
  std::unique_lock lock(mutex_);
  std::size_t at = std::string::npos;
  // The predicate is rechecked on each notification from the reader and searches the whole
  // unconsumed buffer from its start.
  const bool found = output_grew_.wait_for(lock, 10s, [&] {
    at = output_.find(text);
    return at != std::string::npos;
  });
  if (!found) {
    ADD_FAILURE() << "no " << testing::PrintToString(std::string(text)) << " in the output "
                  << testing::PrintToString(output_);
    // On a timeout the whole buffer is handed back and cleared, so the next take starts empty.
    return std::exchange(output_, {});
  }
  // With output "ab<mark 1>cd" and text "<mark 1>", at is 2 and the text size is 8, so "ab<mark
  // 1>" is taken and "cd" stays for the next take.
  std::string taken = output_.substr(0, at + text.size());
  output_.erase(0, at + text.size());
  return taken;
}

std::string Pty::take_output() {
  // Numbering each marker keeps one take from stopping at another take's marker.
  const std::string marker = "<mark " + std::to_string(++marks_) + ">";
  EXPECT_EQ(::write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
  std::string taken = take_output_through(marker);
  // The marker is missing only after a timeout, when the whole buffer came back.
  if (taken.ends_with(marker)) {
    taken.resize(taken.size() - marker.size());
  }
  return taken;
}

void Pty::close_master() {
  stop_ = true;
  reader_.join();
  ::close(master_);
  master_ = -1;
  // An empty thread keeps reader_ joinable for the destructor, and master_ at -1 makes the
  // destructor skip closing it again.
  reader_ = std::thread([] {});
}

void Pty::read_output() {
  char chunk[4096];
  while (!stop_) {
    pollfd fd{master_, POLLIN, 0};
    // The short timeout lets the loop see stop_; a poll that returns without POLLIN just goes
    // round again.
    if (poll(&fd, 1, 10) != 1 || (fd.revents & POLLIN) == 0) {
      continue;
    }
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      std::lock_guard lock(mutex_);
      output_.append(chunk, static_cast<std::size_t>(n));
      output_grew_.notify_all();
    }
  }
}

void TerminalTest::SetUp() {
  auto opened = TerminalSession::open(pty_.config());
  ASSERT_TRUE(opened) << opened.error().message();
  session_.emplace(std::move(*opened));
  // Storing the opening output lets tests inspect it, and every later take starts after it.
  opening_ = pty_.take_output();
}

std::optional<TerminalEvent> TerminalTest::next_event(std::chrono::milliseconds timeout) {
  auto event = session_->poll_event(timeout);
  EXPECT_TRUE(event) << event.error().message();
  // An error and a plain timeout both come out as nullopt; the error has already failed the test.
  return event ? *event : std::nullopt;
}

void TerminalTest::expect_no_stale_input() {
  // Anything typed before and still buffered would be decoded ahead of this k.
  pty_.type("k");
  const auto event = next_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(std::get<KeyEvent>(*event), KeyEvent{KeyCode::character(U'k')})
      << "input typed meanwhile is discarded";
}

Buffer text_frame(Rect area, std::string_view text, Style style) {
  Buffer frame(area);
  frame.set_string(0, 0, text, style);
  return frame;
}

}  // namespace orvo::term
