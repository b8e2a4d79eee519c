/*
 * Compares and names paths by their lexical components taken from the native string, without
 * touching the file system. Each component is a view into the path's own string, so the views last
 * only as long as that path.
 */
#include "orvo_core/path.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "orvo_sys/text.hpp"

namespace orvo::core {
namespace {

// The components of a Unix path: "/" for the root, then each name; empty names and "." are
// dropped, except a "." that begins a relative path.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  // The leading marker keeps "/a" apart from "a", and "./a" apart from "a".
  if (p.starts_with('/')) {
    out.push_back("/");
  } else if (p == "." || p.starts_with("./")) {
    out.push_back(".");
  }
  const std::vector<std::string_view> names = sys::path_names(p);
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a.native()) == components(b.native());
}

bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const std::vector<std::string_view> in = components(inner.native());
  const std::vector<std::string_view> out = components(outer.native());
  // The strict size check keeps a path from lying inside itself. For "/w/feat-2" against "/w/feat"
  // the third components, "feat-2" and "feat", differ, so the result is false.
  return in.size() > out.size() && std::equal(out.begin(), out.end(), in.begin());
}

std::optional<std::string_view> file_name(const std::filesystem::path& path) {
  const std::vector<std::string_view> parts = components(path.native());
  // An empty path has no components and gets no name; a root-only path ends in "/".
  if (parts.empty() || parts.back() == "/" || parts.back() == "." || parts.back() == "..") {
    return std::nullopt;
  }
  return parts.back();
}

std::optional<std::string_view> utf8_file_name(const std::filesystem::path& path) {
  const std::optional<std::string_view> name = file_name(path);
  if (!name || !sys::is_valid_utf8(*name)) {
    return std::nullopt;
  }
  return name;
}

std::string display(const std::filesystem::path& path) {
  return sys::lossy_utf8(path.native());
}

}  // namespace orvo::core
