#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whole files, as the per-case runner reads the build's records and the
// suite's reports. Errors are thrown as std::system_error naming the path.
namespace autopick {

// Whether a link at a path read is followed. A file the suite or its build
// writes is read as itself: a process the hook left could put a link there
// (or a pipe that no one writes to) in its place. A user's own file (a
// source of the hook) may well be a link.
enum class Links { kNotFollowed, kFollowed };

// Hands `take` the bytes the file at `path` held when it was opened, a
// chunk at a time, so that a large file is never held whole; false when
// there is no such file. It must be a regular file.
bool read_file_in_chunks(const std::string& path, Links links,
                         const std::function<void(std::string_view)>& take);

// The bytes of the file at `path`, which must be a regular file of at most
// `limit` bytes; nothing when there is no such file.
std::optional<std::string> read_file_if_present(const std::string& path, std::size_t limit,
                                                Links links = Links::kNotFollowed);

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
