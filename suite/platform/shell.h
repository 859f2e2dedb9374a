#pragma once

namespace autopick {

// Whether this system runs POSIX sh scripts, the form in which a failing
// case's report says how to run its hook again by hand.
bool has_posix_shell();

}  // namespace autopick
