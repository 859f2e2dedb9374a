#include "suite/platform/filesystem.h"

#include <windows.h>
// bcrypt.h and winternl.h need the types windows.h declares.
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "suite/platform/file_descriptor.h"
#include "suite/platform/left_behind.h"
#include "suite/platform/paths.h"
#include "suite/platform/windows_error.h"
#include "suite/platform/windows_names.h"
#include "suite/platform/windows_text.h"

namespace autopick {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool is_separator(char c) { return c == '\\' || c == '/'; }

// An absolute path in the form that lifts the MAX_PATH limit and takes
// every name literally, so that a deep tree a hook left behind, or an entry
// named with a trailing dot, can still be removed.
std::wstring extended(const std::string& path) {
  std::wstring wide_path = wide(path);
  for (wchar_t& c : wide_path)
    if (c == L'/') c = L'\\';
  if (wide_path.rfind(L"\\\\?\\", 0) == 0 || wide_path.rfind(L"\\\\.\\", 0) == 0) return wide_path;
  if (wide_path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC" + wide_path.substr(1);
  if (wide_path.size() >= 3 && wide_path[1] == L':' && wide_path[2] == L'\\')
    return L"\\\\?\\" + wide_path;
  return wide_path;
}

// Owns a handle that the system hands out, closes it when done.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// An access list that grants the current user everything, inherited by
// everything created below, and nobody else anything.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token))
      throw windows_error("OpenProcessToken");
    UniqueHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    if (!::GetTokenInformation(raw_token, TokenUser, user_.data(), size, &size))
      throw windows_error("GetTokenInformation TokenUser");
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      throw windows_error("building an owner-only access list");
    attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

std::string random_suffix() {
  unsigned char bytes[8];
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) throw windows_error(static_cast<unsigned long>(status), "BCryptGenRandom");
  static const char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char byte : bytes) suffix.append({kDigits[byte >> 4], kDigits[byte & 15]});
  return suffix;
}

// A handle on one entry of a tree being removed, as the entry itself: a
// link (symbolic or junction) is opened, not followed. It is held without
// FILE_SHARE_DELETE, so that nobody can rename or delete the entry (and put
// a link in its place) while removal works below it.
constexpr DWORD kEntryAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

UniqueHandle open_entry(const std::wstring& path) {
  UniqueHandle entry(::CreateFileW(
      path.c_str(), kEntryAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (entry.get() == INVALID_HANDLE_VALUE) entry.release();
  return entry;
}

// The same for the entry `name` of the folder `folder` holds, opened
// relative to that handle: the name is taken literally (a trailing dot, a
// blank) and costs one component, however deep the folder, and no name
// above it is looked up again. Fails with the last error set.
UniqueHandle open_entry_in(HANDLE folder, const std::wstring& name) {
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<wchar_t*>(name.c_str());
  object_name.Length = object_name.MaximumLength =
      static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, 0, folder, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE entry = nullptr;
  const NTSTATUS status = ::NtCreateFile(
      &entry, kEntryAccess, &attributes, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
      FILE_OPEN,
      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr,
      0);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return UniqueHandle();
  }
  return UniqueHandle(entry);
}

// A second handle of the folder `folder` holds, for listing it alone:
// it shares everything, so that the first handle keeps its right to delete.
UniqueHandle open_listing(HANDLE folder) {
  UNICODE_STRING no_name{0, 0, nullptr};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &no_name, 0, folder, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE listing = nullptr;
  const NTSTATUS status = ::NtCreateFile(
      &listing, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &io, nullptr, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return UniqueHandle();
  }
  return UniqueHandle(listing);
}

bool vanished(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether what the handle holds is a folder to descend into, judged through
// the handle itself, never by a name that may have changed since.
bool is_real_folder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Sets the attributes of what the handle holds. Zero would mean "leave
// them", so a file with none left is a normal one.
bool set_attributes(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times left at zero stay as they are
  basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

// Marks what the handle holds (a file, a folder emptied through it, or a
// link held as itself) for deletion when the handle closes. A read-only
// flag belongs to the file, which every hard link to it shares: it is
// cleared for the deletion and put back for whatever else still names the
// file. Call only on a handle proven to hold the entry listed.
bool delete_on_close(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& info) {
  const DWORD attributes = info.dwFileAttributes;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) set_attributes(entry, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool marked =
      ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
  const DWORD error = ::GetLastError();
  if (read_only && (!marked || info.nNumberOfLinks > 1)) set_attributes(entry, attributes);
  ::SetLastError(error);
  return marked;
}

// One entry of a folder as its listing showed it.
struct Listed {
  std::wstring name;
  DWORD attributes;
  LONGLONG id;  // the file's number on its volume
};

// The entries of the folder the handle holds, other than "." and "..",
// listed through that handle. Fails with the last error set.
bool list_entries(HANDLE folder, std::vector<Listed>* entries) {
  alignas(8) unsigned char buffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer))
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    for (std::size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries->push_back({std::move(name), info->FileAttributes, info->FileId.QuadPart});
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

LONGLONG id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) |
                               info.nFileIndexLow);
}

DirectoryIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(id_of(info))};
}

// Where what the handle holds stands on its volume (\dir\name), as the
// system tells it: with long names as the folders hold them, or, where the
// system cannot give that (wine, past MAX_PATH), as the handle's file
// system names it; nothing when neither can be had. Under wine a handle on
// a Unix link holds the link's target, and this names it there.
std::optional<std::wstring> name_on_volume(HANDLE entry) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(entry, name.data(), static_cast<DWORD>(name.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
    if (length == 0) break;
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(length + 1);
  }
  // A name of up to 32,767 characters, the most a path holds.
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 65536);
  if (!::GetFileInformationByHandleEx(entry, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size())))
    return std::nullopt;
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// Moves what the handle holds into the folder `into`, as `name`.
NTSTATUS move_into(HANDLE entry, HANDLE into, const std::wstring& name) {
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(std::max(sizeof(FILE_RENAME_INFORMATION),
                                             offsetof(FILE_RENAME_INFORMATION, FileName) + bytes));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = into;
  rename->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(rename->FileName, name.data(), bytes);
  IO_STATUS_BLOCK io;
  return ::NtSetInformationFile(entry, &io, rename, static_cast<ULONG>(buffer.size()),
                                FileRenameInformation);
}

// What a handle shows of the entry it holds.
struct Seen {
  BY_HANDLE_FILE_INFORMATION info;
  std::optional<std::wstring> name;
};

std::optional<Seen> seen_through(HANDLE entry) {
  Seen seen;
  if (!::GetFileInformationByHandle(entry, &seen.info)) return std::nullopt;
  seen.name = name_on_volume(entry);
  return seen;
}

// Removes one home: everything below it, then the home itself. Every
// entry is opened as itself, relative to the folder that lists it, so that
// no name above it is looked up again, and goes only when its handle shows
// the very entry the listing did: the same file number on the same volume;
// for a folder, a real folder in both; for a file, the name the listing
// gave, in its folder. What a handle shows elsewhere (a link that wine
// followed to its target) or as another file (one swapped in since the
// listing) stays. A folder's handle stays open, pinning it, while its
// entries go, and the folder goes through it on the way back. What stays
// is described by the text run() returns, which counts every entry that
// stayed, after a last look at what stays of the home.
class Removal {
 public:
  Removal(const std::string& home, const DirectoryIdentity& made) : home_(home), made_(made) {}

  std::string run() {
    UniqueHandle root = open_entry(extended(home_));
    if (!root) {
      if (const DWORD error = ::GetLastError(); !vanished(error)) stays(home_, error);
      return left_.text();
    }
    const std::optional<Seen> seen = seen_through(root.get());
    if (!seen) {
      stays(home_, ::GetLastError());
      return left_.text();
    }
    // The home's own name, from the folder it was made in; where that
    // folder cannot be opened, a folder with the home's identity will do.
    const std::optional<std::wstring> expected = expected_name();
    const bool in_place = seen->name && (!expected || *seen->name == *expected);
    if (!in_place || identity_of(seen->info) != made_ ||
        !is_real_folder(seen->info.dwFileAttributes)) {
      // A file or a link put in the home's place goes as itself; a folder
      // (another, or the home reached through a link) stays whole.
      if (in_place && !is_real_folder(seen->info.dwFileAttributes) && expected)
        delete_on_close(root.get(), seen->info);
      stays(home_, "the home was moved away, and something else was put in its place");
      return left_.text();
    }
    here_ = *seen->name;
    top_ = here_.size();
    empty(std::move(root), seen->info);
    // What stayed for a while and went in the end is no longer worth a word.
    if (::GetFileAttributesW(extended(home_).c_str()) == INVALID_FILE_ATTRIBUTES &&
        vanished(::GetLastError()))
      return {};
    if (left_.empty()) stays(home_, "it could not be removed");
    return left_.text();
  }

