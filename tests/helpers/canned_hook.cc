/*
 * Plants a fake hook in a scratch folder. It writes the three files the compiled canned hook reads
 * beside itself, then copies that program in as vorn with the platform's executable suffix.
 */
#include "tests/helpers/canned_hook.h"

#include <filesystem>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"

namespace autopick::testing_support {

std::string write_canned_hook(const ScratchDir& dir, const CannedOutput& canned) {
  write_file(dir / "canned-stdout", canned.out);
  write_file(dir / "canned-stderr", canned.err);
  write_file(dir / "canned-exit", std::to_string(canned.exit_code));
  const std::string hook = dir / ("vorn" + std::string(executable_suffix()));
  std::filesystem::copy_file(AUTO_PICK_CANNED_HOOK_EXE, hook);
  return hook;
}

}  // namespace autopick::testing_support
