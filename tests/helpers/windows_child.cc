// A child for the Windows tests, which reports what it received:
//   windows_child argv          each argument as the C runtime split it
//   windows_child env           each entry of its environment block, in order
//   windows_child handle N      whether handle value N is open in it
//   windows_child swap DIR MOVED TARGET LINK LOG
//                               a racer against removal: writes "ready" to LOG,
//                               waits until one of DIR\f0 .. DIR\f15 is gone,
//                               then renames DIR to MOVED and has /bin/ln put
//                               a link to the Unix path TARGET at the Unix
//                               path LINK (where DIR was); LOG then reads
//                               "moved" or "refused"
//   windows_child remove DIR   removes the folder DIR as a case's home is
//                               removed, and prints what stayed
//   windows_child swap-later HOW WORK MOVED TARGET LOG LATE UNIX_LATE...
//                               another racer: writes "ready" to LOG, waits
//                               until one of WORK\f0 .. WORK\f15 is gone,
//                               then renames each LATE that is still there
//                               into MOVED and puts in its place, for HOW
//                               "link", a link to the Unix path TARGET (by
//                               /bin/ln, at its Unix path UNIX_LATE), or for
//                               HOW "move", the folder TARGET itself; LOG
//                               then reads "swapped N"
// Every line is UTF-8 (unpaired surrogates in their three-byte form) and
// ends in "\n".

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "suite/platform/filesystem.h"
#include "suite/platform/standard_streams.h"
#include "suite/platform/windows_text.h"

namespace {

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void write_log(const std::wstring& path, std::string_view text) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Waits until removal has started on the files of `dir`.
void wait_for_removal_in(const std::wstring& dir) {
  for (bool gone = false; !gone;)
    for (int i = 0; i < 16 && !gone; ++i)
      gone = ::GetFileAttributesW((dir + L"\\f" + std::to_wstring(i)).c_str()) ==
             INVALID_FILE_ATTRIBUTES;
}

// Has /bin/ln put a link to `target` at `link` (Unix paths both); wine
// starts it but cannot wait for it.
void link_the_unix_way(const std::wstring& target, const std::wstring& link) {
  std::wstring command = L"/bin/ln -s \"" + target + L"\" \"" + link + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &started)) {
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
  }
}

int swap_for_link(const std::wstring& dir, const std::wstring& moved, const std::wstring& target,
                  const std::wstring& link, const std::wstring& log) {
  write_log(log, "ready");
  wait_for_removal_in(dir);
  if (!::MoveFileExW(dir.c_str(), moved.c_str(), 0)) {
    write_log(log, "refused");
    return 0;
  }
  link_the_unix_way(target, link);
  write_log(log, "moved");
  return 0;
}

int swap_later(std::wstring_view how, const std::wstring& work, const std::wstring& moved,
               const std::wstring& target, const std::wstring& log, int count, wchar_t** late) {
  write_log(log, "ready");
  wait_for_removal_in(work);
  int swapped = 0;
  for (int i = 0; i + 1 < count; i += 2) {
    const std::wstring to = moved + L"\\" + std::to_wstring(i);
    if (!::MoveFileExW(late[i], to.c_str(), 0)) continue;
    if (how == L"link")
      link_the_unix_way(target, late[i + 1]);
    else if (!::MoveFileExW(target.c_str(), late[i], 0))
      continue;
    ++swapped;
  }
  write_log(log, "swapped " + std::to_string(swapped));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace autopick;
  use_binary_standard_streams();
  const std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (mode == L"argv") {
    for (int i = 2; i < argc; ++i) print_line(narrow(argv[i]));
  } else if (mode == L"env") {
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1)
      print_line(narrow(entry));
    ::FreeEnvironmentStringsW(block);
  } else if (mode == L"remove" && argc == 3) {
    const std::string dir = narrow(argv[2]);
    print_line(remove_tree(dir, directory_identity(dir)));
  } else if (mode == L"handle" && argc == 3) {
    const auto value = static_cast<std::uintptr_t>(std::stoull(argv[2]));
    DWORD flags;
    print_line(::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "open" : "closed");
  } else if (mode == L"swap" && argc == 7) {
    return swap_for_link(argv[2], argv[3], argv[4], argv[5], argv[6]);
  } else if (mode == L"swap-later" && argc >= 9) {
    return swap_later(argv[2], argv[3], argv[4], argv[5], argv[6], argc - 7, argv + 7);
  } else {
    std::fputs(
        "usage: windows_child argv|env|handle N|remove DIR|swap DIR MOVED TARGET LINK LOG|"
        "swap-later HOW WORK MOVED TARGET LOG LATE UNIX_LATE...\n",
        stderr);
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
