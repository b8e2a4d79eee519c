// The build's search for ncursesw, run on a small project against stand-in installations: it
// takes a usable one and says which, refuses one that is too old or lacks alloc_pair with a
// message that says so, and adds Homebrew's keg to pkg-config's search after the caller's folders
// and before pkg-config's own, unless the caller replaced pkg-config's own folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvo_sys/process.hpp"
#include "support/temp_dir.hpp"

namespace orvo::test {
namespace {

constexpr const char* kProject = R"(cmake_minimum_required(VERSION 3.25)
project(probe CXX)
set(CMAKE_CXX_STANDARD 20)
include("${ORVO_SOURCE_DIR}/cmake/ncursesw.cmake")
orvo_find_ncursesw()
)";

// A stand-in installation: a pkg-config file and a curses.h of the given version that declares
// alloc_pair only when asked to.
std::filesystem::path fake_ncurses(const std::filesystem::path& root, int major, int minor,
                                   bool has_alloc_pair) {
  std::filesystem::create_directories(root / "include");
  std::filesystem::create_directories(root / "lib" / "pkgconfig");
  std::string header = "#define NCURSES_VERSION_MAJOR " + std::to_string(major) +
                       "\n#define NCURSES_VERSION_MINOR " + std::to_string(minor) +
                       "\n#include <wchar.h>\ntypedef struct { wchar_t c[5]; } cchar_t;\n"
                       "extern \"C\" int setcchar(cchar_t*, const wchar_t*, int, short, void*);\n";
  if (has_alloc_pair) {
    header += "extern \"C\" int alloc_pair(int, int);\n";
  }
  write_file(root / "include" / "curses.h", header);
  write_file(root / "lib" / "pkgconfig" / "ncursesw.pc",
             "prefix=" + root.string() +
                 "\nName: ncursesw\nDescription: stand-in\nVersion: " + std::to_string(major) +
                 "." + std::to_string(minor) + "\nCflags: -I${prefix}/include\nLibs:\n");
  return root / "lib" / "pkgconfig";
}

// `text` with every run of blanks and line feeds made one blank: CMake wraps its messages.
std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

TEST(NcurseswSearch, TakesAUsableNcurseswAndRefusesAnOldOneOrOneWithoutAllocPair) {
  TempDir dir;
  write_file(dir / "CMakeLists.txt", kProject);
  const std::string refusal = "Orvo needs ncursesw 6.1 or later with alloc_pair";
  // Stand-ins for a Mac's Homebrew: a brew that names a keg of its own as ncurses's prefix, and a
  // pkg-config whose built-in folder describes macOS's own ncurses, 6.0, and that records the
  // PKG_CONFIG_PATH it was given. None has a library to link, so the search refuses each of them,
  // saying which it found.
  const std::string keg = fake_ncurses(dir / "keg", 6, 4, true).string();
  const std::filesystem::path brew = dir / "bin" / "brew";
  write_file(brew,
             "#!/bin/sh\n[ \"$*\" = '--prefix ncurses' ] || exit 1\necho '" +
                 (dir / "keg").string() + "'\n",
             true);
  const std::string built_in = fake_ncurses(dir / "system", 6, 0, true).string();
  const std::filesystem::path searched = dir / "searched";
  const std::filesystem::path pkg_config = dir / "bin" / "pkg-config";
  write_file(pkg_config,
             "#!/bin/sh\nprintf '%s\\n' \"${PKG_CONFIG_PATH-unset}\" > '" + searched.string() +
                 "'\nPKG_CONFIG_LIBDIR=${PKG_CONFIG_LIBDIR-" + built_in +
                 "} exec pkg-config \"$@\"\n",
             true);
  const std::string found_in_keg = "The ncurses found by pkg-config ncursesw 6.4 (" +
                                   (dir / "keg").string() + ") cannot be used";
  const std::string old = fake_ncurses(dir / "old", 5, 7, false).string();
  // Another keg-only formula's folder, without ncursesw.
  const std::string other = (dir / "other").string();
  std::filesystem::create_directories(other);
  struct Case {
    const char* name;
    std::vector<std::string> env;  // set for the run; PKG_CONFIG_PATH and PKG_CONFIG_LIBDIR
                                   // are unset unless named here
    bool on_homebrew;              // with the stand-in brew and pkg-config
    std::string expected;
    bool refused;
    std::string searched;  // the PKG_CONFIG_PATH the stand-in pkg-config was given
  };
  const Case cases[] = {
      {"the system's ncursesw", {}, false, "-- ncursesw: pkg-config ncursesw 6.", false, ""},
      {"older than 6.1",
       {"PKG_CONFIG_LIBDIR=" + old, "PKG_CONFIG_PATH="},
       true,
       refusal + " (headers: " + (dir / "old" / "include").string() + ")",
       true,
       ""},
      {"6.0",
       {"PKG_CONFIG_LIBDIR=" + fake_ncurses(dir / "six", 6, 0, true).string(), "PKG_CONFIG_PATH="},
       true,
       refusal,
       true,
       ""},
      {"no alloc_pair",
       {"PKG_CONFIG_LIBDIR=" + fake_ncurses(dir / "bare", 6, 4, false).string(),
        "PKG_CONFIG_PATH="},
       true,
       refusal,
       true,
       ""},
      {"Homebrew's keg before pkg-config's own folder", {}, true, found_in_keg, true, keg},
      {"Homebrew's keg after the folders of a set PKG_CONFIG_PATH",
       {"PKG_CONFIG_PATH=" + other},
       true,
       found_in_keg,
       true,
       other + ":" + keg},
      {"a set PKG_CONFIG_PATH before Homebrew's keg",
       {"PKG_CONFIG_PATH=" + old},
       true,
       "The ncurses found by pkg-config ncursesw 5.7 (" + (dir / "old").string() + ") cannot",
       true,
       old + ":" + keg},
      {"a set but empty PKG_CONFIG_PATH", {"PKG_CONFIG_PATH="}, true, found_in_keg, true, keg},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(searched);
    sys::Command command;
    command.program = "env";
    // Without CMAKE_PREFIX_PATH, which CMake's pkg-config module would add to PKG_CONFIG_PATH.
    command.args = {"-u", "PKG_CONFIG_PATH", "-u", "PKG_CONFIG_LIBDIR", "-u", "CMAKE_PREFIX_PATH"};
    command.args.insert(command.args.end(), c.env.begin(), c.env.end());
    command.args.insert(command.args.end(), {"cmake", "-S", dir.path().string(), "-B",
                                             (dir / ("build" + std::to_string(n++))).string(),
                                             "-DORVO_SOURCE_DIR=" + std::string(ORVO_SOURCE_DIR)});
    if (c.on_homebrew) {
      command.args.push_back("-DORVO_BREW=" + brew.string());
      command.args.push_back("-DPKG_CONFIG_EXECUTABLE=" + pkg_config.string());
    }
    const auto run = sys::run_and_capture(command);
    ASSERT_TRUE(run) << run.error().message();
    const std::string said = squeezed(run->out + run->err);
    EXPECT_EQ(run->status.code() != 0, c.refused) << said;
    EXPECT_NE(said.find(c.expected), std::string::npos) << said;
    if (c.on_homebrew) {
      EXPECT_EQ(read_file(searched), c.searched + "\n");
    }
  }
}

}  // namespace
}  // namespace orvo::test
