/*
 * Turns an OsError's number into the texts users and diagnostics see: description takes the C
 * library's text through error_text, message appends the number to it, and debug assembles the
 * structural form through debug_struct, with the category from a fixed table and the description
 * quoted by debug_quoted. last reads errno, so it has to run straight after the failing call,
 * before anything else can overwrite errno.
 */
#include "orvo_sys/os_error.hpp"

#include <cerrno>
#include <string_view>

#include "orvo_sys/portable.hpp"
#include "orvo_sys/text.hpp"

namespace orvo::sys {
namespace {

// One row of the table below: an error number and the category name shown for it.
struct KindName {
  int code;
  std::string_view name;
};

// The category names diagnostics show for operating-system error numbers.
constexpr KindName kKindNames[] = {
    {ENOENT, "NotFound"},
    {EACCES, "PermissionDenied"},
    {EPERM, "PermissionDenied"},
    {EEXIST, "AlreadyExists"},
    {ENOTDIR, "NotADirectory"},
    {EISDIR, "IsADirectory"},
    {ENOTEMPTY, "DirectoryNotEmpty"},
    {EROFS, "ReadOnlyFilesystem"},
    {ELOOP, "FilesystemLoop"},
    {ENAMETOOLONG, "InvalidFilename"},
    {EINVAL, "InvalidInput"},
    {EINTR, "Interrupted"},
    {ENOSPC, "StorageFull"},
    {EDQUOT, "QuotaExceeded"},
    {EFBIG, "FileTooLarge"},
    {EBUSY, "ResourceBusy"},
    {ETXTBSY, "ExecutableFileBusy"},
    {EXDEV, "CrossesDevices"},
    {EMLINK, "TooManyLinks"},
    {E2BIG, "ArgumentListTooLong"},
    {ENOMEM, "OutOfMemory"},
    {EPIPE, "BrokenPipe"},
    {EAGAIN, "WouldBlock"},
    {ETIMEDOUT, "TimedOut"},
    {ENOSYS, "Unsupported"},
    {EDEADLK, "Deadlock"},
    {ESTALE, "StaleNetworkFileHandle"},
    {ESPIPE, "NotSeekable"},
    {EINPROGRESS, "InProgress"},
    {EADDRINUSE, "AddrInUse"},
    {EADDRNOTAVAIL, "AddrNotAvailable"},
    {ECONNABORTED, "ConnectionAborted"},
    {ECONNREFUSED, "ConnectionRefused"},
    {ECONNRESET, "ConnectionReset"},
    {EHOSTUNREACH, "HostUnreachable"},
    {ENETDOWN, "NetworkDown"},
    {ENETUNREACH, "NetworkUnreachable"},
    {ENOTCONN, "NotConnected"},
};

// The name of the category of the error `code` as diagnostics show it.
std::string_view kind_name(int code) {
  // A linear scan in table order; the first row with a matching number wins.
  for (const KindName& known : kKindNames) {
    if (known.code == code) {
      return known.name;
    }
  }
  // Any number not in the table, 0 included, ends here.
  return "Uncategorized";
}

}  // namespace

std::string OsError::description() const {
  return error_text(code);
}

std::string OsError::message() const {
  return description() + " (os error " + std::to_string(code) + ")";
}

std::string OsError::debug(bool pretty) const {
  return debug_struct("Os",
                      {{"code", std::to_string(code)},
                       {"kind", std::string(kind_name(code))},
                       {"message", debug_quoted(description())}},
                      pretty);
}

OsError OsError::last() {
  return OsError{errno};
}

}  // namespace orvo::sys
