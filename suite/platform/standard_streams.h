#pragma once

namespace autopick {

// Puts standard input, output and error into binary mode, so that what a
// program reads and prints passes byte for byte: the Windows C runtime
// would otherwise turn "\n" into "\r\n" and stop reading at a Ctrl-Z.
// POSIX streams are binary already.
void use_binary_standard_streams();

}  // namespace autopick
