// What only Windows has: command-line quoting, batch files, the environment
// block, inherited handles, the home's access list and link-safe removal.
// Each child is tests/helpers/windows_child.cc, which reports what it got.

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "suite/support/command_line.h"
#include "suite/support/environment.h"
#include "suite/support/file_descriptor.h"
#include "suite/support/filesystem.h"
#include "suite/support/hook_command.h"
#include "suite/support/run_hook.h"
#include "suite/support/temp_home.h"
#include "suite/support/windows_text.h"
#include "suite/support/zem_home_guard.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The child's environment block, entry by entry, after `edits`.
std::vector<std::string> child_environment(std::vector<EnvEdit> edits = {}) {
  ProgramRun run = run_program(AUTO_PICK_WINDOWS_CHILD_EXE, {"env"}, std::move(edits));
  EXPECT_TRUE(run.status.success()) << run.err;
  return lines_of(run.out);
}

// A path with a blank, "&" and "%", which cmd.exe would take apart.
std::string awkward_dir(const ScratchDir& scratch) {
  const std::string dir = scratch / "with blank & 100%";
  create_directories(dir);
  return dir;
}

TEST(WindowsCommandLine, EveryArgumentArrivesWholeFromAnAwkwardPath) {
  ScratchDir scratch;
  const std::string child = join_path(awkward_dir(scratch), "child.exe");
  std::filesystem::copy_file(AUTO_PICK_WINDOWS_CHILD_EXE, child);
  const std::vector<std::string> args{"a b",      "",     "x\"y",     "C:\\dir with blank\\",
                                      "tail\\\\", "\\\"", "50%&more", "\xc3\xa9\t!"};
  std::vector<std::string> argv{"argv"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run = run_program(child, argv);
  ASSERT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(lines_of(run.out), args);
}

TEST(WindowsBatchFiles, AreRefusedAndNeverRun) {
  ScratchDir scratch;
  const std::string dir = awkward_dir(scratch);
  const std::string hook = join_path(dir, "vorn.bat");
  write_file(hook, "echo ran > \"" + join_path(dir, "ran") + "\"\r\n");
  ProgramRun run = testing_support::run_suite_case(hook, "emits_auto_pick_on_clean_startup");
  EXPECT_NE(run.out.find("failed to run vorn plugin-session-start: refusing to start a batch "
                         "file, which cmd.exe would read by rules of its own: '" +
                         hook + "'"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(entry_exists(join_path(dir, "ran")));
}

TEST(WindowsEnvironment, NamesCompareWithoutRegardToCase) {
  // An inherited spelling of its own is still the variable the edits name.
  ScopedEnv inherited("Vorn_Handoff_Child", "7");
  std::vector<std::string> matching;
  for (const std::string& entry :
       child_environment({{"VORN_HANDOFF_CHILD", std::nullopt}, {"VORN_HANDOFF_CHILD", "1"}}))
    if (same_env_name(env_entry_name(entry), "vorn_handoff_child")) matching.push_back(entry);
  EXPECT_EQ(matching, std::vector<std::string>{"VORN_HANDOFF_CHILD=1"});
  EXPECT_EQ(find_env({"build_exe_VORN=C:\\v.exe"}, "BUILD_EXE_vorn"), "C:\\v.exe");
}

TEST(WindowsEnvironment, TheBlockIsSortedByNameWithoutRegardToCaseAndKeepsDriveEntries) {
  // Byte order would put "MIDDLE" before "beta". Wine moves some variables
  // of its own (WINEDATADIR, SystemDrive and the like) wherever it likes,
  // so only the order of the entries set here is compared.
  const std::vector<std::string> expected{"=X:=X:\\work", "Alpha=2", "beta=4", "MIDDLE=3",
                                          "zeta=1"};
  std::vector<std::string> entries = child_environment(
      {{"zeta", "1"}, {"Alpha", "2"}, {"MIDDLE", "3"}, {"=X:", "X:\\work"}, {"beta", "4"}});
  std::erase_if(entries, [&](const std::string& entry) {
    return std::find(expected.begin(), expected.end(), entry) == expected.end();
  });
  EXPECT_EQ(entries, expected);
}

TEST(WindowsEnvironment, AnUnpairedSurrogatePassesThroughAndCountsAsAbsent) {
  const std::string lone_high = "a\xed\xa0\x80";  // U+D800 with nothing after it
  ScopedEnv odd("AUTO_PICK_ODD", lone_high);
  const std::vector<std::string> entries = child_environment();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "AUTO_PICK_ODD=" + lone_high), entries.end());

  ScopedEnv zem_home("ZEM_HOME", lone_high);
  { ZemHomeGuard guard("C:\\home"); }
  EXPECT_EQ(get_env("ZEM_HOME"), std::nullopt);
}

TEST(WindowsHandles, AChildInheritsOnlyItsThreePipes) {
  // An inherited handle keeps its value in the child, so a handle of ours
  // that leaked would be open there under the same number.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  FileDescriptor owned(event);
  ProgramRun run = run_program(AUTO_PICK_WINDOWS_CHILD_EXE,
                               {"handle", std::to_string(reinterpret_cast<std::uintptr_t>(event))});
  ASSERT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(run.out, "closed\n");
}

// The SID of the user running the test, as text.
std::string current_user_sid() {
  HANDLE token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  FileDescriptor owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  wchar_t* text = nullptr;
  if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
      !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
    return {};
  std::string sid = narrow(text);
  ::LocalFree(text);
  return sid;
}

bool running_under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsTempHome, GrantsEverythingToTheCurrentUserAndNothingToOthers) {
  TempHome home;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      ::GetNamedSecurityInfoW(wide(home.path()).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor),
      ERROR_SUCCESS);
  std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
  ASSERT_NE(dacl, nullptr);
  std::vector<std::string> granted;  // "SID:mask" of each entry that allows
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(&allowed->SidStart, &sid));
    granted.push_back(narrow(sid) + ":" + std::to_string(allowed->Mask));
    ::LocalFree(sid);
  }
  const std::string user = current_user_sid() + ":" + std::to_string(FILE_ALL_ACCESS);
  if (running_under_wine()) {
    // Wine keeps no access lists: it shows one made from the Unix mode,
    // with SYSTEM always in it. What it can show is that nobody else is.
    EXPECT_EQ(granted,
              (std::vector<std::string>{"S-1-5-18:" + std::to_string(FILE_ALL_ACCESS), user}));
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the home must not inherit its parent's entries";
  EXPECT_EQ(granted, std::vector<std::string>{user});
}

