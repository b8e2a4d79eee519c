/*
 * Checks color_index, which turns a Color into the number used by a terminal reporting a given
 * colour count. The result is -1 for the terminal's default, a palette index, or, with direct
 * colour, a packed 0xRRGGBB value.
 */
#include "orvo_term/terminal_cells.hpp"

#include <gtest/gtest.h>

namespace orvo::term {
namespace {

TEST(ColorIndex, MapsColoursToThePaletteOfTheTerminal) {
  // 2^24 colours, the count of a direct-colour terminal. There rgb(40, 44, 52) stays exact as
  // 0x28, 0x2C, 0x34, that is 0x282C34.
  constexpr int kDirect = 1 << 24;
  struct Case {
    const char* what;
    Color color;
    int colors;
    int expected;
  } const cases[] = {
      {"reset is the default", kReset, 256, -1},
      {"black", kBlack, 256, 0},
      {"green", kGreen, 256, 2},
      {"yellow", kYellow, 256, 3},
      {"cyan", kCyan, 256, 6},
      {"gray", kGray, 256, 7},
      {"dark gray", kDarkGray, 256, 8},
      {"white", kWhite, 256, 15},
      {"white with 16 colours", kWhite, 16, 15},
      {"dark gray with 8 colours is gray, not black", kDarkGray, 8, 7},
      {"white with 8 colours", kWhite, 8, 7},
      {"light red with 8 colours", Color{Color::Kind::LightRed}, 8, 1},
      {"monochrome", kCyan, 2, -1},
      {"rgb exact with direct colour", Color::rgb(40, 44, 52), kDirect, 0x282C34},
      {"rgb nearest grey of 256", Color::rgb(40, 44, 52), 256, 236},
      {"rgb nearest cube entry of 256", Color::rgb(255, 0, 0), 256, 196},
      {"rgb black is the cube's black", Color::rgb(0, 0, 0), 256, 16},
      {"rgb white is the cube's white", Color::rgb(255, 255, 255), 256, 231},
      {"rgb mid grey", Color::rgb(128, 128, 128), 256, 244},
      {"rgb with 16 colours is the default", Color::rgb(40, 44, 52), 16, -1},
      {"plain colours stay numbered with direct colour", kCyan, kDirect, 6},
      {"bright colours become rgb with direct colour", kWhite, kDirect, 0xFFFFFF},
  };
  // With 8 colours the bright ones drop to their plain colour, so white goes from 15 to 7; with 2
  // colours cyan gives -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(color_index(c.color, c.colors), c.expected);
  }
}

}  // namespace
}  // namespace orvo::term
