#pragma once

#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "orvo_sys/os_error.hpp"

namespace orvo::sys {

// Replaces `file`, a path whose links are already followed (`resolve_links`), with `content` so
// that it holds either the old or the whole new content: the text goes to the temporary file
// ".{name}.tmp" beside it (a leftover of an interrupted replacement is replaced), is flushed to
// disk, keeps the old file's permission bits and, where the process may set them, its owner and
// group (a new file gets 0666 before the umask), and is renamed over `file`. When the directory
// refuses the temporary file or the rename for lack of permission but `file` itself is a
// writable regular file, `file` is rewritten in place instead. On failure the temporary file is
// removed and `file` is untouched; a missing folder fails with ENOENT and writes nothing. Callers
// must keep other writers of `file` out while this runs (the temporary name is shared).
[[nodiscard]] tl::expected<void, OsError> replace_file(const std::filesystem::path& file,
                                                       std::string_view content);

}  // namespace orvo::sys
