/*
 * Runs the runtime's commands and keeps its shared state: `handle` sends each command to one `run`
 * overload. Commands that need git or a child process copy what they need from the store under the
 * store lock and run with no lock held, then update the worktree cache, the sessions or the focus
 * under their own lock. Most then broadcast a fresh snapshot. `refresh_project_inner` fills the
 * worktree cache from git's listing, and `snapshot` and `as_listed` read it, so a new worktree is
 * focused only after a refresh has listed it. `shell_escape` quotes text for a POSIX shell.
 */
#include "orvo_runtime/app.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "orvo_agent/launch.hpp"
#include "orvo_core/log.hpp"
#include "orvo_core/path.hpp"
#include "orvo_git/branch.hpp"
#include "orvo_git/error.hpp"
#include "orvo_git/exec.hpp"
#include "orvo_git/path.hpp"
#include "orvo_git/worktree.hpp"
#include "orvo_sys/child_stderr.hpp"
#include "orvo_sys/fs.hpp"
#include "orvo_sys/process.hpp"
#include "orvo_sys/text.hpp"

namespace orvo::runtime {
namespace {

constexpr std::string_view kLogTarget = "orvo_runtime::app";

// A new project's name: the root's last component (trailing separators and "." components do not
// count) when it is an ordinary name in valid UTF-8, else "project".
std::string project_name(const std::filesystem::path& root) {
  return std::string(core::utf8_file_name(root).value_or("project"));
}

}  // namespace

// Each inner apostrophe closes the quote, adds an escaped apostrophe and reopens it, so "it's"
// becomes 'it'\''s'.
std::string shell_escape(std::string_view text) {
  std::string out = "'";
  // Two extra bytes cover the wrapping apostrophes; each inner apostrophe grows the string by
  // three more.
  out.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

Runtime::Runtime(store::Store store) : store_(std::move(store)) {}

core::RuntimeSnapshot Runtime::snapshot() const {
  const std::lock_guard store_lock(store_mutex_);
  const std::lock_guard worktrees_lock(worktrees_mutex_);
  const std::lock_guard sessions_lock(sessions_mutex_);
  // The store, worktree and session locks stay held for the whole loop, since projects, cache and
  // sessions are read together; the focus lock is released once `focus_` is copied.
  std::unique_lock focus_lock(focus_mutex_);
  core::RuntimeSnapshot snap;
  snap.focus = focus_;
  focus_lock.unlock();

  const std::vector<core::Project>& projects = store_.data().projects;
  snap.projects.reserve(projects.size());
  for (const core::Project& project : projects) {
    core::ProjectSnapshot& entry = snap.projects.emplace_back();
    entry.project = project;
    // A project without a cache entry (never refreshed, or every refresh failed) gets an empty
    // worktree list.
    if (const auto it = worktrees_.find(project.id); it != worktrees_.end()) {
      entry.worktrees = it->second;
    }
    // Each project scans all sessions; sessions whose project is no longer stored appear in no
    // entry.
    for (const core::TermSession& session : sessions_) {
      if (session.project_id == project.id) {
        entry.sessions.push_back(session);
      }
    }
  }
  return snap;
}

void Runtime::emit_projects_changed() const {
  // Nobody listening means the snapshot would be dropped unread; skip copying it.
  if (!events_.has_receivers()) {
    return;
  }
  events_.send(core::ProjectsChanged{snapshot()});
}

std::string Runtime::prefs_pi_bin() const {
  const std::lock_guard lock(store_mutex_);
  return store_.data().prefs.pi_bin;
}

core::Result<std::filesystem::path> Runtime::project_main(const core::ProjectId& id) const {
  // The project is copied under the store lock, and its main path is moved out of that copy.
  if (auto copy = copy_project(id)) {
    return std::move(copy->project.main_path);
  }
  return core::fail(fmt::format("project not found: {}", id.to_string()));
}

core::Result<void> Runtime::refresh_project_inner(const core::ProjectId& id,
                                                  const std::filesystem::path& main_path) {
  // git runs with no lock held; on failure the cache keeps its previous entry for `id`.
  auto listed = git::list_worktrees(main_path);
  if (!listed) {
    return tl::unexpected(listed.error().to_error());
  }
  const std::lock_guard lock(worktrees_mutex_);
  // The whole list for the project is replaced, so worktrees git no longer lists drop out.
  worktrees_.insert_or_assign(id, std::move(*listed));
  return {};
}

core::Result<void> Runtime::refresh_project(const core::ProjectId& id) {
  // `and_then` runs the refresh only when the project exists, and `map` broadcasts only when both
  // steps succeed.
  return project_main(id)
      .and_then([&](const std::filesystem::path& main_path) {
        return refresh_project_inner(id, main_path);
      })
      .map([&] { emit_projects_changed(); });
}

void Runtime::bootstrap() {
  // Identifiers and paths are copied under the store lock so that git runs for each project after
  // the lock is released.
  std::vector<std::pair<core::ProjectId, std::filesystem::path>> work;
  {
    const std::lock_guard lock(store_mutex_);
    for (const core::Project& project : store_.data().projects) {
      work.emplace_back(project.id, project.main_path);
    }
  }
  for (const auto& [id, main_path] : work) {
    if (auto refreshed = refresh_project_inner(id, main_path); !refreshed) {
      core::log::event(core::log::Level::Warn, kLogTarget, "refresh on bootstrap failed",
                       {{"id", id.to_string()}, {"error", refreshed.error().message()}});
    }
  }
  // One broadcast follows even when every refresh failed.
  emit_projects_changed();
}

core::Result<void> Runtime::handle(RuntimeCmd cmd) {
  // The alternative's type picks the `run` overload; the command is moved out of `cmd`, which is
  // taken by value.
  return std::visit([this](auto& command) { return run(std::move(command)); }, cmd);
}

core::Result<void> Runtime::add_project(const std::filesystem::path& path) {
  auto root = git::repo_toplevel(path);
  if (!root) {
    return tl::unexpected(root.error().to_error());
  }
  // A linked worktree's directory registers its repository, whose main worktree is the project;
  // the focus still goes to the worktree the path lies in.
  const std::filesystem::path main_path = git::main_worktree(*root);
  core::Project project;
  project.id = core::ProjectId::create();
  project.name = project_name(main_path);
  project.main_path = main_path;
  // Later passed to `git::worktree_path` together with the branch to place new worktrees.
  project.worktree_dir_template = "../worktrees/{repo}";
  project.created_at = core::utc_now();
  // Resolved once at registration and may be empty; `create_worktree` then needs an explicit base.
  project.quick_base = git::resolve_default_base(main_path);

  // Copied before `project` is moved into the store.
  core::ProjectId id = project.id;
  {
    const std::lock_guard lock(store_mutex_);
    if (auto added = store_.add_project(std::move(project)); !added) {
      return tl::unexpected(added.error().to_error());
    }
    // The store keeps an already registered repository's project and drops the new one; that
    // project is the one to refresh and focus.
    const std::vector<core::Project>& projects = store_.data().projects;
    // When the new project was stored, the search finds that project itself and `id` stays as
    // created.
    const auto kept = std::find_if(projects.begin(), projects.end(), [&](const auto& p) {
      return core::same_path(p.main_path, main_path);
    });
    if (kept != projects.end()) {
      id = kept->id;
    }
  }
  if (auto refreshed = refresh_project_inner(id, main_path); !refreshed) {
    return refreshed;
  }
  // The focus takes the worktree root the path lies in, which may differ from `main_path`.
  set_focus(*root, id);
  emit_projects_changed();
  events_.send(core::Toast{"Project added", true});
  return {};
}

core::Result<void> Runtime::create_worktree(const core::ProjectId& project_id,
                                            const std::string& branch,
                                            const std::optional<std::string>& base, bool start_pi) {
  const std::optional<ProjectCopy> copy = copy_project(project_id);
  if (!copy) {
    return core::fail("project not found");
  }
  const std::filesystem::path& main_path = copy->project.main_path;
  // An explicit base wins over the quick base. The reference binds to `base` or to the local copy,
  // both of which outlive it.
  const std::optional<std::string>& chosen = base ? base : copy->project.quick_base;
  if (!chosen) {
    return core::fail("quick base not set; pass base or SetQuickBase");
  }
  const std::filesystem::path target =
      git::worktree_path(main_path, copy->project.worktree_dir_template, branch);
  events_.send(core::Progress{
      fmt::format("Creating {} from {}\u2026", core::display(target), *chosen), project_id, false});
  // `new_branch` is always true here, so an existing `branch` makes git refuse. A hyphen-led name
  // or an existing target fails before anything changes.
  if (auto created = git::create_worktree(main_path, target, branch, *chosen, true); !created) {
    return tl::unexpected(created.error().to_error());
  }
  core::log::event(core::log::Level::Info, kLogTarget, "worktree created",
                   {{"name", branch}, {"base", *chosen}, {"path", core::display(target)}});
  // On failure the worktree already exists on disk, but nothing is focused or broadcast.
  if (auto refreshed = refresh_project_inner(project_id, main_path); !refreshed) {
    return refreshed;
  }
  // Needs the refresh above: with a symbolic link leading to `/data`, a target `/home/u/link/wt`
  // is focused as `/data/wt`, the way git lists it.
  const std::filesystem::path created = as_listed(project_id, target);
  set_focus(created, project_id);
  emit_projects_changed();
  events_.send(core::Progress{"Done", project_id, true});
  if (start_pi) {
    // `this->` is needed because the `start_pi` parameter hides the member function.
    return this->start_pi(project_id, created);
  }
  return {};
}

core::Result<void> Runtime::start_pi(const core::ProjectId& project_id,
                                     const std::filesystem::path& worktree) {
  const std::optional<ProjectCopy> copy = copy_project(project_id);
  if (!copy) {
    return core::fail("project not found");
  }
  // Empty when git reports no branch; the launch context takes it as it is.
  const std::optional<std::string> branch = git::current_branch(worktree);
  const agent::LaunchSpec launch = agent::launch_pi(
      copy->prefs,
      agent::LaunchContext{worktree, copy->project.main_path, branch, copy->project.quick_base});
  // The result of opening the window is not inspected; what `osascript` writes to standard error
  // is read later through `take_window_message`.
  windows_.open(worktree, launch.program);

  const core::UtcTime now = core::utc_now();
  // A fresh random identifier, which `TouchSession` later matches; created and updated times start
  // equal.
  const core::TermSession session{
      worktree, "pi", core::kSessionRecorded, core::Uuid::new_v4(), project_id, now, now};
  {
    const std::lock_guard lock(sessions_mutex_);
    sessions_.push_back(session);
  }
  // The session event goes out before the snapshot that also contains it.
  events_.send(core::SessionUpdated{session});
  emit_projects_changed();
  return {};
}

std::optional<std::string> Runtime::take_window_message() {
  return windows_.take_message();
}

core::Result<std::vector<std::string>> Runtime::list_branches(
    const core::ProjectId& project_id) const {
  auto main_path = project_main(project_id);
  if (!main_path) {
    // `project_main` already yields a core error, so it is passed on unchanged; git's error is
    // converted.
    return tl::unexpected(main_path.error());
  }
  auto branches = git::list_branches(*main_path);
  if (!branches) {
    return tl::unexpected(branches.error().to_error());
  }
  return std::move(*branches);
}

EventReceiver Runtime::subscribe() {
  return events_.subscribe();
}

std::optional<Runtime::ProjectCopy> Runtime::copy_project(const core::ProjectId& id) const {
  const std::lock_guard lock(store_mutex_);
  const std::vector<core::Project>& projects = store_.data().projects;
  const auto found = std::find_if(projects.begin(), projects.end(),
                                  [&](const core::Project& project) { return project.id == id; });
  if (found == projects.end()) {
    return std::nullopt;
  }
  // The preferences are copied along with the project, so `start_pi` reads both from one locked
  // moment.
  return ProjectCopy{*found, store_.data().prefs};
}

std::filesystem::path Runtime::as_listed(const core::ProjectId& id,
                                         const std::filesystem::path& worktree) const {
  std::vector<core::WorktreeView> listed;
  {
    const std::lock_guard lock(worktrees_mutex_);
    if (const auto it = worktrees_.find(id); it != worktrees_.end()) {
      // Copied under the lock, because `find_worktree` resolves paths on disk and runs with no
      // lock held.
      listed = it->second;
    }
  }
  const std::optional<std::size_t> at = git::find_worktree(listed, worktree);
  // Without a cache entry or a match, `worktree` comes back unchanged.
  return at ? listed[*at].path : worktree;
}

core::Result<void> Runtime::refuse_what_lies_inside(const std::filesystem::path& main_path,
                                                    const std::filesystem::path& worktree) const {
  // Listed afresh: the cache misses worktrees added by hand since the last refresh.
  auto listed = git::list_worktrees(main_path);
  if (!listed) {
    return tl::unexpected(listed.error().to_error());
  }
  std::vector<std::filesystem::path> kept;
  for (core::WorktreeView& view : *listed) {
    kept.push_back(std::move(view.path));
  }
  {
    const std::lock_guard lock(store_mutex_);
    for (const core::Project& project : store_.data().projects) {
      // The main paths of all stored projects are collected, not only this project's, since a
      // removal could take along any of them.
      kept.push_back(project.main_path);
    }
  }
  // git lists resolved paths; a folder that is gone (a prunable worktree) is nothing to lose.
  const auto folder = sys::canonicalize(worktree);
  if (!folder) {
    return {};
  }
  for (const std::filesystem::path& path : kept) {
    // A collected path that no longer resolves is skipped.
    const auto resolved = sys::canonicalize(path);
    if (resolved && core::lies_inside(*resolved, *folder)) {
      return core::fail(fmt::format("{} lies inside it", core::display(path)));
    }
  }
  return {};
}

void Runtime::set_focus(std::filesystem::path path, const core::ProjectId& project_id) {
  const std::lock_guard lock(focus_mutex_);
  focus_.path = std::move(path);
  focus_.project_id = project_id;
}

core::Result<void> Runtime::run(AddProject cmd) {
  return add_project(cmd.path);
}

core::Result<void> Runtime::run(RemoveProject cmd) {
  {
    const std::lock_guard lock(store_mutex_);
    // The store removes the project first; the cache entry is dropped afterwards under its own
    // lock. Sessions of the project stay in `sessions_` but no snapshot entry shows them.
    if (auto removed = store_.remove_project(cmd.project_id); !removed) {
      return tl::unexpected(removed.error().to_error());
    }
  }
  {
    const std::lock_guard lock(worktrees_mutex_);
    worktrees_.erase(cmd.project_id);
  }
  emit_projects_changed();
  return {};
}

core::Result<void> Runtime::run(SetQuickBase cmd) {
  {
    const std::lock_guard lock(store_mutex_);
    // The base moves into the store, and the broadcast reflects the new quick base.
    if (auto set = store_.set_quick_base(cmd.project_id, std::move(cmd.base)); !set) {
      return tl::unexpected(set.error().to_error());
    }
  }
  emit_projects_changed();
  return {};
}

core::Result<void> Runtime::run(CreateWorktree cmd) {
  return create_worktree(cmd.project_id, cmd.branch, cmd.base, cmd.start_pi);
}

core::Result<void> Runtime::run(RemoveWorktree cmd) {
  auto main_path = project_main(cmd.project_id);
  if (!main_path) {
    return tl::unexpected(main_path.error());
  }
  // The guard runs whether or not `force` is set.
  if (auto alone = refuse_what_lies_inside(*main_path, cmd.path); !alone) {
    return alone;
  }
  if (auto removed = git::remove_worktree(*main_path, cmd.path, cmd.force); !removed) {
    return tl::unexpected(removed.error().to_error());
  }
  // The worktree is already removed by now, so a failure here comes from the refresh alone.
  return refresh_project(cmd.project_id);
}

core::Result<void> Runtime::run(Focus cmd) {
  set_focus(std::move(cmd.path), cmd.project_id);
  emit_projects_changed();
  return {};
}

core::Result<void> Runtime::run(StartPi cmd) {
  return start_pi(cmd.project_id, cmd.path);
}

core::Result<void> Runtime::run(TouchSession cmd) {
  const std::lock_guard lock(sessions_mutex_);
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const auto& s) { return s.id == cmd.session_id; });
  // An unknown session identifier changes nothing and still succeeds.
  if (it != sessions_.end()) {
    it->status = core::kSessionTouched;
    it->updated_at = core::utc_now();
    events_.send(core::SessionUpdated{*it});
  }
  return {};
}

