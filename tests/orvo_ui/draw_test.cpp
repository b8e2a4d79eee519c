/*
 * Draws a UiApp into an off-screen term::Buffer and checks the result cell by cell: the main list
 * view with its header, bordered list box, context row, rule and help row, and each dialog laid
 * over that view. Helpers build the expected text: frame draws a whole buffer, region cuts out a
 * rectangle, boxed and dialog rebuild bordered rows, and confirmed_path pulls the path lines out
 * of a Confirm Delete dialog. Most tests start from three_projects, and their expected strings and
 * cell coordinates depend on its row layout. Other tests cover scrolling, clipping in short or
 * narrow terminals, and the escaping of paths in the delete confirmation.
 */
#include "orvo_ui/draw.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "orvo_term/fixtures.hpp"
#include "orvo_ui/fixtures.hpp"

namespace orvo::ui {
namespace {

using term::Buffer;
using term::Cell;
using term::Color;
using term::display_width;
using term::kBlack;
using term::kCyan;
using term::kDarkGray;
using term::kGray;
using term::kGreen;
using term::kReset;
using term::kWhite;
using term::kYellow;
using term::Modifier;
using term::Rect;
using term::test::rows;
using test::pad;
using test::project;
using test::project_id;
using test::repeat;
using test::worktree;

// Background of the highlighted list row. Only the cells inside the box border get it, as the
// style test checks for x 1 to 58 of a 60-cell frame.
const Color kHighlightBg = Color::rgb(40, 44, 52);
// The help row with no dialog open. It is longer than 80 cells, so a 60-cell frame shows it up to
// "· b" and an 80-cell frame up to "· d".
const std::string kMainHelp =
    "j/k move · enter select · n new-wt · p pi · e editor · b quick-base · a add · d del-wt · "
    "r refresh · q quit";

// alpha with three worktrees (rows 0-3), beta without cached worktrees (row 4), gamma with one
// (rows 5-6); the focus is on alpha-feat (row 2).
UiApp three_projects() {
  // The app is given nullptr and filled from an in-memory snapshot only, so each call yields the
  // same projects, worktrees and focus.
  UiApp app(nullptr);
  app.reload_from_snapshot(core::RuntimeSnapshot{
      .projects = {project(1, "alpha", "origin/main",
                           {worktree("/w/alpha", "main", true), worktree("/w/alpha-feat", "feat/x"),
                            worktree("/w/alpha-det", std::nullopt)}),
                   project(2, "beta", std::nullopt),
                   project(3, "gamma", "dev", {worktree("/w/gamma", "trunk", true)})},
      .focus = {.path = "/w/alpha-feat", .project_id = project_id(1)},
  });
  return app;
}

Buffer frame(const UiApp& app, std::uint16_t width, std::uint16_t height) {
  // The buffer starts at the origin, so buffer coordinates equal the screen coordinates used in
  // the expectations.
  Buffer buf(Rect{0, 0, width, height});
  draw(app, buf);
  return buf;
}

// The symbols inside `rect`, row by row, blanks kept.
std::vector<std::string> region(const Buffer& buf, Rect rect) {
  std::vector<std::string> out;
  // Rows run from rect.y up to but not including rect.bottom(), and columns likewise, so Rect{14,
  // 7, 52, 10} yields 10 strings.
  for (std::uint16_t y = rect.y; y < rect.bottom(); ++y) {
    std::string row;
    for (std::uint16_t x = rect.x; x < rect.right(); ++x) {
      row += buf.at(x, y).symbol;
    }
    out.push_back(std::move(row));
  }
  return out;
}

// A list box row of a frame `width` cells wide.
std::string boxed(const std::string& content, std::size_t width) {
  // The two border cells take 2 of the width, and pad measures display cells rather than bytes.
  // For a 60-cell frame the content is padded to 58 cells between the bars; wider content is not
  // cut.
  return "│" + pad(content, width - 2) + "│";
}

// A dialog box `width` cells wide with `title` and `lines`, filled to `height` rows.
std::vector<std::string> dialog(std::string_view title, std::vector<std::string> lines,
                                std::size_t width, std::size_t height) {
  std::vector<std::string> out;
  // The title sits right after the corner and dashes fill the rest. " New Worktree " is 14 cells,
  // so a 52-cell box gets 52 - 2 - 14 = 36 dashes.
  out.push_back("┌" + std::string(title) + repeat("─", width - 2 - display_width(title)) + "┐");
  // Lines are cut, or filled with empty strings, to the height - 2 inner rows. A 10-row box
  // therefore always has 8 body rows, and boxed pads the blank ones.
  lines.resize(height - 2);
  for (const std::string& line : lines) {
    out.push_back(boxed(line, width));
  }
  out.push_back("└" + repeat("─", width - 2) + "┘");
  return out;
}

TEST(Draw, MainViewFrame) {
  // At 60x12, row 0 is the header and rows 1 to 8 are the list box with six inner rows. Row 9 is
  // the context, row 10 the rule, and row 11 the help text cut to 60 cells. The focused alpha-feat
  // is list row 2, so its marker lands on buffer row 4.
  const Buffer buf = frame(three_projects(), 60, 12);
  EXPECT_EQ(rows(buf), (std::vector<std::string>{
                           " Orvo · worktree agent shell · 3 projects",
                           "┌ Projects / Worktrees " + repeat("─", 36) + "┐",
                           boxed("  ▼ alpha  origin/main", 60),
                           boxed("    alpha  [main] main", 60),
                           boxed("›   alpha-feat  [feat/x]", 60),
                           boxed("    alpha-det  [detached]", 60),
                           boxed("  ▼ beta  ∅ quick base", 60),
                           boxed("  ▼ gamma  dev", 60),
                           "└" + repeat("─", 58) + "┘",
                           "ctx /w/alpha-feat",
                           repeat("─", 60),
                           "j/k move · enter select · n new-wt · p pi · e editor · b",
                       }));
}

TEST(Draw, StylesOfHeaderRowsHighlightContextAndHelp) {
  const Buffer buf = frame(three_projects(), 60, 12);
  // For each column, the header, context, rule and help rows are styled across the full width. The
  // highlight on row 4 stops short of the border cells 0 and 59.
  for (std::uint16_t x = 0; x < 60; ++x) {
    SCOPED_TRACE(x);
    const Cell& header = buf.at(x, 0);
    EXPECT_EQ(header.fg, kBlack);
    EXPECT_EQ(header.bg, kCyan);
    EXPECT_EQ(header.modifier, Modifier::Bold);
    EXPECT_EQ(buf.at(x, 9).fg, kYellow);
    EXPECT_EQ(buf.at(x, 10).fg, kDarkGray);
    EXPECT_EQ(buf.at(x, 11).fg, kDarkGray);
    const bool inside = x >= 1 && x <= 58;
    EXPECT_EQ(buf.at(x, 4).bg, inside ? kHighlightBg : kReset);
    EXPECT_EQ(buf.at(x, 4).modifier, inside ? Modifier::Bold : Modifier::None);
    EXPECT_EQ(buf.at(x, 3).bg, kReset);
  }
  struct Case {
    const char* what;
    std::uint16_t x, y;
    Color fg;
    Modifier modifier;
  };
  // Columns follow the strings of MainViewFrame. In "│  ▼ alpha  origin/main" the triangle is at x
  // 3, the name ends at x 9 and the quick base starts at x 12. In the highlighted row the label
  // starts at x 5 and the branch bracket at x 17.
  const Case cases[] = {
      {"project triangle", 3, 2, kCyan, Modifier::Bold},
      {"project name", 9, 2, kCyan, Modifier::Bold},
      {"quick base gap", 10, 2, kDarkGray, Modifier::None},
      {"quick base", 12, 2, kDarkGray, Modifier::None},
      {"missing quick base", 10, 6, kDarkGray, Modifier::None},
      {"worktree indent", 3, 3, kReset, Modifier::None},
      {"worktree label", 5, 3, kWhite, Modifier::None},
      {"branch", 12, 3, kGray, Modifier::None},
      {"main suffix", 21, 3, kGray, Modifier::None},
      {"highlighted label", 5, 4, kWhite, Modifier::Bold},
      {"highlighted branch", 17, 4, kGray, Modifier::Bold},
      {"highlight symbol", 1, 4, kReset, Modifier::Bold},
      {"list border", 0, 4, kReset, Modifier::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(buf.at(c.x, c.y).fg, c.fg);
    EXPECT_EQ(buf.at(c.x, c.y).modifier, c.modifier);
  }
  // row_text keeps the blanks, showing that filler follows the project count, and the loop above
  // found a cyan background on every one of those cells.
  EXPECT_TRUE(buf.row_text(0).starts_with(" Orvo · worktree agent shell · 3 projects "));
}

TEST(Draw, NoProjectsShowsAnEmptyBoxWithNothingHighlighted) {
  UiApp app(nullptr);
  // An empty snapshot has no projects, no worktrees and no focus.
  app.reload_from_snapshot({});
  const Buffer buf = frame(app, 60, 12);
  const std::vector<std::string> shown = rows(buf);
  EXPECT_EQ(shown[0], " Orvo · worktree agent shell · 0 projects");
  // Rows 2 to 7 are the six inner rows of the box, all blank.
  for (std::size_t y = 2; y < 8; ++y) {
    EXPECT_EQ(shown[y], boxed("", 60));
  }
  EXPECT_EQ(shown[9], "ctx (none) — press `a` to add a repo");
  // With no rows there is nothing to highlight, so no cell of the list box area, rows 1 to 8,
  // carries a background.
  for (std::uint16_t y = 1; y < 9; ++y) {
    for (std::uint16_t x = 0; x < 60; ++x) {
      ASSERT_EQ(buf.at(x, y).bg, kReset) << x << "," << y;
    }
  }
}

TEST(Draw, CursorBeyondTheLastRowIsDrawnOnTheLastRow) {
  UiApp app = three_projects();
  // The list has seven rows, 0 to 6. A cursor of 99 is drawn on row 6, gamma's worktree at buffer
  // row 8, and the focused alpha-feat on row 4 no longer carries the marker.
  app.selected = 99;
  const std::vector<std::string> shown = rows(frame(app, 60, 24));
  EXPECT_EQ(shown[8], boxed("›   gamma  [trunk] main", 60));
  EXPECT_EQ(shown[4], boxed("    alpha-feat  [feat/x]", 60));
}

TEST(Draw, ListWindowEndsAtTheCursorOnceItPassesTheBox) {
  // One project with 20 worktrees makes 21 list rows, with list row i + 1 showing wt-i, while a
  // 12-row frame shows six of them.
  std::vector<core::WorktreeView> worktrees;
  for (int i = 0; i < 20; ++i) {
    worktrees.push_back(worktree(fmt::format("/w/wt-{:02}", i), "b"));
  }
  UiApp app(nullptr);
  app.reload_from_snapshot(
      core::RuntimeSnapshot{.projects = {project(1, "big", "main", worktrees)}, .focus = {}});
  struct Case {
    std::size_t selected;
    std::vector<std::string> list;
  };
  // Selected 5 still fits in the first six rows, so nothing scrolls. Selected 10 puts the window
  // on rows 5 to 10, wt-04 to wt-09, with the cursor last. 99 is taken as row 20 and shows wt-14
  // to wt-19.
  const Case cases[] = {
      {5,
       {"  ▼ big  main", "    wt-00  [b]", "    wt-01  [b]", "    wt-02  [b]", "    wt-03  [b]",
        "›   wt-04  [b]"}},
      {10,
       {"    wt-04  [b]", "    wt-05  [b]", "    wt-06  [b]", "    wt-07  [b]", "    wt-08  [b]",
        "›   wt-09  [b]"}},
      {99,
       {"    wt-14  [b]", "    wt-15  [b]", "    wt-16  [b]", "    wt-17  [b]", "    wt-18  [b]",
        "›   wt-19  [b]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    app.selected = c.selected;
    const std::vector<std::string> shown = rows(frame(app, 60, 12));
    for (std::size_t r = 0; r < c.list.size(); ++r) {
      EXPECT_EQ(shown[2 + r], boxed(c.list[r], 60));
    }
  }
}

TEST(Draw, ContextRowShowsTheMessageUntilItExpires) {
  UiApp app = three_projects();
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(1);
  // A shown toast is appended to the context row after "  ·  ".
  app.show_toast("refreshed", t0);
  EXPECT_EQ(rows(frame(app, 60, 12))[9], "ctx /w/alpha-feat  ·  refreshed");
  // Six seconds after t0 the toast has expired, and the context row returns to the focus path
  // alone.
  app.expire_toast(t0 + std::chrono::seconds(6));
  EXPECT_EQ(rows(frame(app, 60, 12))[9], "ctx /w/alpha-feat");

  // git's error output has several lines; the row shows the first, as a paragraph's text does.
  app.show_toast("create failed: git failed (128): Preparing\nfatal: bad", t0);
  // An 80-cell frame fits the whole first line. The second line does not spill into row 10, which
  // keeps its rule.
  const std::vector<std::string> shown = rows(frame(app, 80, 12));
  EXPECT_EQ(shown[9], "ctx /w/alpha-feat  ·  create failed: git failed (128): Preparing");
  EXPECT_EQ(shown[10], repeat("─", 80));
}

TEST(Draw, HelpTextFollowsTheOpenDialog) {
  struct Case {
    std::optional<Modal> modal;
    std::string help;
  };
  // Each dialog kind has its own help line, and help_text returns the same string that draw puts
  // on the bottom row.
  const std::vector<Case> cases = {
      {std::nullopt, kMainHelp},
      {NewWorktree{},
       "name/base · Tab switch · Enter create+pi · Ctrl-p create only · Ctrl-b pick base · Esc"},
      {QuickBase{}, "type origin/main · Enter save · Esc"},
      {AddProject{}, "absolute git path · Enter · Esc"},
      {ConfirmDelete{}, "y delete · n/Esc cancel"},
      {PickBase{}, "type filter · j/k · Enter · Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help);
    UiApp app = three_projects();
    app.modal = c.modal;
    EXPECT_EQ(help_text(c.modal), c.help);
    // 120 cells fit the longest help line whole, so row 23 equals help_text exactly.
    EXPECT_EQ(rows(frame(app, 120, 24))[23], c.help);
  }
  // At 80 cells the main help line is cut after "· d".
  EXPECT_EQ(rows(frame(three_projects(), 80, 24))[23],
            "j/k move · enter select · n new-wt · p pi · e editor · b quick-base · a add · d");
}

TEST(Draw, ShortTerminalsKeepTheListAndDropTheLowerRows) {
  // At 40x8 the context row lands on row 6, and row 7 holds only the rule of the help area.
  const std::vector<std::string> eight = rows(frame(three_projects(), 40, 8));
  EXPECT_EQ(eight[6], "ctx /w/alpha-feat");
  EXPECT_EQ(eight[7], repeat("─", 40)) << "the help row has room for its rule only";
  // At 40x5 even the header is gone: the box fills all five rows, with its top border on row 0 and
  // its bottom on row 4.
  const std::vector<std::string> five = rows(frame(three_projects(), 40, 5));
  EXPECT_EQ(five[0], "┌ Projects / Worktrees " + repeat("─", 16) + "┐");
  EXPECT_EQ(five[4], "└" + repeat("─", 38) + "┘");

  UiApp with_dialog = three_projects();
  with_dialog.modal = NewWorktree{.project_name = "alpha"};
  // Frames down to zero cells, with a dialog open, are only drawn. The test passes as long as draw
  // returns, and no cells are checked.
  for (const Rect size : {Rect{0, 0, 0, 0}, Rect{0, 0, 1, 1}, Rect{0, 0, 3, 2}, Rect{0, 0, 7, 9}}) {
    SCOPED_TRACE(size.width);
    Buffer buf(size);
    draw(with_dialog, buf);
  }
}

// 80x24: the dialog box is x14 y7 w52 h10.
constexpr Rect kDialog80x24{14, 7, 52, 10};

TEST(DrawModal, EachDialogsBoxTitleAndBody) {
  struct Case {
    Modal modal;
    std::string_view title;
    std::vector<std::string> lines;
  };
  // Active_field 1 moves the ">" marker to the base line, and the ▋ block follows typed input.
  // Non-UTF-8 bytes, control characters, U+0085 and backslashes are escaped, while U+FFFD and é
  // stay literal. The filter "main" keeps main and feat/main and drops dev.
  const std::vector<Case> cases = {
      {NewWorktree{.project_name = "alpha", .name = "feat-1", .base = "origin/main"},
       " New Worktree ",
       {"project: alpha", "", "> name: feat-1", "  base: origin/main", "",
        "Enter=create+Pi  Ctrl-p=create  Ctrl-b=pick base"}},
      {NewWorktree{.project_name = "alpha", .name = "", .base = "dev", .active_field = 1},
       " New Worktree ",
       {"project: alpha", "", "  name: ", "> base: dev", "",
        "Enter=create+Pi  Ctrl-p=create  Ctrl-b=pick base"}},
      {QuickBase{.project_name = "alpha", .input = "origin/dev"},
       " Quick Base ",
       {"project: alpha", "", "quick base: origin/dev▋"}},
      {AddProject{.input = "/tmp/repo"},
       " Add Project ",
       {"Absolute path to git repo:", "", "/tmp/repo▋"}},
      {AddProject{.input = ""}, " Add Project ", {"Absolute path to git repo:", "", "▋"}},
      {ConfirmDelete{.path = "/w/alpha-feat"},
       " Confirm Delete ",
       {"Force-remove linked worktree?", "/w/alpha-feat", "", "y = yes   n = cancel"}},
      // Bytes that are not UTF-8 as escapes, so that caf\xe9 does not read like its twin
      // caf\uFFFD.
      {ConfirmDelete{.path = "/w/caf\xE9/\xF0\x9F\xA4"},
       " Confirm Delete ",
       {"Force-remove linked worktree?", "/w/caf\\xe9/\\xf0\\x9f\\xa4", "",
        "y = yes   n = cancel"}},
      {ConfirmDelete{.path = "/w/caf\uFFFD"},
       " Confirm Delete ",
       {"Force-remove linked worktree?", "/w/caf\uFFFD", "", "y = yes   n = cancel"}},
      // Control characters as escapes, and a backslash doubled so that "\n" typed in a name
      // cannot pass for a line feed.
      {ConfirmDelete{.path = "/w/a\nb\tc\rd\x1b"
                             "e\x7f\u0085\u00e9\\n"},
       " Confirm Delete ",
       {"Force-remove linked worktree?", "/w/a\\nb\\tc\\rd\\x1be\\x7f\\x85\u00e9\\\\n", "",
        "y = yes   n = cancel"}},
      {PickBase{.branches = {"main", "dev"}, .filter = "zz"},
       " Pick Base Branch ",
       {"filter: zz▋", "", "(no matches)"}},
      {PickBase{.branches = {"main", "dev"}, .filter = "", .selected = 5},
       " Pick Base Branch ",
       {"filter: ▋", ""}},
      {PickBase{.branches = {"main", "dev", "feat/main"}, .filter = "main", .selected = 1},
       " Pick Base Branch ",
       {"filter: main▋", "", "  main", "› feat/main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    UiApp app = three_projects();
    app.modal = c.modal;
    const Buffer buf = frame(app, 80, 24);
    // The 52x10 box sits at x 14, y 7, leaving 14 columns on each side and 7 rows above and below
    // in the 80x24 frame. Border and title cells are cyan and body text is unstyled. Cell (20,
    // 12), inside the box over the list area, has no background.
    EXPECT_EQ(region(buf, kDialog80x24), dialog(c.title, c.lines, 52, 10));
    EXPECT_EQ(buf.at(14, 7).fg, kCyan);
    EXPECT_EQ(buf.at(16, 7).fg, kCyan) << "title";
    EXPECT_EQ(buf.at(65, 12).fg, kCyan);
    EXPECT_EQ(buf.at(15, 8).fg, kReset) << "body";
    EXPECT_EQ(buf.at(20, 12).bg, kReset) << "cleared over the list";
  }
}

TEST(DrawModal, ListStaysVisibleAroundTheBox) {
  UiApp app = three_projects();
  app.modal = AddProject{};
  const std::vector<std::string> shown = rows(frame(app, 80, 24));
  // Only the box's own cells are replaced. List row 2 above it, the start of row 8 to its left and
  // the list border at that row's right end stay drawn.
  EXPECT_EQ(shown[2], boxed("  ▼ alpha  origin/main", 80)) << "above the box";
  EXPECT_EQ(shown[8].substr(0, std::string("│    gamma  [t").size()), "│    gamma  [t")
      << "left of the box";
  EXPECT_EQ(shown[8].substr(shown[8].size() - std::string("│").size()), "│") << "right of it";
}

TEST(DrawModal, NewWorktreeFieldStyles) {
  UiApp app = three_projects();
  app.modal = NewWorktree{.project_name = "alpha", .name = "feat-1", .base = "dev"};
  const Buffer buf = frame(app, 80, 24);
  struct Case {
    const char* what;
    std::uint16_t x, y;
    Color fg;
  };
  // Both field markers are green whichever field is active, field names are unstyled and typed
  // values are white. The values start at x 23 because "> name: " and "  base: " are both 8 cells
  // from the inner edge at x 15.
  const Case cases[] = {
      {"active marker", 15, 10, kGreen}, {"inactive marker", 15, 11, kGreen},
      {"field name", 17, 10, kReset},    {"typed name", 23, 10, kWhite},
      {"typed base", 23, 11, kWhite},    {"project line", 15, 8, kReset},
      {"help line", 15, 13, kReset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(buf.at(c.x, c.y).fg, c.fg);
  }
}

TEST(DrawModal, BodyIsCutAtTheRightEdgeAndTheBottom) {
  UiApp app = three_projects();
  app.modal = NewWorktree{.project_name = "a-very-long-project-name", .name = "x"};
  const Buffer buf = frame(app, 40, 10);
  // At 40x10 the box is 26x4 at x 7, y 3, leaving two inner rows of 24 cells. "project: " plus the
  // first 15 characters of the name fill the first row and the blank line fills the second; the
  // rest of the body is dropped.
  EXPECT_EQ(region(buf, Rect{7, 3, 26, 4}),
            (std::vector<std::string>{"┌ New Worktree " + repeat("─", 10) + "┐",
                                      "│project: a-very-long-pro│", "│                        │",
                                      "└────────────────────────┘"}));
}

// The path lines of the Confirm Delete dialog of `app` in a `width` x `height` frame: the inner
// rows between the question and the blank line, blanks at their ends cut.
std::vector<std::string> confirmed_path(const UiApp& app, std::uint16_t width,
                                        std::uint16_t height) {
  const std::vector<std::string> shown = rows(frame(app, width, height));
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& row : shown) {
    // Collection starts on the row after the question.
    const std::size_t open = row.find("│Force-remove linked worktree?");
    if (open != std::string::npos) {
      inside = true;
      continue;
    }
    if (!inside) {
      continue;
    }
    // In these frames the list box's left border comes before the dialog's, so the second bar is
    // the dialog's left edge.
    const std::size_t left = row.find("│", row.find("│") + 1);  // the list box's border comes first
    std::string line = row.substr(left + std::string("│").size());
    line = line.substr(0, line.find("│"));
    // Trailing blanks are removed, so a path that ends in spaces can only be seen through its
    // escapes.
    line.erase(line.find_last_not_of(' ') + 1);
    // The first blank inner line ends the path lines.
    if (line.empty()) {
      break;
    }
    out.push_back(line);
  }
  return out;
}

UiApp confirming(std::string path) {
  UiApp app = three_projects();
  app.modal = ConfirmDelete{.path = std::move(path)};
  return app;
}

// Names that draw alike must read apart: format characters draw nothing (or reorder the text
// after them), and blanks at the end show nothing.
TEST(DrawModal, ConfirmationShowsWhatWouldOtherwiseReadAlike) {
  struct Case {
    const char* path;
    const char* shown;
  };
  const Case cases[] = {
      {"/w/ab", "/w/ab"},
      {"/w/a\u200Bb", "/w/a\\u{200b}b"},
      {"/w/a\u202Eb", "/w/a\\u{202e}b"},
      {"/w/\U0001F468\u200D\U0001F4BB", "/w/\U0001F468\\u{200d}\U0001F4BB"},
      {"/w/\U0001F468\U0001F4BB", "/w/\U0001F468\U0001F4BB"},
      {"/w/sp", "/w/sp"},
      {"/w/sp ", "/w/sp\\x20"},
      {"/w/sp \u00A0", "/w/sp\\x20\\u{a0}"},
      {"/w/a b", "/w/a b"},
      {" /w/x", "\\x20/w/x"},
      {"/w/e\u0301", "/w/e\u0301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const UiApp app = confirming(c.path);
    EXPECT_EQ(confirmed_path(app, 80, 24), std::vector<std::string>{c.shown});
    for (const std::string& row : rows(frame(app, 80, 24))) {
      // Every drawn row, not only the path lines, is searched for a raw U+202E.
      EXPECT_EQ(row.find("\u202E"), std::string::npos) << "no override reaches the terminal";
    }
  }
}

TEST(DrawModal, ConfirmationWrapsALongPathAndCutsItFromTheLeftOnlyWhereItMustFit) {
  const std::string dir = "/home/someone/src/worktrees/" + std::string(120, 'p') + "/";
  const std::string path = dir + "feature-login-v1";
  // 28 bytes of directories, 120 p's, a slash and the 16-byte name make 165.
  ASSERT_EQ(path.size(), 165U);
  // 120x40: the dialog's inner area is 74 cells wide, with 11 lines for the path.
  EXPECT_EQ(confirmed_path(confirming(path), 120, 40),
            (std::vector<std::string>{path.substr(0, 74), path.substr(74, 74), path.substr(148)}));

  // 80x24: 50 cells wide, 5 lines for the path; the end stays where all of it cannot.
  const std::string longer = dir + std::string(100, 'q') + "/feature-login-v2";
  // longer is 149 + 100 + 17 = 266 bytes, more than 5 lines of 50 cells can hold. The ellipsis
  // takes one cell of the first line, so the last 49 + 4 * 50 = 249 bytes are kept and the first
  // 17 are dropped.
  const std::vector<std::string> cut = confirmed_path(confirming(longer), 80, 24);
  const std::string tail = longer.substr(longer.size() - 249);
  EXPECT_EQ(
      cut, (std::vector<std::string>{"…" + tail.substr(0, 49), tail.substr(49, 50),
                                     tail.substr(99, 50), tail.substr(149, 50), tail.substr(199)}));

  // An escape and a wide character are never split over two lines.
  const std::string wide = "/w/" + repeat("\u754C", 23) + "\u200B" + repeat("\u754C", 3);
  EXPECT_EQ(
      confirmed_path(confirming(wide), 80, 24),
      (std::vector<std::string>{"/w/" + repeat("\u754C", 23), "\\u{200b}" + repeat("\u754C", 3)}));
}

TEST(DrawModal, ConfirmationKeepsThePromptAndThePathInALowDialog) {
  // 80x10: the dialog is 4 rows, 2 inside: a line of the path and the prompt.
  const Buffer buf = frame(confirming("/w/alpha-feat"), 80, 10);
  std::string shown;
  for (const std::string& row : rows(buf)) {
    shown += row + "\n";
  }
  // The question and the blank line give way, while both the path and the prompt keep a row.
  EXPECT_NE(shown.find("│/w/alpha-feat"), std::string::npos) << shown;
  EXPECT_NE(shown.find("│y = yes   n = cancel"), std::string::npos) << shown;
}

TEST(DrawModal, BranchWindowOfThirtyBranches) {
  std::vector<std::string> branches;
  for (int i = 0; i < 30; ++i) {
    branches.push_back(fmt::format("branch-{:02}", i));
  }
  struct Case {
    std::size_t selected;
    std::size_t first;
  };
  // The window shows up to 14 branches and starts six lines above the selection. Selected 7 starts
  // at branch-01, 20 at branch-14 and 29 at branch-23, which shows only seven lines because the
  // list ends there; selections up to 6 start at 0.
  for (const Case c :
       {Case{3, 0}, Case{20, 14}, Case{0, 0}, Case{6, 0}, Case{7, 1}, Case{29, 23}}) {
    SCOPED_TRACE(c.selected);
    UiApp app = three_projects();
    app.modal = PickBase{.branches = branches, .filter = "branch", .selected = c.selected};
    std::vector<std::string> lines = {"filter: branch▋", ""};
    // Expected lines stop at branch-29 even where the 14-line window would reach further.
    for (std::size_t i = c.first; i < std::min<std::size_t>(c.first + 14, 30); ++i) {
      lines.push_back(fmt::format("{}branch-{:02}", i == c.selected ? "› " : "  ", i));
    }
    // 100x50: the dialog box is x18 y15 w64 h21, room for all 14 lines.
    const Buffer buf = frame(app, 100, 50);
    // The 19 inner rows hold the 16 expected lines, and dialog fills the last three with blanks.
    EXPECT_EQ(region(buf, Rect{18, 15, 64, 21}), dialog(" Pick Base Branch ", lines, 64, 21));
  }
}

// 80x24: the dialog has 8 lines inside, so 6 branch lines under the filter and the blank line.
TEST(DrawModal, TheSelectedBranchStaysInTheWindowOfALowDialog) {
  std::vector<std::string> branches;
  for (int i = 0; i < 10; ++i) {
    branches.push_back(fmt::format("branch-{}", i));
  }
  for (std::size_t selected = 0; selected < branches.size(); ++selected) {
    SCOPED_TRACE(selected);
    UiApp app = three_projects();
    app.modal = PickBase{.branches = branches, .filter = "", .selected = selected};
    const std::size_t first = selected < 5 ? 0 : selected - 5;
    std::vector<std::string> lines = {"filter: ▋", ""};
    for (std::size_t i = first; i < first + 6; ++i) {
      lines.push_back(fmt::format("{}branch-{}", i == selected ? "› " : "  ", i));
    }
    EXPECT_EQ(region(frame(app, 80, 24), kDialog80x24),
              dialog(" Pick Base Branch ", lines, 52, 10));
  }

  // 80x10: the dialog has 2 lines inside; the filter stays and no branch line fits.
  UiApp app = three_projects();
  // At 80x10 the two inner rows go to the filter line and the blank line, so no branch shows even
  // though one is selected.
  app.modal = PickBase{.branches = branches, .filter = "", .selected = 3};
  std::string shown;
  for (const std::string& row : rows(frame(app, 80, 10))) {
    shown += row + "\n";
  }
  EXPECT_NE(shown.find("│filter: ▋"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("branch-"), std::string::npos) << shown;
}

}  // namespace
}  // namespace orvo::ui
