/*
 * Implements Sandbox. The constructor links the real git into a private bin that becomes PATH, and
 * points HOME at a temporary home, where the runtime opened lazily by rt() keeps its state file.
 * Fake programs are shell scripts written into bin. One is an osascript that stores each call's
 * arguments as a NUL-separated file under osascript-calls; another is a git wrapper that refuses
 * worktree listings past a count. The readers wait with `eventually`, because a call may be
 * recorded after the handler that caused it has returned.
 */
#include "support/runtime_fixture.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "orvo_store/store.hpp"
#include "support/eventually.hpp"

namespace orvo::runtime {

namespace {

// The first executable git on the search path.
std::filesystem::path find_git() {
  // This runs while the sandbox's PATH is not yet in place, since `real_git_` is initialized
  // before `path_`.
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / "git";
    // Empty PATH entries are skipped, so a git in the current directory is never picked.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  // Throws instead of returning a path that does not exist, so a missing git fails right at the
  // sandbox's construction.
  throw std::runtime_error("git is not on PATH");
}

std::string json_string(const std::string& text) {
  // Only quotes and backslashes are escaped. Example: a"b becomes "a\"b".
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. Example: "/tmp/x/a" with from "/tmp/x" becomes "$TMP/a".
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Every field ends in a NUL. Anything after the last NUL is dropped, so "a\0b\0" gives {"a",
  // "b"} and "" gives no fields.
  for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::filesystem::path> recorded_calls(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  // No calls folder means no osascript call has been recorded yet.
  if (!std::filesystem::exists(dir)) {
    return out;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Only finished ".call" files count. A ".part" file still being written is skipped. The order
    // is whatever directory_iterator yields.
    if (entry.path().extension() == ".call") {
      out.push_back(entry.path());
    }
  }
  return out;
}

}  // namespace

// Members are built in declaration order: tmp, bin, real_git_, home_, path_. So git is found on
// the caller's PATH before path_ replaces it with bin.
Sandbox::Sandbox()
    : bin(tmp / "bin"),
      real_git_(find_git()),
      home_("HOME", (tmp / "home").string()),
      path_("PATH", bin.string()) {
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(tmp / "home");
  // A symlink that fail_worktree_listing can later remove and replace with a wrapper.
  std::filesystem::create_symlink(real_git_, bin / "git");
}

void Sandbox::write_prefs(const std::string& editor_cmd, const std::string& pi_bin) {
  // The doubled braces in the format are literal JSON braces. The two values are quoted by
  // json_string, and the project list starts empty.
  test::write_file(state_file(),
                   fmt::format(R"({{"projects":[],"prefs":{{"editor_cmd":{},"pi_bin":{},)"
                               R"("pi_extra_args":[],"default_start_pi_on_create":true}}}})",
                               json_string(editor_cmd), json_string(pi_bin)));
}

Runtime& Sandbox::rt() {
  // The runtime is built only once. The subscription is made straight away, so the receiver gets
  // every event the runtime sends.
  if (!runtime_) {
    auto store = store::Store::open_default();
    if (!store) {
      // The runtime needs the store, so a test that cannot open it stops here with the store's own
      // message.
      throw std::runtime_error("cannot open the store: " + store.error().message());
    }
    runtime_ = std::make_unique<Runtime>(std::move(*store));
    receiver_ = runtime_->subscribe();
  }
  return *runtime_;
}

std::vector<core::Event> Sandbox::raw_events() {
  // Calling rt() makes sure `receiver_` exists before it is drained.
  rt();
  return receiver_->drain();
}

std::vector<std::string> Sandbox::events() {
  std::vector<std::string> out;
  for (const core::Event& event : raw_events()) {
    out.push_back(std::visit(
        [&](const auto& e) -> std::string {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, core::ProjectsChanged>) {
            return "ProjectsChanged";
          } else if constexpr (std::is_same_v<E, core::SessionUpdated>) {
            return "SessionUpdated";
          } else if constexpr (std::is_same_v<E, core::Toast>) {
            return fmt::format("Toast {} {}", e.text, e.ok);
          } else {
            // The last branch covers whatever alternative remains and formats it as Progress. Its
            // text has the temporary folder shown as $TMP.
            return fmt::format("Progress {} {}", tmp_text(e.text), e.done);
          }
        },
        event));
  }
  return out;
}

core::ProjectId Sandbox::add(const test::GitRepo& repo) {
  const auto added = rt().handle(AddProject{repo.path()});
  if (!added) {
    throw std::runtime_error("cannot add the project: " + added.error().message());
  }
  (void)raw_events();
  // Throws when the runtime focused no project after the add.
  return rt().snapshot().focus.project_id.value();
}

core::ProjectSnapshot Sandbox::project(const core::ProjectId& id) {
  for (core::ProjectSnapshot& entry : rt().snapshot().projects) {
    if (entry.project.id == id) {
      return entry;
    }
  }
  // Returns an empty snapshot after recording the failure, so the test keeps running instead of
  // crashing.
  ADD_FAILURE() << "no project " << id.to_string() << " in the snapshot";
  return {};
}

void Sandbox::install_fake_osascript() {
  const std::filesystem::path calls = tmp / "osascript-calls";
  std::filesystem::create_directories(calls);
  // The script uses `$$` so each call gets its own file name. It writes the ".part" file first and
  // renames it, so a reader never sees half a call. It resets PATH because the sandbox PATH holds
  // only bin, which has no printf or mv.
  test::write_file(
      bin / "osascript",
      fmt::format("#!/bin/sh\n"
                  "PATH=/usr/bin:/bin\n"
                  "f='{}'/$$\n"
                  "printf '%s\\0' \"$@\" > \"$f.part\" && mv \"$f.part\" \"$f.call\"\n",
                  calls.string()),
      true);
}

std::vector<std::vector<std::string>> Sandbox::osascript_calls(std::size_t count) {
  (void)test::eventually([&] { return osascript_call_count() >= count; }, std::chrono::seconds(10));
  std::vector<std::vector<std::string>> out;
  for (const std::filesystem::path& call : recorded_calls(tmp / "osascript-calls")) {
    out.push_back(split_nul(test::read_file(call)));
  }
  return out;
}

std::size_t Sandbox::osascript_call_count() const {
  return recorded_calls(tmp / "osascript-calls").size();
}

std::size_t Sandbox::osascript_calls_before_marker(const core::ProjectId& id) {
  const std::filesystem::path marker = tmp / "marker";
  // The marking start's own osascript call contains "cd '<marker>'", and that text is what
  // identifies it below.
  if (auto started = rt().handle(StartPi{marker, id}); !started) {
    ADD_FAILURE() << "the marking start failed: " << started.error().message();
    return osascript_call_count();
  }
  const std::string marked = "cd '" + marker.string() + "'";
  std::size_t others = 0;
  // The count is redone on each poll. It stops once the marker's call is present, and `others` is
  // then the number of calls that are not the marker's.
  const bool marker_seen = test::eventually(
      [&] {
        others = 0;
        bool seen = false;
        for (const std::filesystem::path& call : recorded_calls(tmp / "osascript-calls")) {
          const bool is_marker = test::read_file(call).find(marked) != std::string::npos;
          seen = seen || is_marker;
          others += is_marker ? 0 : 1;
        }
        return seen;
      },
      std::chrono::seconds(10));
  if (!marker_seen) {
    ADD_FAILURE() << "the marking start made no osascript call";
  }
  return others;
}

void Sandbox::fail_worktree_listing(int allowed) {
  // Removes the symlink first, so write_file replaces the link itself rather than writing through
  // it into the real git.
  std::filesystem::remove(bin / "git");
  // The listings file counts worktree listings from 0. Listing n is refused once n >= allowed.
  // With allowed = 1, the first listing reads 0, writes 1 and passes; the second reads 1 and
  // fails. Every other git command execs the real git.
  test::write_file(bin / "git",
                   fmt::format("#!/bin/sh\n"
                               "if [ \"$1\" = worktree ] && [ \"$2\" = list ]; then\n"
                               "  n=0\n"
                               "  [ -f '{0}' ] && read -r n <'{0}'\n"
                               "  echo $((n + 1)) >'{0}'\n"
                               "  if [ \"$n\" -ge {1} ]; then\n"
                               "    echo 'fatal: listing refused' >&2\n"
                               "    exit 1\n"
                               "  fi\n"
                               "fi\n"
                               "exec '{2}' \"$@\"\n",
                               (bin / "listings").string(), allowed, real_git_.string()),
                   true);
}

void Sandbox::break_state_dir() {
  const std::filesystem::path dir = state_file().parent_path();
  std::filesystem::remove_all(dir);
  // A plain file now sits where the state directory should be, so no save can create the directory
  // or write the file.
  test::write_file(dir, "in the way");
}

std::filesystem::path Sandbox::state_file() const {
  return tmp / "home" / "Library" / "Application Support" / "orvo" / "state.json";
}

std::string Sandbox::tmp_text(const std::filesystem::path& path) const {
  // Example: "<tmp>/repo" becomes "$TMP/repo". This keeps expected event texts the same from run
  // to run.
  return replace_all(path.string(), tmp.path().string(), "$TMP");
}

std::string read_if_exists(const std::filesystem::path& file) {
  return std::filesystem::exists(file) ? test::read_file(file) : std::string();
}

}  // namespace orvo::runtime
