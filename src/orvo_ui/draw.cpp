#include "orvo_ui/draw.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "orvo_sys/text.hpp"

namespace orvo::ui {

using term::Block;
using term::Borders;
using term::Buffer;
using term::clear;
using term::Color;
using term::Constraint;
using term::Direction;
using term::kBlack;
using term::kCyan;
using term::kDarkGray;
using term::kGray;
using term::kGreen;
using term::kWhite;
using term::kYellow;
using term::Line;
using term::List;
using term::ListState;
using term::Modifier;
using term::Paragraph;
using term::Rect;
using term::Span;
using term::split;
using term::Style;
using term::text_lines;

namespace {

constexpr std::string_view kHelp[] = {
    "name/base · Tab switch · Enter create+pi · Ctrl-p create only · Ctrl-b pick base · Esc",
    "type origin/main · Enter save · Esc",
    "absolute git path · Enter · Esc",
    "y delete · n/Esc cancel",
    "type filter · j/k · Enter · Esc",
};
constexpr std::string_view kTitles[] = {
    " New Worktree ", " Quick Base ", " Add Project ", " Confirm Delete ", " Pick Base Branch ",
};
static_assert(std::size(kHelp) == std::variant_size_v<Modal>);
static_assert(std::size(kTitles) == std::variant_size_v<Modal>);

// Rows of the branch picker's window: how many it shows at most and how many come before the
// selection where there is room.
constexpr std::size_t kBranchWindow = 14;
constexpr std::size_t kBranchesAbove = 6;
// Lines of the picker above its window: the filter and a blank line.
constexpr std::size_t kPickerHeadLines = 2;

const Style kHeaderStyle{kBlack, kCyan, Modifier::Bold};
const Style kProjectNameStyle{kCyan, std::nullopt, Modifier::Bold};
const Style kQuickBaseStyle{kDarkGray};
const Style kLabelStyle{kWhite};
const Style kBranchStyle{kGray};
const Style kHighlightStyle{std::nullopt, Color::rgb(40, 44, 52), Modifier::Bold};
const Style kContextStyle{kYellow};
const Style kHelpStyle{kDarkGray};
const Style kDialogBorderStyle{kCyan};
const Style kMarkerStyle{kGreen};
const Style kTypedStyle{kWhite};

// One unit of the path in the removal's confirmation: a character with the marks that join it, or
// the escape that stands for a character; never split over two lines.
struct PathPiece {
  std::string text;
  std::size_t cells = 0;
};

// The escape that shows the character `c` (its bytes `bytes`, which may be an invalid sequence),
// or nothing when it is shown as it is. Bytes that are not UTF-8 become \xNN each, control
// characters \n, \t, \r or \xNN, format characters (which draw nothing, join or reorder the text
// around them) \u{hex}, and a backslash is doubled, so that no escape reads like a name holding
// those characters. `at_edge`: the character belongs to the blanks at the path's start or end,
// which become escapes too.
std::optional<std::string> escape_for(const sys::Utf8Char& c, std::string_view bytes,
                                      bool at_edge) {
  if (!c.valid) {
    std::string out;
    for (const char byte : bytes) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(byte));
    }
    return out;
  }
  switch (c.code) {
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    default:
      break;
  }
  if (sys::is_control(c.code) || (at_edge && c.code < 0x80)) {
    return fmt::format("\\x{:02x}", static_cast<unsigned>(c.code));
  }
  if (sys::is_format(c.code) || at_edge) {
    return fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c.code));
  }
  return std::nullopt;
}

// The path of the removal's confirmation as the pieces it is drawn in. The dialog names the folder
// a forced removal takes: drawn as they are, invalid bytes would read as U+FFFD, controls and
// format characters as nothing, and blanks at the ends not at all, so the name would read as
// another folder's.
std::vector<PathPiece> visible_path(std::string_view path) {
  // The blanks at the ends lie before and after the trimmed text.
  const std::string_view inner = sys::trim_white_space(path);
  const auto leading_end = static_cast<std::size_t>(inner.data() - path.data());
  const std::size_t trailing_start = leading_end + inner.size();
  std::vector<PathPiece> pieces;
  for (std::size_t at = 0; at < path.size();) {
    const sys::Utf8Char c = sys::decode_utf8(path.substr(at));
    const std::string_view bytes = path.substr(at, c.length);
    const bool at_edge = at < leading_end || at >= trailing_start;
    at += c.length;
    if (auto escape = escape_for(c, bytes, at_edge)) {
      pieces.push_back({*escape, escape->size()});
      continue;
    }
    const int width = sys::char_width(c.code);
    if (width == 0 && !pieces.empty()) {
      pieces.back().text += bytes;  // a mark joins the character before it
      continue;
    }
    pieces.push_back(
        {std::string(bytes), width < 0 ? std::size_t{1} : static_cast<std::size_t>(width)});
  }
  return pieces;
}