core::Result<void> Runtime::run(OpenEditor cmd) {
  std::string editor;
  {
    const std::lock_guard lock(store_mutex_);
    // Only the command is copied under the lock, which is released before the spawn, because
    // `spawn_and_wait` blocks until the editor exits.
    editor = store_.data().prefs.editor_cmd;
  }
  // Without the repository variables, so that a git the editor runs acts on this worktree.
  const sys::Command command{.program = editor,
                             .args = {cmd.path.native()},
                             .cwd = {},
                             .unset_env = git::repository_variables()};
  // The editor's exit status is its own affair; only a failed start is an error.
  if (auto ended = sys::spawn_and_wait(command, cmd.streams); !ended) {
    // The error names the editor command and carries the spawn failure as its cause.
    return core::fail(fmt::format("spawn editor {}", editor), {ended.error().message()});
  }
  return {};
}

core::Result<void> Runtime::run(Refresh cmd) {
  return refresh_project(cmd.project_id);
}

core::Result<void> Runtime::run(Bootstrap /*cmd*/) {
  // Bootstrap logs its failures itself, so the command always succeeds.
  bootstrap();
  return {};
}

core::Result<void> Runtime::reload_store() {
  // The store lock is held while the file is read, so no reader sees data that is half reloaded.
  const std::lock_guard lock(store_mutex_);
  if (auto reloaded = store_.reload(); !reloaded) {
    return tl::unexpected(reloaded.error().to_error());
  }
  return {};
}

}  // namespace orvo::runtime
