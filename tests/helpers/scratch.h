#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/platform/exit_status.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/support/environment_edits.h"

// Helpers shared by the project's own tests.
namespace autopick::testing_support {

// A private directory for one test, removed with its contents afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return made_.path; }
  std::string operator/(std::string_view name) const { return join_path(made_.path, name); }

 private:
  MadeDirectory made_;
};

// Writes an executable /bin/sh script with `body` after its #! line.
std::string write_script(const std::string& path, std::string_view body);

std::string read_file(const std::string& path);

// Names of the entries of a directory, sorted; empty when it cannot be read.
std::vector<std::string> list_dir(const std::string& path);

struct ProgramRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs a program to its end with `edits` over the test's environment.
// `setup`, if any, is a shell command run first in the same process (a
// ulimit, say).
ProgramRun run_program(std::string program, std::vector<std::string> args,
                       std::vector<EnvEdit> edits = {}, std::string input = {},
                       std::string_view setup = {});

// Edits that point the platform's temporary directory at `dir`: TMPDIR on
// POSIX; TMP and TEMP on Windows.
std::vector<EnvEdit> temp_dir_edits(const std::string& dir);

// Runs one case of the built suite (or every case, for an empty name)
// against `hook`, in a private temporary directory that must be empty again
// afterwards.
ProgramRun run_suite_case(const std::string& hook, std::string_view case_name,
                          std::vector<EnvEdit> edits = {}, std::vector<std::string> args = {},
                          std::string_view setup = {});

// Whether this build runs under a sanitizer, whose runtime needs more
// address space than a tight limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;  // GCC says so
#elif defined(__has_feature)
inline constexpr bool kSanitized =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);  // clang
#else
inline constexpr bool kSanitized = false;
#endif

// Whether the tests run under qemu-user (a cross build), which reserves
// address space of its own, keeps some signals ignored in the programs it
// starts, and reports an exec that fails in a child as that child exiting
// 127 rather than as a failed posix_spawn.
#if defined(AUTO_PICK_UNDER_QEMU)
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif
inline constexpr char kEmulatedSpawn[] =
    "under qemu-user a failed exec shows as a child that exits 127, not as a failed start";

// Runs ctest over the tests that `build_subdir` of this build defines (its
// root, when empty), from a test directory of its own inside `dir`, so that
// its logs stay out of the outer run's; `setup` as for run_program.
ProgramRun run_ctest(const ScratchDir& dir, std::string_view build_subdir,
                     std::vector<std::string> args, std::vector<EnvEdit> edits = {},
                     std::string_view setup = {});

// The suite's case names, in the order it runs them.
std::vector<std::string> case_names();

// The report GoogleTest prints for a failed check: the message whole.
std::string failure_report(std::string_view message);

}  // namespace autopick::testing_support
