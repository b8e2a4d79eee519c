/*
 * Test helpers: a temporary directory that removes itself, an environment variable that is set for
 * a scope and then restored, a check of whether a file system accepts names that are not UTF-8,
 * and whole-file write and read.
 */
#include "support/temp_dir.hpp"

// mkdtemp: glibc declares it in <stdlib.h>, macOS in <unistd.h> only.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace orvo::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside `pattern`'s own buffer, so `pattern` then names the created
  // directory.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  // Resolves symlinks in the temp path, such as /var to /private/var on macOS.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Remembers whether the variable existed, so the destructor can unset it rather than set it
  // empty.
  if (const char* old = std::getenv(name_.c_str())) {
    saved_ = old;
  }
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

bool takes_names_that_are_not_utf8(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / "\xFF.probe";
  std::error_code error;
  std::filesystem::create_directory(probe, error);
  // Only an illegal byte sequence counts as a refusal. Any other error still reports that such
  // names are taken.
  if (error == std::errc::illegal_byte_sequence) {
    return false;
  }
  std::filesystem::remove(probe, error);
  return true;
}

void write_file(const std::filesystem::path& file, const std::string& text, bool executable) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  if (executable) {
    // Owner gets read, write and execute; group gets read and execute; others get nothing.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
  }
}

std::string read_file(const std::filesystem::path& file) {
  // Binary mode keeps bytes as they are. A file that cannot be opened yields an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace orvo::test
