#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orvo_term/widgets.hpp"

namespace orvo::term {

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "Rect{x" << r.x << " y" << r.y << " w" << r.width << " h" << r.height << "}";
}

inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "Color{" << static_cast<int>(c.kind) << " " << int{c.r} << "," << int{c.g} << ","
      << int{c.b} << "}";
}

namespace test {

// Every row of the buffer as text, blanks at the end of each row removed.
inline std::vector<std::string> rows(const Buffer& buf) {
  std::vector<std::string> out;
  for (std::uint16_t y = buf.area().y; y < buf.area().bottom(); ++y) {
    std::string row = buf.row_text(y);
    row.erase(row.find_last_not_of(' ') + 1);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace test
}  // namespace orvo::term