 private:
  struct Folder {
    UniqueHandle handle;
    BY_HANDLE_FILE_INFORMATION info;
    std::size_t name_length;                // of its name at the end of here_
    std::size_t depth;                      // below the home, where it stands
    std::optional<std::wstring> return_to;  // here_ after it, when it was moved up
    std::vector<Listed> entries;
    std::size_t next = 0;
  };

  // A folder of the last look.
  struct Look {
    UniqueHandle handle;  // none for the home, whose own handle serves
    std::vector<Listed> entries;
    std::size_t name_length;  // of its name at the end of here_
    std::size_t next = 0;
    bool said = false;  // something in it has had a word
  };

  struct Found {
    bool gone = false;
    std::optional<Look> folder;
  };

  // Folders this deep are moved up into the home before they are entered:
  // wine makes each open cost the depth of the path (its server resolves
  // the whole path again), and Windows names nothing past 32,767
  // characters, which the check of a file needs.
  static constexpr std::size_t kDeepest = 16;

  void empty(UniqueHandle root, const BY_HANDLE_FILE_INFORMATION& info) {
    std::vector<Folder> folders;
    if (!enter({std::move(root), info, 0, 0, std::nullopt, {}, 0}, &folders)) return;
    while (!folders.empty()) {
      Folder& folder = folders.back();
      if (folder.next == folder.entries.size()) {
        // What a folder still holds is named by the last look, from the
        // home, which is done last.
        if (!delete_on_close(folder.handle.get(), folder.info)) {
          if (const DWORD error = ::GetLastError(); error != ERROR_DIR_NOT_EMPTY)
            entry_stays(error);
          if (folders.size() == 1) name_what_stayed_unsaid(folder.handle.get());
        }
        if (folder.return_to)
          here_ = std::move(*folder.return_to);
        else
          here_.resize(here_.size() - folder.name_length);
        folders.pop_back();  // closes the handle, and so deletes the folder
        continue;
      }
      const Listed listed = std::move(folder.entries[folder.next++]);
      const std::size_t length = here_.size();
      here_.append(L"\\").append(listed.name);
      if (!remove_entry(folder, listed, &folders)) here_.resize(length);
    }
  }

  // The last look, once everything else of the home is done: what stays
  // and has had no word, in no folder that had one, is named, however late
  // it came, since a process the hook left may add to a folder after it
  // was listed or done with. A folder is named when nothing below it was.
  void name_what_stayed_unsaid(HANDLE home) {
    constexpr std::string_view kStill = "it was still there once its folder had been emptied";
    here_.resize(top_);
    // The home's handle listed it already, and wine lists a handle's
    // folder as that handle first listed it.
    std::vector<Listed> entries;
    if (const UniqueHandle fresh = open_listing(home);
        !fresh || !list_entries(fresh.get(), &entries))
      return;
    std::vector<Look> looks;
    looks.push_back({UniqueHandle(), std::move(entries), 0});
    while (looks.size() > 1 || looks.back().next < looks.back().entries.size()) {
      Look& look = looks.back();
      if (look.next == look.entries.size()) {
        if (!look.said) entry_stays(kStill);
        here_.resize(here_.size() - look.name_length);
        looks.pop_back();
        looks.back().said = true;
        continue;
      }
      const Listed listed = std::move(look.entries[look.next++]);
      const std::size_t length = here_.size();
      here_.append(L"\\").append(listed.name);
      if (named_.contains(here_)) {
        look.said = true;
      } else if (Found found = find(look.handle ? look.handle.get() : home, listed, looks.size());
                 found.folder) {
        looks.push_back(std::move(*found.folder));
        continue;
      } else if (!found.gone) {
        entry_stays(kStill);
        look.said = true;
      }
      here_.resize(length);
    }
  }

  // The entry `listed` of the folder `in` holds, `depth` levels below the
  // home, as the last look finds it: gone since the listing, a real folder
  // in both its listing and its handle that removal would enter (opened,
  // and listed by a handle new to it), or anything else, which stays whole.
  Found find(HANDLE in, const Listed& listed, std::size_t depth) const {
    if (!is_real_folder(listed.attributes) || depth >= kDeepest) return {};
    UniqueHandle entry = open_entry_in(in, listed.name);
    if (!entry) return {vanished(::GetLastError()), std::nullopt};
    BY_HANDLE_FILE_INFORMATION info;
    std::vector<Listed> entries;
    if (!::GetFileInformationByHandle(entry.get(), &info) ||
        info.dwVolumeSerialNumber != made_.volume || id_of(info) != listed.id ||
        !is_real_folder(info.dwFileAttributes) || !list_entries(entry.get(), &entries))
      return {};
    return {false, Look{std::move(entry), std::move(entries), listed.name.size() + 1}};
  }

