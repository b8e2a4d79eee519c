/*
 * Drives each UiApp dialog (new worktree, base picker, quick base, add project and confirm delete)
 * with synthetic key presses, then checks the outcome, the dialog's rendered text, the toast, the
 * reload flag and the effects on real git repositories, the store and a recorded osascript log.
 * DialogTest builds a UiApp over the sandbox runtime. Its press hands each key to the open dialog
 * the way the router does: it moves the modal out before calling handle_modal_key, so a handler
 * that does not put a modal back leaves none open. Many tests are tables whose loop resets
 * app.modal, and sometimes toast, pending or needs_reload, before each case, because the app is
 * shared across cases. The new-worktree dialog and the base picker cooperate through app.pending,
 * which holds the parked dialog while the picker is open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvo_core/log.hpp"
#include "orvo_runtime/app.hpp"
#include "orvo_store/store.hpp"
#include "orvo_ui/app.hpp"
#include "orvo_ui/fixtures.hpp"
#include "support/git_refusal.hpp"
#include "support/git_repo.hpp"
#include "support/runtime_fixture.hpp"
#include "support/stderr_capture.hpp"

namespace orvo::ui {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::KeyKind;
using term::KeyModifiers;
using Kind = KeyCode::Kind;
using Mod = KeyModifiers;

// Builds a press of a printable character; both key helpers always report KeyKind::Press.
KeyEvent key(char32_t c, KeyModifiers modifiers = Mod::None) {
  return KeyEvent{KeyCode::character(c), modifiers, KeyKind::Press};
}

// Overload for named keys such as Enter, Tab, arrows and function keys, which carry no character.
KeyEvent key(KeyCode code, KeyModifiers modifiers = Mod::None) {
  return KeyEvent{code, modifiers, KeyKind::Press};
}

// The keys that type `text` (upper-case ASCII letters with Shift, as the terminal reports them).
std::vector<KeyEvent> typing(std::u32string_view text) {
  std::vector<KeyEvent> keys;
  for (const char32_t c : text) {
    // Only A–Z gets Shift. Digits, punctuation and non-ASCII letters such as ß are sent
    // unmodified, so typing(U"Ma") yields {M with Shift, a with none}.
    keys.push_back(key(c, c >= U'A' && c <= U'Z' ? Mod::Shift : Mod::None));
  }
  return keys;
}

// Takes the left list by value and appends to that copy, so typing(U"ma") +
// std::vector{key(Kind::Enter)} yields three keys and leaves both operands intact.
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Flattens an outcome into one comparable string. An error becomes "error: " plus its message,
// RunForeground carries its path, and any other alternative that is not Quit prints as Continue.
std::string outcome_text(const core::Result<KeyOutcome>& outcome) {
  if (!outcome) {
    return "error: " + outcome.error().message();
  }
  if (const auto* run = std::get_if<RunForeground>(&*outcome)) {
    return "RunForeground " + run->path.string();
  }
  return std::holds_alternative<Quit>(*outcome) ? "Quit" : "Continue";
}

// A UiApp over a real runtime on a temporary HOME whose search path holds git and a fake
// osascript that records each call's arguments.
class DialogTest : public ::testing::Test, public runtime::Sandbox {
 protected:
  // The shared_ptr aliases an empty owner, so app points at the sandbox's runtime without owning
  // or freeing it. This holds because the Sandbox base is built before app and destroyed after it.
  DialogTest() : app(std::shared_ptr<runtime::Runtime>(std::shared_ptr<void>(), &rt())) {
    install_fake_osascript();
  }

  // Registers `repo` and reloads; returns its project.
  core::ProjectId add_project(const orvo::test::GitRepo& repo) {
    const core::ProjectId id = add(repo);
    // The reload makes the app's projects and rows include the new registration before any dialog
    // acts on it.
    app.reload_from_runtime();
    return id;
  }

  // Hands `key` to the open dialog as the key router does: the dialog is taken out first.
  [[nodiscard]] core::Result<KeyOutcome> press(const KeyEvent& key) {
    // Pressing with no dialog open is a test mistake. It records a failure but still returns
    // Continue, so a key list keeps going.
    if (!app.modal) {
      ADD_FAILURE() << "no dialog is open for " << key;
      return Continue{};
    }
    // The modal is moved out and cleared before the handler runs. A handler closes the dialog by
    // not reassigning app.modal, and must put a dialog back to keep it open.
    Modal modal = std::move(*app.modal);
    app.modal.reset();
    return app.handle_modal_key(std::move(modal), key);
  }

  // Presses every key; returns the last key's outcome.
  [[nodiscard]] core::Result<KeyOutcome> press(const std::vector<KeyEvent>& keys) {
    // An empty list yields Continue without touching the app. Each press overwrites the outcome,
    // so only the last key's result or error is returned.
    core::Result<KeyOutcome> outcome = Continue{};
    for (const KeyEvent& k : keys) {
      outcome = press(k);
    }
    return outcome;
  }

  // Prints one short branch name per line. Failure tests compare it with "main\n" to show that no
  // branch was left behind.
  static std::string local_branches(const orvo::test::GitRepo& repo) {
    return repo.git({"for-each-ref", "--format=%(refname:short)", "refs/heads"});
  }

  // Declared after the bases, so it is destroyed before the runtime it points at.
  UiApp app;
};

// A dialog for `id` of the repository "proj", typing in `field`.
NewWorktree new_worktree(const core::ProjectId& id, std::string name = "",
                         std::string base = "origin/main", std::uint8_t field = 0) {
  // Field 0 is the name and 1 the base, as the Tab cases show. The project name is fixed to "proj"
  // so that modal_text expectations can be written as literals.
  return NewWorktree{"proj", std::move(name), std::move(base), id, field};
}

TEST_F(DialogTest, NewWorktreeEditsItsFields) {
  struct Case {
    const char* label;
    NewWorktree start;
    std::vector<KeyEvent> keys;
    std::string expected;
  };
  const core::ProjectId id = test::project_id(1);
  // Every case expects Continue, and "none" means the dialog was closed. Shift passes the letter
  // through, while Alt, Control or a control character type nothing. Backspace removes one code
  // point, not one byte: "añ😀" loses the four-byte emoji and keeps "añ". Tab toggles between the
  // two fields, so pressing it twice returns to the name.
  const Case cases[] = {
      {"typing goes to the name field", new_worktree(id), typing(U"ab"),
       "NewWorktree proj name=ab base=origin/main field=0"},
      {"Shift with a letter types the upper-case letter",
       new_worktree(id),
       {key(U'F', Mod::Shift)},
       "NewWorktree proj name=F base=origin/main field=0"},
      {"non-ASCII characters are typed whole", new_worktree(id), typing(U"ß日"),
       "NewWorktree proj name=ß日 base=origin/main field=0"},
      {"Alt with a letter types nothing",
       new_worktree(id, "a"),
       {key(U'x', Mod::Alt)},
       "NewWorktree proj name=a base=origin/main field=0"},
      {"Shift and Alt together type nothing",
       new_worktree(id),
       {key(U'X', Mod::Shift | Mod::Alt)},
       "NewWorktree proj name= base=origin/main field=0"},
      {"Control with another letter types nothing",
       new_worktree(id),
       {key(U'x', Mod::Control)},
       "NewWorktree proj name= base=origin/main field=0"},
      {"a control character is never typed",
       new_worktree(id),
       {key(U'\a')},
       "NewWorktree proj name= base=origin/main field=0"},
      {"Tab then typing edits the base",
       new_worktree(id),
       {key(Kind::Tab), key(U'2')},
       "NewWorktree proj name= base=origin/main2 field=1"},
      {"Tab twice brings the name field back",
       new_worktree(id),
       {key(Kind::Tab), key(Kind::Tab), key(U'z')},
       "NewWorktree proj name=z base=origin/main field=0"},
      {"Backspace removes one character, however many bytes",
       new_worktree(id, "añ😀"),
       {key(Kind::Backspace)},
       "NewWorktree proj name=añ base=origin/main field=0"},
      {"Backspace works on the active field only",
       new_worktree(id, "x", "ñ", 1),
       {key(Kind::Backspace), key(Kind::Backspace)},
       "NewWorktree proj name=x base= field=1"},
      {"Backspace on an empty field changes nothing",
       new_worktree(id, "", "main"),
       {key(Kind::Backspace)},
       "NewWorktree proj name= base=main field=0"},
      {"other keys change nothing",
       new_worktree(id, "a"),
       {key(Kind::Up), key(Kind::Down), key(Kind::Left), key(Kind::BackTab), key(Kind::Delete),
        key(KeyCode::function(5))},
       "NewWorktree proj name=a base=origin/main field=0"},
      {"Esc closes", new_worktree(id, "a"), {key(Kind::Esc)}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from its own dialog, because the previous case may have edited or closed
    // app.modal.
    app.modal = c.start;
    EXPECT_EQ(outcome_text(press(c.keys)), "Continue");
    EXPECT_EQ(test::modal_text(app.modal), c.expected);
  }
  // Editing keys never set a toast or reach osascript, which is checked once after all cases.
  EXPECT_TRUE(app.toast.empty());
  EXPECT_EQ(osascript_call_count(), 0u);
}

TEST_F(DialogTest, EnterCreatesTheWorktreeStartsTheAgentAndRunsItInTheForeground) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  app.modal = new_worktree(id, "", "main");
  const std::filesystem::path created = tmp / "worktrees" / "proj" / "feat";

  // The name is typed with two leading spaces and one trailing space. The branch and folder come
  // out as plain "feat", so the name is trimmed before creation.
  const auto outcome = press(typing(U"  feat ") + std::vector{key(Kind::Enter)});

  EXPECT_EQ(outcome_text(outcome), "RunForeground " + created.string());
  EXPECT_TRUE(std::filesystem::is_directory(created));
  EXPECT_EQ(repo.git({"-C", created.string(), "symbolic-ref", "--short", "HEAD"}), "feat\n");
  EXPECT_EQ(test::modal_text(app.modal), "none");
  EXPECT_EQ(app.toast, "created feat ← main");
  EXPECT_TRUE(app.needs_reload);
  // The handler leaves foreground_path unset; the created path travels only in the RunForeground
  // outcome.
  EXPECT_FALSE(app.foreground_path);
  ASSERT_TRUE(app.current_worktree());
  EXPECT_EQ(app.current_worktree()->path, created);
  // The cursor and focus both move to the new worktree after the reload.
  EXPECT_EQ(app.focus.path, created);
  const auto calls = osascript_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  // The agent starts through one osascript call whose -e script changes into the created worktree,
  // with the path single-quoted, before running 'pi'.
  EXPECT_EQ(calls[0], (std::vector<std::string>{
                          "-e", fmt::format("tell application \"Terminal\" to do script \"cd '{}' "
                                            "&& 'pi'\"",
                                            created.string())}));
  // Starting the agent records exactly one session on the project.
  EXPECT_EQ(project(id).sessions.size(), 1u);
}

TEST_F(DialogTest, ControlPCreatesWithoutAnyAgent) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  app.modal = new_worktree(id, "fix", "main");
  const std::filesystem::path created = tmp / "worktrees" / "proj" / "fix";

  // Other modifiers held with Control do not matter.
  EXPECT_EQ(outcome_text(press(key(U'p', Mod::Control | Mod::Alt))), "Continue");

  EXPECT_TRUE(std::filesystem::is_directory(created));
  EXPECT_EQ(app.toast, "created fix ← main");
  EXPECT_EQ(test::modal_text(app.modal), "none");
  ASSERT_TRUE(app.current_worktree());
  EXPECT_EQ(app.current_worktree()->path, created);
  EXPECT_FALSE(app.foreground_path);
  // Control-p records no session, and osascript_calls_before_marker reports zero for this project,
  // so no agent is launched.
  EXPECT_TRUE(project(id).sessions.empty());
  EXPECT_EQ(osascript_calls_before_marker(id), 0u);
}

TEST_F(DialogTest, CreatedWorktreeBehindASymbolicLinkGetsTheCursor) {
  const orvo::test::GitRepo repo(tmp / "proj");
  std::filesystem::create_directories(tmp / "elsewhere");
  // worktrees is a link to elsewhere, so the new folder sits under the link. The cursor and
  // context line use the elsewhere path, which is the one the listing reports, not the link path.
  std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "worktrees");
  const core::ProjectId id = add_project(repo);
  app.modal = new_worktree(id, "feat", "main");

  EXPECT_EQ(outcome_text(press(key(U'p', Mod::Control))), "Continue");
  const std::filesystem::path listed = tmp / "elsewhere" / "proj" / "feat";
  ASSERT_TRUE(app.current_worktree());
  EXPECT_EQ(app.current_worktree()->path, listed);
  EXPECT_EQ(app.context_line(), "ctx " + listed.string());
}

TEST_F(DialogTest, APickedBaseKeepsWhiteSpaceOtherThanAscii) {
  orvo::test::GitRepo repo(tmp / "proj");
  repo.add_branch("feat\u00A0");
  const core::ProjectId id = add_project(repo);
  app.modal = new_worktree(id, "x ", "main");

  // Control-b opens the picker, "feat" filters it down to the one branch, and Enter returns to the
  // dialog with that branch as the base, trailing U+00A0 included.
  EXPECT_EQ(outcome_text(press(std::vector{key(U'b', Mod::Control)} + typing(U"feat") +
                               std::vector{key(Kind::Enter)})),
            "Continue");
  // The name's trailing ASCII space is still in the dialog. Trimming happens only at creation, as
  // the toast and the folder "x" show.
  EXPECT_EQ(test::modal_text(app.modal), "NewWorktree proj name=x  base=feat\u00A0 field=0");
  EXPECT_EQ(outcome_text(press(key(U'p', Mod::Control))), "Continue");
  EXPECT_EQ(app.toast, "created x ← feat\u00A0");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "worktrees" / "proj" / "x"));
}

// Option-Space types U+00A0 on a Mac: a name that ends in it would make a branch and a folder that
// look like "feat" and are not.
TEST_F(DialogTest, ATypedNameLosesEveryBlankAtItsEnds) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  // The name is wrapped in U+3000, U+00A0 and U+2009. All three are stripped, so git lists only
  // the branch "feat" and no look-alike.
  app.modal = new_worktree(id, "\u3000feat\u00A0\u2009", "main");
  EXPECT_EQ(outcome_text(press(key(U'p', Mod::Control))), "Continue");
  EXPECT_EQ(app.toast, "created feat ← main");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "worktrees" / "proj" / "feat"));
  EXPECT_EQ(repo.git({"branch", "--list", "--format=%(refname:short)", "feat*"}), "feat\n");

  // A name made only of U+00A0 trims to empty and is refused like an empty name.
  app.modal = new_worktree(id, "\u00A0", "main");
  EXPECT_EQ(outcome_text(press(key(U'p', Mod::Control))), "Continue");
  EXPECT_EQ(app.toast, "name and base required");
}

TEST_F(DialogTest, CreationThatCannotRunClosesTheDialogWithAMessage) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  std::filesystem::create_directories(tmp / "worktrees" / "proj" / "taken");
  struct Case {
    const char* label;
    NewWorktree dialog;
    KeyEvent key;
    testing::Matcher<const std::string&> toast;
  };
  // Each failure closes the dialog, sets a toast, leaves needs_reload false and starts no
  // foreground run. needs_reload is cleared per case so that a stale true cannot mask a wrong set.
  // The git refusal is matched by IsGitRefusal, using the prefix and the refused base, rather than
  // by a literal.
  const Case cases[] = {
      {"a name of blanks only", new_worktree(id, " \t ", "main"), key(Kind::Enter),
       "name and base required"},
      {"an empty base", new_worktree(id, "x", "   "), key(U'p', Mod::Control),
       "name and base required"},
      {"the directory exists already", new_worktree(id, "taken", "main"), key(Kind::Enter),
       "create failed: path already exists: " + (tmp / "worktrees" / "proj" / "taken").string()},
      {"git refuses the base", new_worktree(id, "x", "nope"), key(U'p', Mod::Control),
       orvo::test::IsGitRefusal("create failed: ", "nope")},
      {"the project is gone", new_worktree(test::project_id(9), "x", "main"), key(Kind::Enter),
       "create failed: project not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    app.modal = c.dialog;
    app.needs_reload = false;
    EXPECT_EQ(outcome_text(press(c.key)), "Continue");
    EXPECT_THAT(app.toast, c.toast);
    EXPECT_EQ(test::modal_text(app.modal), "none");
    EXPECT_FALSE(app.needs_reload);
    EXPECT_FALSE(app.foreground_path);
  }
  // After all five failures the repository still has only main, the project has no session, and no
  // agent call was made.
  EXPECT_EQ(local_branches(repo), "main\n");
  EXPECT_TRUE(project(id).sessions.empty());
  EXPECT_EQ(osascript_calls_before_marker(id), 0u);
}

TEST_F(DialogTest, FailedCreationIsLoggedAsAnError) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  const std::filesystem::path taken = tmp / "worktrees" / "proj" / "taken";
  std::filesystem::create_directories(taken);
  // The filter reads as target=level and keeps error lines from orvo_ui::app, which the capture
  // below must contain.
  core::log::init("orvo_ui::app=error", false);
  orvo::test::StderrCapture captured;

  app.modal = new_worktree(id, "taken", "main");
  // Only success is checked: a failed creation is reported by toast and log, not as an error
  // outcome.
  ASSERT_TRUE(press(key(Kind::Enter)));

  const std::string text = captured.text();
  EXPECT_NE(text.find(" ERROR orvo_ui::app: create worktree error=path already exists: " +
                      taken.string() + "\n"),
            std::string::npos)
      << text;
}

TEST_F(DialogTest, ControlBOpensThePickerWithTheBranchesAndParksTheDialog) {
  orvo::test::GitRepo repo(tmp / "proj");
  repo.add_origin(tmp / "origin.git", "main");
  repo.add_branch("feat/mango");
  repo.add_branch("Mapper");
  const core::ProjectId id = add_project(repo);
  // A stale parked dialog for another project must be replaced by the one being parked now.
  app.pending = PendingNew{"old", "old", "old", test::project_id(9)};
  app.modal = new_worktree(id, "wip", "dev", 0);

  EXPECT_EQ(outcome_text(press(key(U'b', Mod::Control))), "Continue");

  ASSERT_TRUE(app.modal && std::holds_alternative<PickBase>(*app.modal));
  const auto& picker = std::get<PickBase>(*app.modal);
  // Local and remote-tracking branches are listed together in byte order, so the upper-case
  // "Mapper" precedes "feat/mango".
  EXPECT_EQ(picker.branches,
            (std::vector<std::string>{"Mapper", "feat/mango", "main", "origin/main"}));
  EXPECT_EQ(picker.filter, "");
  // The picker opens unfiltered, with the first branch selected.
  EXPECT_EQ(picker.selected, 0u);
  EXPECT_EQ(picker.project_id, id);
  ASSERT_TRUE(app.pending);
  EXPECT_EQ(app.pending->project_name, "proj");
  EXPECT_EQ(app.pending->name, "wip");
  EXPECT_EQ(app.pending->base, "dev");
  // pending keeps the dialog's name, base and project so that leaving the picker can rebuild it.
  EXPECT_EQ(app.pending->project_id, id);
}

TEST_F(DialogTest, PickerOfARepositoryWithoutBranches) {
  const orvo::test::GitRepo repo(tmp / "proj", "main", false);
  const core::ProjectId id = add_project(repo);
  struct Case {
    const char* label;
    KeyEvent key;
    std::string expected;
    bool still_parked;
  };
  // With no branches nothing is visible. Enter closes the picker and leaves the dialog parked in
  // pending, while Esc restores the dialog with field 1, the base, active.
  const Case cases[] = {
      {"Enter closes without the dialog", key(Kind::Enter), "none", true},
      {"Esc brings the dialog back at its base", key(Kind::Esc),
       "NewWorktree proj name=wip base=main field=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    app.modal = new_worktree(id, "wip", "main");
    ASSERT_TRUE(press(key(U'b', Mod::Control)));
    // The picker still opens, with an empty visible list.
    EXPECT_EQ(test::modal_text(app.modal), "PickBase filter= selected=0 visible=");
    EXPECT_EQ(outcome_text(press(c.key)), "Continue");
    EXPECT_EQ(test::modal_text(app.modal), c.expected);
    EXPECT_EQ(app.pending.has_value(), c.still_parked);
  }
}

TEST_F(DialogTest, UnreadableBranchesKeepTheDialogAsItWas) {
  const core::ProjectId gone = test::project_id(9);
  app.modal = new_worktree(gone, "wip", "dev", 1);

  EXPECT_EQ(outcome_text(press(key(U'b', Mod::Control))), "Continue");

  // When the branches cannot be listed, the dialog is put back exactly as it was, field 1
  // included, and nothing is parked.
  EXPECT_EQ(app.toast, "branches: project not found: " + gone.to_string());
  EXPECT_EQ(test::modal_text(app.modal), "NewWorktree proj name=wip base=dev field=1");
  EXPECT_FALSE(app.pending);
}

PickBase picker(const core::ProjectId& id) {
  // Five branches, an empty filter, and selected 0. selected indexes the visible (filtered) list,
  // not the full one.
  return PickBase{{"Mapper", "feat/mango", "main", "origin/main", "release"}, "", id, 0};
}

TEST_F(DialogTest, PickerFiltersAndMoves) {
  struct Case {
    const char* label;
    std::vector<KeyEvent> keys;
    std::string expected;
  };
  const std::string all = "Mapper|feat/mango|main|origin/main|release";
  const std::string ma = "feat/mango|main|origin/main";
  // In the picker, j and k move rather than type, whatever the modifiers. Alt with a letter types
  // it, Control with a letter does nothing, and any filter edit, even Backspace on an empty
  // filter, resets selected to 0. Moves are clamped to the visible range: "ma" leaves three
  // branches, so five Downs stop at index 2, and with nothing visible Down keeps 0.
  const Case cases[] = {
      {"opens on the first branch", {}, "PickBase filter= selected=0 visible=" + all},
      {"the filter is a case-sensitive substring", typing(U"ma"),
       "PickBase filter=ma selected=0 visible=" + ma},
      {"an upper-case filter", typing(U"Ma"), "PickBase filter=Ma selected=0 visible=Mapper"},
      {"j moves instead of typing", typing(U"maj"), "PickBase filter=ma selected=1 visible=" + ma},
      {"j and k move with any modifiers",
       {key(U'j', Mod::Control), key(U'j', Mod::Alt), key(U'k', Mod::Control)},
       "PickBase filter= selected=1 visible=" + all},
      {"Down stops at the last visible branch", typing(U"ma") + std::vector(5, key(Kind::Down)),
       "PickBase filter=ma selected=2 visible=" + ma},
      {"Down with nothing visible changes nothing", typing(U"zz") + std::vector{key(Kind::Down)},
       "PickBase filter=zz selected=0 visible="},
      {"Up and k stop at the first",
       {key(Kind::Up), key(U'k')},
       "PickBase filter= selected=0 visible=" + all},
      {"Up after Down",
       {key(Kind::Down), key(Kind::Down), key(Kind::Up)},
       "PickBase filter= selected=1 visible=" + all},
      {"Backspace puts the cursor on the first visible branch",
       typing(U"maj") + std::vector{key(U'j'), key(Kind::Backspace)},
       "PickBase filter=m selected=0 visible=feat/mango|main|origin/main"},
      {"Backspace on an empty filter still resets the cursor",
       {key(Kind::Down), key(Kind::Backspace)},
       "PickBase filter= selected=0 visible=" + all},
      {"typing resets the cursor",
       {key(Kind::Down), key(U'e')},
       "PickBase filter=e selected=0 visible=Mapper|feat/mango|release"},
      {"Alt with a letter types it",
       {key(U'r', Mod::Alt)},
       "PickBase filter=r selected=0 visible=Mapper|origin/main|release"},
      {"Control with a letter changes nothing",
       {key(Kind::Down), key(U'e', Mod::Control)},
       "PickBase filter= selected=1 visible=" + all},
      {"other keys change nothing",
       {key(Kind::Down), key(Kind::Tab), key(Kind::Left), key(Kind::Delete), key(Kind::PageDown)},
       "PickBase filter= selected=1 visible=" + all},
  };
  const core::ProjectId id = test::project_id(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh picker per case, since earlier cases leave a filter or selection behind.
    app.modal = picker(id);
    EXPECT_EQ(outcome_text(press(c.keys)), "Continue");
    EXPECT_EQ(test::modal_text(app.modal), c.expected);
  }
}

TEST_F(DialogTest, PickerWaysOut) {
  struct Case {
    const char* label;
    std::vector<KeyEvent> keys;
    std::string expected;
    bool still_parked;
  };
  // Enter on a visible branch rebuilds the parked dialog with that base and field 0. Esc rebuilds
  // it unchanged with field 1. Enter with nothing visible closes everything and keeps pending. For
  // example, "ma" then j selects index 1 of feat/mango|main|origin/main, which is main.
  const Case cases[] = {
      {"Enter puts the pick into the base and types in the name",
       {key(Kind::Enter)},
       "NewWorktree proj name=wip base=Mapper field=0",
       false},
      {"Enter picks among the visible branches", typing(U"maj") + std::vector{key(Kind::Enter)},
       "NewWorktree proj name=wip base=main field=0", false},
      {"Esc brings the dialog back unchanged at its base",
       typing(U"ma") + std::vector{key(Kind::Esc)}, "NewWorktree proj name=wip base=dev field=1",
       false},
      {"Enter with nothing visible closes and keeps the dialog parked",
       typing(U"zz") + std::vector{key(Kind::Enter)}, "none", true},
  };
  const core::ProjectId id = test::project_id(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rebuilt dialog takes its name "wip" and base "dev" from pending, not from the picker.
    app.pending = PendingNew{"proj", "wip", "dev", id};
    app.modal = picker(id);
    EXPECT_EQ(outcome_text(press(c.keys)), "Continue");
    EXPECT_EQ(test::modal_text(app.modal), c.expected);
    EXPECT_EQ(app.pending.has_value(), c.still_parked);
    if (app.modal) {
      // A rebuilt dialog always belongs to the picker's project.
      EXPECT_EQ(std::get<NewWorktree>(*app.modal).project_id, id);
    }
  }
}

TEST_F(DialogTest, QuickBaseDialog) {
  const orvo::test::GitRepo repo(tmp / "proj");
  // Registering sets the quick base to the repository's default base.
  const core::ProjectId id = add_project(repo);
  struct Case {
    const char* label;
    std::string input;
    std::vector<KeyEvent> keys;
    std::string expected;
    std::string toast;
    std::string stored;
  };
  const Case cases[] = {
      {"typing with Shift or Alt",
       "",
       {key(U'D', Mod::Shift), key(U'v', Mod::Alt)},
       "QuickBase proj input=Dv",
       "",
       "main"},
      {"Control with a letter types nothing",
       "a",
       {key(U'v', Mod::Control)},
       "QuickBase proj input=a",
       "",
       "main"},
      {"Backspace removes one character",
       "ma",
       {key(Kind::Backspace)},
       "QuickBase proj input=m",
       "",
       "main"},
      {"other keys change nothing",
       "a",
       {key(Kind::Tab), key(Kind::Up)},
       "QuickBase proj input=a",
       "",
       "main"},
      {"Enter with blanks only keeps the blanks",
       "  ",
       {key(Kind::Enter)},
       "QuickBase proj input=  ",
       "empty base",
       "main"},
      {"Esc closes without saving", "dev", {key(Kind::Esc)}, "none", "", "main"},
      {"Enter keeps white space other than ASCII",
       " dev\u00A0\t",
       {key(Kind::Enter)},
       "none",
       "quick base saved",
       "dev\u00A0"},
      {"Enter saves the trimmed base",
       " dev ",
       {key(Kind::Enter)},
       "none",
       "quick base saved",
       "dev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    app.modal = QuickBase{"proj", c.input, id};
    app.toast.clear();
    EXPECT_EQ(outcome_text(press(c.keys)), "Continue");
    EXPECT_EQ(test::modal_text(app.modal), c.expected);
    EXPECT_EQ(app.toast, c.toast);
    EXPECT_EQ(app.needs_reload, c.toast == "quick base saved");
    // The stored value is read back through the runtime after each case; saving cases overwrite it
    // in order.
    EXPECT_EQ(project(id).project.quick_base, c.stored);
  }
  // Reopening the default store from disk shows "dev", the last value saved, so the save reached
  // storage.
  auto reopened = store::Store::open_default();
  ASSERT_TRUE(reopened);
  ASSERT_EQ(reopened->data().projects.size(), 1u);
  EXPECT_EQ(reopened->data().projects[0].quick_base, "dev");
}

TEST_F(DialogTest, FailedQuickBaseSaveEndsTheInterfaceWithTheError) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  break_state_dir();
  app.modal = QuickBase{"proj", "dev", id};

  // Unlike the other dialog failures, a store write error comes back as the key's error outcome,
  // which ends the interface. The dialog is still closed, with no toast and no reload.
  const auto outcome = press(key(Kind::Enter));

  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "io: File exists (os error 17)");
  EXPECT_EQ(outcome.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_EQ(test::modal_text(app.modal), "none");
  EXPECT_TRUE(app.toast.empty());
  EXPECT_FALSE(app.needs_reload);
}

TEST_F(DialogTest, AddProjectDialog) {
  const orvo::test::GitRepo repo(tmp / "proj");
  std::filesystem::create_directories(tmp / "plain");
  // The plain directory path is padded with a space on each side; a failed add keeps the padded
  // text in the dialog as typed.
  const std::string plain = " " + (tmp / "plain").string() + " ";
  struct Case {
    const char* label;
    std::string input;
    std::vector<KeyEvent> keys;
    std::string expected;
    std::string toast;
    std::size_t projects;
  };
  // A failed add leaves the dialog open with its input and an "add failed" toast. Even an empty
  // input is submitted. Only the last case registers a project, and only there does the dialog
  // close.
  const Case cases[] = {
      {"typing with Shift or Alt",
       "",
       {key(U'A', Mod::Shift), key(U'b', Mod::Alt)},
       "AddProject input=Ab",
       "",
       0},
      {"Control with a letter types nothing",
       "a",
       {key(U'b', Mod::Control)},
       "AddProject input=a",
       "",
       0},
      {"Backspace removes one character",
       "/é",
       {key(Kind::Backspace)},
       "AddProject input=/",
       "",
       0},
      {"Esc closes", "/x", {key(Kind::Esc)}, "none", "", 0},
      {"a path outside any repository keeps the dialog as typed",
       plain,
       {key(Kind::Enter)},
       "AddProject input=" + plain,
       "add failed: git failed (128): fatal: not a git repository (or any of the parent "
       "directories): .git",
       0},
      {"an empty input is sent too",
       "",
       {key(Kind::Enter)},
       "AddProject input=",
       "add failed: not a git repository: ",
       0},
      {"a repository is registered from the trimmed path",
       " " + repo.path().string() + "\t",
       {key(Kind::Enter)},
       "none",
       "project added",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    app.modal = AddProject{c.input};
    app.toast.clear();
    EXPECT_EQ(outcome_text(press(c.keys)), "Continue");
    EXPECT_EQ(test::modal_text(app.modal), c.expected);
    EXPECT_EQ(app.toast, c.toast);
    // needs_reload is expected to be set only by a successful registration.
    EXPECT_EQ(app.needs_reload, c.projects > 0);
    // The count comes from the runtime snapshot and stays at 0 until the final, registering case.
    EXPECT_EQ(rt().snapshot().projects.size(), c.projects);
  }
}

TEST_F(DialogTest, ConfirmDeleteDialog) {
  orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  struct Case {
    const char* label;
    KeyEvent key;
    std::string expected;
    std::string toast;
    bool removed;
  };
  // Only y, in either case and with any modifier, removes. n or Esc closes. Every other key,
  // including Enter, Shift-N and Control-c, leaves the dialog open.
  const Case cases[] = {
      {"N keeps it", key(U'N', Mod::Shift), "ConfirmDelete", "", false},
      {"Control-c keeps it", key(U'c', Mod::Control), "ConfirmDelete", "", false},
      {"Enter keeps it", key(Kind::Enter), "ConfirmDelete", "", false},
      {"n closes", key(U'n'), "none", "", false},
      {"Esc closes", key(Kind::Esc), "none", "", false},
      {"y removes", key(U'y'), "none", "worktree removed", true},
      {"Y removes", key(U'Y', Mod::Shift), "none", "worktree removed", true},
      {"Control-y removes too", key(U'y', Mod::Control), "none", "worktree removed", true},
  };
  // n numbers each case's worktree and branch, so cases never reuse a path or branch name.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::filesystem::path wt = tmp / "wt" / std::to_string(++n);
    repo.add_worktree(wt, "b" + std::to_string(n));
    // An untracked file: only a forced removal takes the worktree.
    orvo::test::write_file(wt / "scratch.txt", "unsaved");
    app.modal = ConfirmDelete{wt, id};
    app.toast.clear();
    app.needs_reload = false;
    EXPECT_EQ(outcome_text(press(c.key)), "Continue");
    // An open dialog renders with its path, so the expected text is built from wt.
    EXPECT_EQ(test::modal_text(app.modal),
              c.expected == "none" ? "none" : "ConfirmDelete " + wt.string());
    EXPECT_EQ(app.toast, c.toast);
    // A removal sets needs_reload, and a kept or closed dialog does not.
    EXPECT_EQ(app.needs_reload, c.removed);
    EXPECT_EQ(std::filesystem::exists(wt), !c.removed);
  }
}

TEST_F(DialogTest, AWorktreeNamedWithALineFeedIsRemovedAsItself) {
  orvo::test::GitRepo repo(tmp / "proj");
  const std::filesystem::path plain = tmp / "a";
  const std::filesystem::path nl = tmp / "a\nb";
  repo.add_worktree(plain, "plain");
  repo.add_worktree(nl, "nl");
  orvo::test::write_file(plain / "scratch.txt", "unsaved");
  add_project(repo);
  // Rows: the project, proj, a, a<LF>b.
  app.selected = 3;
  // d on the selected row opens ConfirmDelete for that row's path, here the one containing a line
  // feed.
  ASSERT_TRUE(app.handle_key(key(U'd')));
  EXPECT_EQ(test::modal_text(app.modal), "ConfirmDelete " + nl.string());

  EXPECT_EQ(outcome_text(press(key(U'y'))), "Continue");
  EXPECT_EQ(app.toast, "worktree removed");
  EXPECT_FALSE(std::filesystem::exists(nl));
  // The neighbouring worktree "a", whose path is the part before the line feed, keeps its
  // untracked file, so the removal was not cut at the line feed.
  EXPECT_EQ(orvo::test::read_file(plain / "scratch.txt"), "unsaved");
  EXPECT_EQ(repo.git({"-C", plain.string(), "status", "--porcelain"}), "?? scratch.txt\n");
}

TEST_F(DialogTest, FailedRemovalStillReloads) {
  const orvo::test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add_project(repo);
  const std::filesystem::path nowhere = tmp / "nowhere";
  app.modal = ConfirmDelete{nowhere, id};

  EXPECT_EQ(outcome_text(press(key(U'y'))), "Continue");

  // Even when git refuses, the dialog closes and needs_reload is set, unlike a failed creation,
  // which leaves it false.
  EXPECT_EQ(app.toast,
            fmt::format("remove failed: git failed (128): fatal: '{}' is not a working tree",
                        nowhere.string()));
  EXPECT_EQ(test::modal_text(app.modal), "none");
  EXPECT_TRUE(app.needs_reload);
}

}  // namespace
}  // namespace orvo::ui
