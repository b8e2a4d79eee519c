/*
 * Returns what the program wrote while it idled for 800 ms after its settled frame. It then sends
 * one key and requires the same recording to catch that key's drawing before it stops recording.
 */
#include "support/idle_output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orvo::test {

using namespace std::chrono_literals;

std::string output_while_idle(Tmux& tmux, const std::filesystem::path& file,
                              std::string_view settled, const std::string& key,
                              std::string_view drawn) {
  EXPECT_TRUE(tmux.wait_for_text(settled)) << tmux.capture();
  tmux.record_output(file);
  // 800 ms covers ten turns of the 80 ms loop.
  std::this_thread::sleep_for(800ms);
  // Read before the key is sent, so the returned text holds none of what the key draws.
  const std::string idle = read_file(file);

  tmux.send_keys({key});
  EXPECT_TRUE(tmux.wait_for_text(drawn)) << tmux.capture();
  EXPECT_TRUE(tmux.wait_until([&](const std::string&) { return read_file(file) != idle; }))
      << "the recording sees what is drawn";
  tmux.stop_recording_output();
  return idle;
}

}  // namespace orvo::test
