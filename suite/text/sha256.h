#pragma once

#include <string>
#include <string_view>

namespace autopick {

// The SHA-256 of `bytes`, as 64 lowercase hexadecimal digits: what CMake's
// file(SHA256) writes, so that a record the build makes can be checked.
std::string sha256_hex(std::string_view bytes);

}  // namespace autopick
