#pragma once

namespace vorn {

// Puts standard input, output and error into binary mode, so that the
// payload and the envelope pass byte for byte: the Windows C runtime would
// otherwise turn "\n" into "\r\n" and stop reading at a Ctrl-Z.
void use_binary_stdio();

}  // namespace vorn