  // Removes the listed entry of `folder`, whose name here_ now ends in; a
  // real folder is entered instead (true: here_ names it until it is done,
  // and `folder` may have moved).
  bool remove_entry(const Folder& folder, const Listed& listed, std::vector<Folder>* folders) {
    UniqueHandle entry = open_entry_in(folder.handle.get(), listed.name);
    BY_HANDLE_FILE_INFORMATION info;
    if (!entry || !::GetFileInformationByHandle(entry.get(), &info)) {
      if (const DWORD error = ::GetLastError(); entry || !vanished(error)) entry_stays(error);
      return false;
    }
    if (info.dwVolumeSerialNumber != folder.info.dwVolumeSerialNumber || id_of(info) != listed.id) {
      entry_stays("another entry was put in its place");
      return false;
    }
    // A folder is emptied only when both its listing and its handle show a
    // real folder: wine lists a Unix link to a folder as a reparse point,
    // and a link swapped in since shows another file number.
    if (is_real_folder(info.dwFileAttributes)) {
      if (is_real_folder(listed.attributes))
        return descend(folder, std::move(entry), info, listed.name, folders);
      entry_stays("it is a link, which the system follows to what it names");
      return false;
    }
    // A file, or a link held as itself. Under wine a Unix link to a file is
    // listed and opened as that file, and only the name the handle shows
    // tells the two apart; the name is asked for here alone, since wine
    // takes time in the square of the depth to give it.
    if (const std::optional<std::wstring> name = name_on_volume(entry.get()); name != here_) {
      entry_stays(name ? "it is a link, which the system follows to what it names"
                       : windows_error("naming it").code().message());
      return false;
    }
    if (!delete_on_close(entry.get(), info)) entry_stays(::GetLastError());
    return false;
  }

  // The entry here_ names stays, with a word: the last look leaves it,
  // and what it holds, alone.
  void entry_stays(DWORD error) { entry_stays(windows_error(error, "").code().message()); }
  void entry_stays(std::string_view why) {
    named_.insert(here_);
    stays(shown(here_), why);
  }

  // Enters the real folder the handle holds, named `name` in `folder`,
  // which here_ ends in, moving it up into the home first when it stands
  // too deep.
  bool descend(const Folder& folder, UniqueHandle entry, const BY_HANDLE_FILE_INFORMATION& info,
               const std::wstring& name, std::vector<Folder>* folders) {
    const std::size_t name_length = name.size() + 1;
    if (folder.depth + 1 < kDeepest)
      return enter({std::move(entry), info, name_length, folder.depth + 1, std::nullopt, {}, 0},
                   folders);
    std::wstring moved;
    for (;;) {
      moved = L".auto-pick-removal-" + std::to_wstring(++moved_);
      const NTSTATUS status = move_into(entry.get(), folders->front().handle.get(), moved);
      if (status >= 0) break;
      if (const DWORD error = ::RtlNtStatusToDosError(status); error != ERROR_ALREADY_EXISTS) {
        entry_stays(error);
        return false;
      }
    }
    std::wstring return_to = here_.substr(0, here_.size() - name_length);
    here_.resize(top_);
    here_.append(L"\\").append(moved);
    return enter({std::move(entry), info, 0, 1, std::move(return_to), {}, 0}, folders);
  }

  // Lists the folder and makes it the one worked on.
  bool enter(Folder folder, std::vector<Folder>* folders) {
    if (!list_entries(folder.handle.get(), &folder.entries)) {
      entry_stays(::GetLastError());
      if (folder.return_to) here_ = std::move(*folder.return_to);
      return false;
    }
    folders->push_back(std::move(folder));
    return true;
  }

  // The name the home should have on its volume: the name of the folder
  // it was made in, and its own after it.
  std::optional<std::wstring> expected_name() const {
    const std::size_t root = windows_root_length(home_);
    const std::size_t cut = home_.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 < root) return std::nullopt;
    const std::string parent = home_.substr(0, std::max(cut, root));
    UniqueHandle folder(::CreateFileW(extended(parent).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.get() == INVALID_HANDLE_VALUE) {
      folder.release();
      return std::nullopt;
    }
    std::optional<std::wstring> name = name_on_volume(folder.get());
    if (!name) return std::nullopt;
    if (!name->ends_with(L'\\')) name->push_back(L'\\');
    return name->append(wide(home_.substr(cut + 1)));
  }

  // An entry's path as the caller named the home, for the report.
  std::string shown(const std::wstring& name) const {
    return home_ + narrow(std::wstring_view(name).substr(top_));
  }

