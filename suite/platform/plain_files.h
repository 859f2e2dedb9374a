#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whole files, as the per-case runner reads the build's records and the
// suite's reports. Errors are thrown as std::system_error naming the path.
namespace autopick {

// The bytes of the file at `path`; nothing when there is no such file. It
// must be a regular file of at most `limit` bytes, and a link there is not
// followed: a process the hook left could put one (or a pipe that no one
// writes to, or an endless file) in the place of a file the suite writes.
std::optional<std::string> read_file_if_present(const std::string& path, std::size_t limit);

// Writes `contents` to a file made new at `path`, in place of whatever was
// there; a link put there meanwhile is never written through.
void write_new_file(const std::string& path, std::string_view contents);

// Removes the file at `path`; a file that is not there is no error.
void remove_file_if_present(const std::string& path);

// When the file at `path` (links followed) was last written, in
// nanoseconds of the system's clock; nothing when there is no such file.
// Only comparisons of two such times mean anything.
std::optional<std::int64_t> modification_time(const std::string& path);

}  // namespace autopick