// `pieces` wrapped into lines of at most `width` cells, first to last; a piece wider than a line
// gets a line of its own.
std::vector<std::string> wrap_forward(const std::vector<PathPiece>& pieces, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t used = width;
  for (const PathPiece& piece : pieces) {
    if (lines.empty() || used + piece.cells > width) {
      lines.emplace_back();
      used = 0;
    }
    lines.back() += piece.text;
    used += piece.cells;
  }
  return lines;
}

// The last pieces of `pieces` that fill `count` lines of `width` cells, filled from the end, with
// "…" before the first line's pieces: the path cut from the left, so that its end shows.
std::vector<std::string> wrap_end(const std::vector<PathPiece>& pieces, std::size_t width,
                                  std::size_t count) {
  std::vector<std::string> lines(count);
  std::size_t next = pieces.size();
  for (std::size_t line = count; line-- > 0;) {
    const std::size_t room = line == 0 ? width - std::min<std::size_t>(width, 1) : width;
    std::size_t used = 0;
    std::size_t first = next;
    while (first > 0 && used + pieces[first - 1].cells <= room) {
      used += pieces[--first].cells;
    }
    for (std::size_t i = first; i < next; ++i) {
      lines[line] += pieces[i].text;
    }
    next = first;
  }
  lines.front().insert(0, "…");
  return lines;
}

// The path in at most `count` lines of `width` cells: hard-wrapped, or, where that takes more
// lines, cut from the left.
std::vector<std::string> path_lines(std::string_view path, std::size_t width, std::size_t count) {
  if (width == 0 || count == 0) {
    return {};
  }
  const std::vector<PathPiece> pieces = visible_path(path);
  std::vector<std::string> lines = wrap_forward(pieces, width);
  return lines.size() <= count ? lines : wrap_end(pieces, width, count);
}

// The removal's confirmation in `inner`: the question, the path over the lines the others leave,
// a blank line and the prompt. Where the dialog is too low, the blank line goes first, then the
// question; the prompt and a line of the path stay while there is room for them.
void append_confirmation(const ConfirmDelete& dialog, Rect inner, std::vector<Line>& lines) {
  const std::size_t height = inner.height;
  if (height == 0) {
    return;
  }
  const bool question = height >= 3;
  const bool blank = height >= 4;
  if (question) {
    lines.emplace_back("Force-remove linked worktree?");
  }
  const std::size_t path_rows = height - 1 - (question ? 1 : 0) - (blank ? 1 : 0);
  for (std::string& line : path_lines(dialog.path.native(), inner.width, path_rows)) {
    lines.emplace_back(std::move(line));
  }
  if (blank) {
    lines.emplace_back();
  }
  lines.emplace_back("y = yes   n = cancel");
}

Line row_line(const FlatItem& item) {
  if (const auto* project = std::get_if<ProjectRow>(&item)) {
    return Line(std::vector<Span>{
        {"▼ " + project->name, kProjectNameStyle},
        {"  " + project->quick_base.value_or("∅ quick base"), kQuickBaseStyle},
    });
  }
  const auto& wt = std::get<WorktreeRow>(item);
  return Line(std::vector<Span>{
      {"  ", {}},
      {worktree_label(wt.path), kLabelStyle},
      {fmt::format("  [{}]{}", wt.branch.value_or("detached"), wt.is_main ? " main" : ""),
       kBranchStyle},
  });
}

void draw_header(const UiApp& app, Rect area, Buffer& buf) {
  Paragraph{
      .lines = {Line(
          fmt::format(" Orvo · worktree agent shell · {} projects ", app.projects.size()))},
      .style = kHeaderStyle,
  }
      .render(area, buf);
}

// Builds only the rows that fit in the box, from the window the list would show of all rows.
void draw_list(const UiApp& app, Rect area, Buffer& buf) {
  const Block block{.borders = Borders::All, .title = " Projects / Worktrees "};
  ListState all;
  if (!app.flat.empty()) {
    all.selected = std::min(app.selected, app.flat.size() - 1);
  }
  const std::uint16_t height = block.inner(area).height;
  all.scroll(app.flat.size(), height);
  const std::size_t end = std::min(app.flat.size(), all.offset + height);

  List list{
      .items = {},
      .block = block,
      .highlight_style = kHighlightStyle,
      .highlight_symbol = "› ",
  };
  list.items.reserve(end - all.offset);
  for (std::size_t i = all.offset; i < end; ++i) {
    list.items.push_back(row_line(app.flat[i]));
  }
  ListState window;
  if (all.selected) {
    window.selected = *all.selected - all.offset;
  }
  list.render(area, buf, window);
}

