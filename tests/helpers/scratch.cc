/*
 * Implements the shared test helpers: a scratch folder that removes itself, small file utilities,
 * and runners that start a program with environment edits and collect its exit status and both
 * output streams. run_suite_case runs the built suite through run_program in a fresh temporary
 * folder, with BUILD_EXE_vorn pointing at the hook, and then requires that folder to be empty.
 * run_ctest does the same for ctest through a generated test directory. Paths taken from a
 * ScratchDir are valid only while it lives.
 */
#include "tests/helpers/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "suite/platform/filesystem.h"
#include "suite/platform/system_error.h"
#include "suite/support/hook_command.h"
#include "suite/support/run_hook.h"

namespace autopick::testing_support {

ScratchDir::ScratchDir() : made_(make_unique_directory(temp_root(), "auto-pick-test-")) {}

ScratchDir::~ScratchDir() { remove_tree(std::move(made_)); }

std::string write_script(const std::string& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  // 0755 makes the script runnable, since run_program starts it directly rather than through a
  // shell.
  if (::chmod(path.c_str(), 0755) != 0) throw errno_error("chmod " + path);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  // Binary mode returns CRLF and every other byte exactly as stored.
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // If the folder cannot be opened, or listing fails partway, the loop stops and returns the names
  // gathered so far, so a missing folder gives an empty list.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error))
    names.push_back(it->path().filename().string());
  // Sorting lets callers compare against fixed vectors whatever order the file system lists
  // entries in.
  std::sort(names.begin(), names.end());
  return names;
}

ProgramRun run_program(std::string program, std::vector<std::string> args,
                       std::vector<EnvEdit> edits, std::string input, std::string_view setup) {
  if (!setup.empty()) {
#if defined(_WIN32)
    throw std::invalid_argument("a shell setup needs POSIX: " + std::string(setup));
#endif
    // After -c, "$0" becomes the program and "$@" the original arguments, so the shell runs the
    // setup and then replaces itself with the program; with args {"x"}, the final argv is sh -c
    // "SETUP && exec ..." program x.
    args.insert(args.begin(), {"-c", std::string(setup) + " && exec \"$0\" \"$@\"", program});
    program = "/bin/sh";
  }
  HookOutput output =
      run_hook({std::move(program), std::move(args), std::move(edits), std::move(input)});
  return {output.status, std::move(output.stdout_bytes), std::move(output.stderr_bytes)};
}

std::vector<EnvEdit> temp_dir_edits(const std::string& dir) {
#if defined(_WIN32)
  return {{"TMP", dir}, {"TEMP", dir}};
#else
  return {{"TMPDIR", dir}};
#endif
}

ProgramRun run_suite_case(const std::string& hook, std::string_view case_name,
                          std::vector<EnvEdit> edits, std::vector<std::string> args,
                          std::string_view setup) {
  ScratchDir tmp;
  std::vector<EnvEdit> all = temp_dir_edits(tmp.path());
  all.push_back({"BUILD_EXE_vorn", hook});
  all.insert(all.end(), edits.begin(), edits.end());
  if (!case_name.empty())
    args.push_back("--gtest_filter=auto_pick_integration." + std::string(case_name));
  ProgramRun run = run_program(AUTO_PICK_SUITE_EXE, std::move(args), std::move(all), {}, setup);
  // This check runs before tmp goes out of scope, because ScratchDir's destructor would delete
  // whatever the suite left there.
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{}) << "the suite left files behind";
  return run;
}

ProgramRun run_ctest(const ScratchDir& dir, std::string_view build_subdir,
                     std::vector<std::string> args, std::vector<EnvEdit> edits,
                     std::string_view setup) {
  const std::string tests = dir / "ctest";
  create_directories(tests);
  write_file(tests + "/CTestTestfile.cmake",
             "subdirs(\"" AUTO_PICK_BINARY_DIR "/" + std::string(build_subdir) + "\")\n");
  args.insert(args.begin(), {"--test-dir", tests});
  return run_program(AUTO_PICK_CTEST, std::move(args), std::move(edits), {}, setup);
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  const std::string_view listed = AUTO_PICK_CASE_NAMES;
  // The loop runs while start <= size, so empty pieces are kept: "a,b" gives {"a","b"}, "a," gives
  // {"a",""}, and an empty list gives {""}.
  for (std::size_t start = 0, end; start <= listed.size(); start = end + 1) {
    end = std::min(listed.find(',', start), listed.size());
    names.emplace_back(listed.substr(start, end - start));
  }
  return names;
}

std::string failure_report(std::string_view message) {
  // Putting the ": Failure" line before the message and the "[  FAILED  ] " marker after it means
  // a search matches only the whole message, not a prefix of a longer one.
  return ": Failure\n" + std::string(message) + "\n[  FAILED  ] ";
}

}  // namespace autopick::testing_support
