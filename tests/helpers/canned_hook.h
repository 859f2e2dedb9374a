#pragma once

#include <string>

#include "tests/helpers/scratch.h"

namespace autopick::testing_support {

// What a fake hook prints and how it exits.
struct CannedOutput {
  std::string out;
  std::string err;
  unsigned exit_code = 0;  // POSIX keeps its low 8 bits, Windows all 32
};

// Writes, into `dir`, a hook that reads its input to the end, prints
// `canned` byte for byte and exits with its code. Returns the hook's path.
std::string write_canned_hook(const ScratchDir& dir, const CannedOutput& canned);

}  // namespace autopick::testing_support
