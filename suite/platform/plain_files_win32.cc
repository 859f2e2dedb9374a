/*
 * Windows bodies of the whole-file helpers, on paths converted by wide. Reading shares the file so
 * that others may write or delete it meanwhile. It rejects anything but a plain disk file and
 * reads up to the size seen at open. Writing deletes the old file and then creates with
 * CREATE_NEW, so an existing entry or link makes it fail rather than be written through.
 * Modification times come from the file's attributes as 100 ns ticks scaled to nanoseconds.
 */
#include "suite/platform/plain_files.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "suite/platform/file_descriptor.h"
#include "suite/platform/windows_error.h"
#include "suite/platform/windows_text.h"

namespace autopick {
namespace {

// A missing file and a missing directory along the path both mean absent, so callers treat them
// alike.
bool is_absent(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool read_file_in_chunks(const std::string& path, Links links,
                         const std::function<void(std::string_view)>& take) {
  // A link not followed is opened as itself, and is then no regular file.
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (links == Links::kNotFollowed ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  FileDescriptor file(::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Released rather than closed, so FileDescriptor never tries to close INVALID_HANDLE_VALUE.
    file.release();
    const DWORD error = ::GetLastError();
    if (is_absent(error)) return false;
    throw windows_error(error, "CreateFileW " + path);
  }
  BY_HANDLE_FILE_INFORMATION info;
  // Pipes and character devices fail the disk test, and a directory or a reparse point opened as
  // itself carries one of the two attributes.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    throw std::runtime_error(path + " is not a regular file");
  // What it held when opened: a file that some process keeps writing to
  // still comes to an end.
  std::uint64_t left = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  char chunk[64 * 1024];
  while (left > 0) {
    // At most 64 KiB, so the cast to DWORD cannot truncate.
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(left, sizeof chunk));
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, want, &got, nullptr))
      throw windows_error("ReadFile " + path);
    if (got == 0) break;
    take(std::string_view(chunk, got));
    left -= got;
  }
  return true;
}

void write_new_file(const std::string& path, std::string_view contents) {
  // CREATE_NEW fails where anything exists, so the old file goes first; share mode 0 keeps others
  // from opening it while it is written.
  remove_file_if_present(path);
  // CREATE_NEW makes the file or fails, a link at the path included.
  FileDescriptor file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    throw windows_error("CreateFileW " + path);
  }
  write_all_and_close(std::move(file), contents, path);
}

void remove_file_if_present(const std::string& path) {
  // Only an absent file or path is forgiven; every other failure is thrown.
  if (!::DeleteFileW(wide(path).c_str()) && !is_absent(::GetLastError()))
    throw windows_error("DeleteFileW " + path);
}

std::optional<std::int64_t> modification_time(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    if (is_absent(error)) return std::nullopt;
    throw windows_error(error, "GetFileAttributesExW " + path);
  }
  // Joins the two 32-bit halves of the FILETIME into one count of 100 ns ticks.
  const std::int64_t ticks = static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                             data.ftLastWriteTime.dwLowDateTime;
  // Three ticks give 300 ns.
  return ticks * 100;  // in 100 ns steps
}

}  // namespace autopick