void draw_context(const UiApp& app, Rect area, Buffer& buf) {
  std::string text = app.context_line();
  if (!app.toast.empty()) {
    text += "  ·  ";
    text += app.toast;
  }
  // A message can hold several lines (git's error output); the one row shows the first.
  Paragraph{.lines = text_lines(text), .style = kContextStyle}.render(area, buf);
}

void draw_help(const UiApp& app, Rect area, Buffer& buf) {
  Paragraph{
      .lines = {Line(std::string(help_text(app.modal)))},
      .style = kHelpStyle,
      .block = Block{.borders = Borders::Top},
      .wrap = true,
  }
      .render(area, buf);
}

Line field_line(bool active, std::string_view label, const std::string& value) {
  return Line(std::vector<Span>{
      {active ? "> " : "  ", kMarkerStyle},
      {std::string(label), {}},
      {value, kTypedStyle},
  });
}

// The branches that fit under the filter line of a dialog `height` lines high, chosen so that the
// selection is always among them.
void append_branch_window(const PickBase& picker, std::size_t height, std::vector<Line>& lines) {
  const std::vector<std::string_view> matches = picker.matching();
  if (matches.empty()) {
    lines.emplace_back("(no matches)");
    return;
  }
  const std::size_t visible = std::min(kBranchWindow, height - std::min(height, kPickerHeadLines));
  if (picker.selected >= matches.size() || visible == 0) {
    return;
  }
  const std::size_t above = std::min(kBranchesAbove, visible - 1);
  const std::size_t first = picker.selected - std::min(picker.selected, above);
  const std::size_t end = std::min(first + visible, matches.size());
  for (std::size_t i = first; i < end; ++i) {
    lines.emplace_back(fmt::format("{}{}", i == picker.selected ? "› " : "  ", matches[i]));
  }
}

std::vector<Line> dialog_body(const Modal& modal, Rect inner) {
  std::vector<Line> lines;
  std::visit(
      [&](const auto& dialog) {
        using T = std::decay_t<decltype(dialog)>;
        if constexpr (std::is_same_v<T, NewWorktree>) {
          lines.emplace_back("project: " + dialog.project_name);
          lines.emplace_back();
          lines.push_back(field_line(dialog.active_field == 0, "name: ", dialog.name));
          lines.push_back(field_line(dialog.active_field != 0, "base: ", dialog.base));
          lines.emplace_back();
          lines.emplace_back("Enter=create+Pi  Ctrl-p=create  Ctrl-b=pick base");
        } else if constexpr (std::is_same_v<T, QuickBase>) {
          lines.emplace_back("project: " + dialog.project_name);
          lines.emplace_back();
          lines.emplace_back("quick base: " + dialog.input + "▋");
        } else if constexpr (std::is_same_v<T, AddProject>) {
          lines.emplace_back("Absolute path to git repo:");
          lines.emplace_back();
          lines.emplace_back(dialog.input + "▋");
        } else if constexpr (std::is_same_v<T, ConfirmDelete>) {
          append_confirmation(dialog, inner, lines);
        } else {
          static_assert(std::is_same_v<T, PickBase>);
          lines.emplace_back("filter: " + dialog.filter + "▋");
          lines.emplace_back();
          append_branch_window(dialog, inner.height, lines);
        }
      },
      modal);
  return lines;
}

}  // namespace

std::string_view help_text(const std::optional<Modal>& modal) {
  return modal ? kHelp[modal->index()] : main_view_help();
}

void draw(const UiApp& app, Buffer& buf) {
  const Rect frame = buf.area();
  buf.reset(frame);
  const std::vector<Rect> areas = split(
      frame, Direction::Vertical,
      {Constraint::length(1), Constraint::min(5), Constraint::length(1), Constraint::length(2)});
  draw_header(app, areas[0], buf);
  draw_list(app, areas[1], buf);
  draw_context(app, areas[2], buf);
  draw_help(app, areas[3], buf);
  draw_modal(app, buf);
}

void draw_modal(const UiApp& app, Buffer& buf) {
  if (!app.modal) {
    return;
  }
  const Rect band = split(
      buf.area(), Direction::Vertical,
      {Constraint::percentage(29), Constraint::percentage(42), Constraint::percentage(29)})[1];
  const Rect area = split(
      band, Direction::Horizontal,
      {Constraint::percentage(18), Constraint::percentage(64), Constraint::percentage(18)})[1];
  clear(area, buf);
  const Block block{.borders = Borders::All,
                    .title = std::string(kTitles[app.modal->index()]),
                    .border_style = kDialogBorderStyle};
  Paragraph{.lines = dialog_body(*app.modal, block.inner(area)), .block = block}.render(area, buf);
}

}  // namespace orvo::ui
