#include "tests/helpers/canned_hook.h"

#include "suite/support/filesystem.h"

namespace autopick::testing_support {

std::string write_canned_hook(const ScratchDir& dir, const CannedOutput& canned) {
  write_file(dir / "canned-stdout", canned.out);
  write_file(dir / "canned-stderr", canned.err);
  return write_script(dir / "vorn", "cat >/dev/null\ncat '" + (dir / "canned-stdout") + "'\ncat '" +
                                        (dir / "canned-stderr") + "' >&2\nexit " +
                                        std::to_string(canned.exit_code));
}

}  // namespace autopick::testing_support