  void stays(const std::string& path, DWORD error) {
    stays(path, windows_error(error, "").code().message());
  }

  void stays(std::string_view path, std::string_view why) { left_.add(path, why); }

  const std::string& home_;
  const DirectoryIdentity made_;
  std::wstring here_;    // the name on its volume of what is being worked on
  std::size_t top_ = 0;  // how much of here_ names the home
  unsigned moved_ = 0;
  std::set<std::wstring> named_;  // here_ of each entry that had a word
  LeftBehind left_;
};

}  // namespace

std::string temp_root() {
  // GetTempPath2W, where the system has it, gives SYSTEM its own folder;
  // both honour TMP and TEMP.
  using GetTempPathCall = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto get_temp_path = [] {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC newer = kernel ? ::GetProcAddress(kernel, "GetTempPath2W") : nullptr;
    return newer ? reinterpret_cast<GetTempPathCall>(reinterpret_cast<void (*)()>(newer))
                 : &::GetTempPathW;
  }();
  wchar_t dir[MAX_PATH + 1];
  const DWORD length = get_temp_path(MAX_PATH + 1, dir);
  if (length == 0 || length > MAX_PATH) throw windows_error("GetTempPathW");
  std::string absolute = absolute_path(narrow(std::wstring_view(dir, length)));
  while (absolute.size() > 3 && is_separator(absolute.back())) absolute.pop_back();
  return absolute;
}

std::string absolute_path(const std::string& path) {
  const std::wstring name = wide(path);
  std::wstring absolute(MAX_PATH, L'\0');
  for (;;) {
    const DWORD full = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(absolute.size()),
                                          absolute.data(), nullptr);
    if (full == 0) throw windows_error("GetFullPathNameW " + path);
    if (full < absolute.size()) {
      absolute.resize(full);
      return narrow(absolute);
    }
    absolute.resize(full);
  }
}

std::string current_directory() { return absolute_path("."); }

MadeDirectory make_unique_directory(const std::string& parent, std::string_view prefix) {
  OwnerOnlySecurity security;
  const std::string base = join_path(parent, prefix);
  for (int attempt = 0;; ++attempt) {
    std::string path = base + random_suffix();
    if (::CreateDirectoryW(wide(path).c_str(), security.get())) {
      const DirectoryIdentity identity = directory_identity(path);
      return {std::move(path), identity, {}};
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
      throw windows_error("CreateDirectoryW " + path);
  }
}

DirectoryIdentity directory_identity(const std::string& path) {
  UniqueHandle entry = open_entry(extended(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!entry || !::GetFileInformationByHandle(entry.get(), &info))
    throw windows_error("opening " + path);
  if (!is_real_folder(info.dwFileAttributes))
    throw windows_error(ERROR_DIRECTORY, "opening " + path);
  return identity_of(info);
}

MadeDirectory hold_directory(const std::string& path) {
  return {path, directory_identity(path), {}};
}

std::string remove_tree(MadeDirectory made) noexcept {
  return remove_tree(made.path, made.identity);
}

std::string remove_tree(const std::string& path, const DirectoryIdentity& made) noexcept {
  try {
    return Removal(path, made).run();
  } catch (...) {
    // Only allocation can throw here; removal failures are not fatal.
    return path + ": removal ran out of memory";
  }
}

void create_directories(const std::string& path) {
  const std::wstring wide_path = wide(path);
  // The root (a drive, \\?\C:\ or \\server\share\ ...) is no folder to create.
  const std::size_t root = wide(path.substr(0, windows_root_length(path))).size();
  for (std::size_t end = root; end != std::wstring::npos;) {
    end = wide_path.find_first_of(L"\\/", end + 1);
    const std::wstring prefix = wide_path.substr(0, end);
    if (prefix.size() <= root || is_separator(prefix.back())) continue;
    if (::CreateDirectoryW(prefix.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw windows_error(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error,
                          "CreateDirectoryW " + narrow(prefix));
  }
}

void write_file(const std::string& path, std::string_view contents) {
  FileDescriptor file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    throw windows_error("CreateFileW " + path);
  }
  write_all_and_close(std::move(file), contents, path);
}

bool entry_exists(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void require_regular_file(const std::string& path) {
  // Opening follows links; a directory opens only with backup semantics,
  // and a device (NUL, CON) is not a file on disk.
  UniqueHandle file(::CreateFileW(wide(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    throw windows_error("not found: '" + path + "'");
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    throw std::runtime_error("not found: '" + path + "' is not a regular file");
}

}  // namespace autopick
