/*
 * Gathers a whole file through read_file_in_chunks and refuses one larger than a cap.
 */
#include "suite/platform/plain_files.h"

#include <stdexcept>

namespace autopick {

std::optional<std::string> read_file_if_present(const std::string& path, std::size_t limit,
                                                Links links) {
  std::string bytes;
  const bool present = read_file_in_chunks(path, links, [&](std::string_view chunk) {
    // Compared as room left, which cannot underflow because bytes never exceeds limit; with limit
    // 10 and 8 bytes held, a 3-byte chunk throws.
    if (chunk.size() > limit - bytes.size())
      throw std::runtime_error(path + " holds more than " + std::to_string(limit) + " bytes");
    bytes += chunk;
  });
  if (!present) return std::nullopt;
  return bytes;
}

}  // namespace autopick