// Wine's way to a Unix path, null on Windows.
using UnixName = char*(CDECL*)(const wchar_t*);
UnixName wine_unix_name() {
  return reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string unix_path(UnixName unix_name, const std::string& path) {
  char* name = unix_name(wide(path).c_str());
  std::string unix(name == nullptr ? "" : name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix;
}

// Runs a Unix program under wine, which starts it for what it is but
// cannot wait for it; `done` tells when it has had its effect, which may
// take a moment to show.
bool run_unix(const std::string& program, const std::vector<std::string>& args,
              const std::function<bool()>& done) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring command = wide(quote_command_line(argv));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(wide("Z:" + program).c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &started))
    return false;
  ::WaitForSingleObject(started.hProcess, INFINITE);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  for (int tries = 0; tries < 1000; ++tries) {
    if (done()) return true;
    ::Sleep(10);
  }
  return false;
}

// Makes `link` a symbolic link to the directory `target`. Wine's own call
// makes nothing, so under wine the link is a Unix one, made by ln.
bool make_directory_link(const std::string& link, const std::string& target) {
  if (::CreateSymbolicLinkW(
          wide(link).c_str(), wide(target).c_str(),
          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      entry_exists(link))
    return true;
  const UnixName unix_name = wine_unix_name();
  return unix_name != nullptr &&
         run_unix("/bin/ln", {"-s", unix_path(unix_name, target), unix_path(unix_name, link)},
                  [&] { return entry_exists(link); });
}

TEST(WindowsTempHome, RemovalTakesReadOnlyFilesAndDirectories) {
  std::string path;
  {
    TempHome home;
    path = home.path();
    create_directories(join_path(path, "a\\b"));
    const std::string read_only = join_path(path, "a\\b\\read-only");
    write_file(read_only, "x");
    ASSERT_TRUE(::SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW(wide(join_path(path, "a")).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_FALSE(entry_exists(path));
}

TEST(WindowsTempHome, RemovalLeavesALinksTargetAlone) {
  ScratchDir outside;
  write_file(outside / "keep", "kept");
  std::string path;
  {
    TempHome home;
    path = home.path();
    if (!make_directory_link(join_path(path, "link"), outside.path()))
      GTEST_SKIP() << "this system can make no directory link here";
    write_file(join_path(path, "file"), "x");
  }
  EXPECT_EQ(testing_support::read_file(outside / "keep"), "kept");
  EXPECT_FALSE(entry_exists(join_path(path, "file")));
  // Wine can remove no Unix link, so the home it leaves goes the Unix way.
  if (const UnixName unix_name = wine_unix_name(); unix_name && entry_exists(path))
    run_unix("/bin/rm", {"-rf", unix_path(unix_name, path)}, [&] { return !entry_exists(path); });
}

}  // namespace
}  // namespace autopick
