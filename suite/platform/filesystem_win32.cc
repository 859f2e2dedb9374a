#include "suite/platform/filesystem.h"

#include <windows.h>
// bcrypt.h needs the types windows.h declares.
#include <bcrypt.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "suite/platform/paths.h"
#include "suite/platform/windows_error.h"
#include "suite/platform/windows_names.h"
#include "suite/platform/windows_text.h"

namespace autopick {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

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
// a link in its place) while removal works below it: every path formed
// under a held folder reaches what that folder holds.
UniqueHandle open_entry(const std::wstring& path) {
  UniqueHandle entry(::CreateFileW(
      path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (entry.get() == INVALID_HANDLE_VALUE) entry.release();
  return entry;
}

bool vanished() {
  const DWORD error = ::GetLastError();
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

// Marks a folder, or a folder link held as itself, for deletion when its
// handle closes. A read-only one is made writable first.
bool delete_on_close(HANDLE entry, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    set_attributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY);
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
}

// One entry of a folder as its listing showed it.
struct Listed {
  std::wstring name;
  DWORD attributes;
  LONGLONG id;  // the file's number on its volume
};

// The entries of the folder the handle holds, other than "." and "..",
// listed through that handle.
std::vector<Listed> entries_in(HANDLE folder, bool* ok) {
  std::vector<Listed> entries;
  alignas(8) unsigned char buffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
      if (::GetLastError() != ERROR_NO_MORE_FILES) *ok = false;
      return entries;
    }
    for (std::size_t at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back({std::move(name), info->FileAttributes, info->FileId.QuadPart});
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

LONGLONG id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) |
                               info.nFileIndexLow);
}

// Removes an entry by its name, as itself: a file, a link whose handle
// shows its target (as wine's do for Unix links), or one that was swapped
// since it was listed. Neither call follows the name's last component, and
// neither empties a folder; the folders above it are held, so the name
// still leads through them. A read-only flag belongs to the file, which
// every hard link to it shares (and, under wine, the target of a Unix
// link): it is cleared for the removal through a handle, and put back
// through the same handle for whatever still names the file.
bool remove_by_name(const std::wstring& path, DWORD attributes) {
  UniqueHandle keeper;
  DWORD kept = 0;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    keeper.reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (keeper.get() == INVALID_HANDLE_VALUE) {
      keeper.release();
    } else if (::GetFileInformationByHandle(keeper.get(), &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
      kept = info.dwFileAttributes;
      set_attributes(keeper.get(), kept & ~FILE_ATTRIBUTE_READONLY);
    }
  }
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                               : ::DeleteFileW(path.c_str());
  const bool gone = removed || vanished();
  if (kept != 0) set_attributes(keeper.get(), kept);
  return gone;
}

// Removes what `entry` holds, which is no folder of ours to empty: a file,
// or what shows as one, by its name; a link held as itself through the
// handle. A folder is left whole: it is another than the one listed, or
// the target that wine's handle on a Unix link shows, and even removing it
// by name would take that target when it is empty.
bool remove_as_itself(const std::wstring& path, UniqueHandle entry,
                      const BY_HANDLE_FILE_INFORMATION& info) {
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    entry.reset();  // it holds the name against deletion
    return remove_by_name(path, info.dwFileAttributes);
  }
  if (!is_real_folder(info.dwFileAttributes))
    return delete_on_close(entry.get(), info.dwFileAttributes);
  return false;
}

DirectoryIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(id_of(info))};
}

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

MadeDirectory make_unique_directory(const std::string& parent, std::string_view prefix) {
  OwnerOnlySecurity security;
  const std::string base = join_path(parent, prefix);
  for (int attempt = 0;; ++attempt) {
    std::string path = base + random_suffix();
    if (::CreateDirectoryW(wide(path).c_str(), security.get())) {
      const DirectoryIdentity identity = directory_identity(path);
      return {std::move(path), identity};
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

bool remove_tree_ok(const std::string& path, const DirectoryIdentity& made) noexcept {
  try {
    // What stands at the path must be the folder made there; anything else
    // goes as itself, or stays.
    const std::wstring root = extended(path);
    DWORD root_attributes = 0;
    {
      UniqueHandle entry = open_entry(root);
      BY_HANDLE_FILE_INFORMATION info;
      if (!entry) return vanished();
      if (!::GetFileInformationByHandle(entry.get(), &info)) return false;
      if (identity_of(info) != made || !is_real_folder(info.dwFileAttributes)) {
        remove_as_itself(root, std::move(entry), info);
        return false;
      }
      root_attributes = info.dwFileAttributes;
    }
    // Each entry is opened as itself and judged through its handle. A
    // folder's handle stays open, pinning it, while its entries go, and the
    // folder goes through that handle on the way back; a folder is emptied
    // only when its handle shows the folder its parent's listing did.
    struct Pending {
      std::wstring path;
      std::optional<Listed> listed;  // how its folder's listing showed it
      UniqueHandle folder;           // set once it proved a folder and was listed
      DWORD attributes = 0;
    };
    std::vector<Pending> pending;
    // Checked again as it is opened for removal.
    pending.push_back(
        {root, Listed{L"", root_attributes, static_cast<LONGLONG>(made.file)}, nullptr});
    bool ok = true;
    while (!pending.empty()) {
      Pending& top = pending.back();
      if (top.folder) {
        ok = delete_on_close(top.folder.get(), top.attributes) && ok;
        pending.pop_back();
        continue;
      }
      UniqueHandle entry = open_entry(top.path);
      BY_HANDLE_FILE_INFORMATION info;
      if (!entry) {
        ok = vanished() && ok;
      } else if (!::GetFileInformationByHandle(entry.get(), &info)) {
        ok = false;
      } else if (!is_real_folder(info.dwFileAttributes) || !top.listed ||
                 top.listed->id != id_of(info) || !is_real_folder(top.listed->attributes)) {
        // A file or a link, a folder swapped in since it was listed, or a
        // link that the handle followed to its target.
        ok = remove_as_itself(top.path, std::move(entry), info) && ok;
      } else {
        const std::wstring dir = top.path;
        const std::vector<Listed> entries = entries_in(entry.get(), &ok);
        top.folder = std::move(entry);
        top.attributes = info.dwFileAttributes;
        for (const Listed& listed : entries)
          pending.push_back({dir + L"\\" + listed.name, listed, nullptr});
        continue;
      }
      pending.pop_back();
    }
    return ok;
  } catch (...) {
    // Only allocation can throw here; removal failures are not fatal.
    return false;
  }
}

std::string remove_tree(const std::string& path, const DirectoryIdentity& made) noexcept {
  return remove_tree_ok(path, made) ? std::string() : path + ": something stayed";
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
  UniqueHandle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    throw windows_error("CreateFileW " + path);
  }
  while (!contents.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), contents.data(), chunk, &written, nullptr))
      throw windows_error("WriteFile " + path);
    contents.remove_prefix(written);
  }
  if (!::CloseHandle(file.release())) throw windows_error("CloseHandle " + path);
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
