/*
 * Gives the suite its Windows file operations: the temporary folder, a randomly named folder that
 * only the current user can open, file writing, entry checks and whole-tree removal.
 * make_unique_directory passes the access list built by OwnerOnlySecurity to CreateDirectoryW and
 * retries names from random_suffix on a collision. remove_tree first converts the path with
 * extended so that deep trees stay reachable. It then walks folders with an explicit stack, lists
 * each folder through entries_of and removes files and links through remove_entry, taking a folder
 * only after everything inside it.
 */
#include "suite/support/filesystem.h"

#include <windows.h>
// bcrypt.h needs the types windows.h declares.
#include <bcrypt.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "suite/support/paths.h"
#include "suite/support/windows_error.h"
#include "suite/support/windows_text.h"

namespace autopick {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// An absolute drive path in the form that lifts the MAX_PATH limit, so that
// a deep tree a hook left behind can still be removed.
std::wstring extended(const std::string& path) {
  std::wstring wide_path = wide(path);
  // Only a drive path such as C:\x or C:/x gets the prefix; shorter, relative or UNC paths come
  // back unchanged. For example, C:/t/a becomes \\?\C:\t\a, with slashes turned to backslashes
  // because the prefixed form is passed on without translation.
  if (wide_path.size() < 3 || wide_path[1] != L':' || !is_separator(wide_path[2])) return wide_path;
  for (wchar_t& c : wide_path)
    if (c == L'/') c = L'\\';
  return L"\\\\?\\" + wide_path;
}

// Owns a handle that the system hands out, closes it when done.
struct HandleCloser {
  // Invalid handles are released before they can reach this deleter, so it only ever closes real
  // handles.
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
    // The SID points into user_, which is why the token data is kept as a member rather than a
    // local.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // The buffer holds the ACL header, one allow entry and the SID.
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    // The inherit flags pass the entry down to new files and folders. SE_DACL_PROTECTED keeps the
    // parent folder's inheritable entries out. Any failed step throws.
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      throw windows_error("building an owner-only access list");
    // The attributes point at descriptor_, which points into acl_; this is why copying is deleted,
    // since a copy would point at the original's storage.
    attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // The pointer is valid only while this object lives.
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// Turns eight random bytes into sixteen lowercase hex digits, high nibble first; for example, byte
// 0xA7 gives "a7". Any status other than 0 throws.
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

// Removes one entry that is not a directory to descend into: a file, or a
// link (symbolic or junction), whose target is left alone. Read-only
// entries are made writable first.
bool remove_entry(const std::wstring& path, DWORD attributes) {
  // A read-only entry refuses deletion, so the flag is cleared first; if that fails, the delete
  // below reports it.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A folder arrives here only as a reparse point or as an already emptied folder;
  // RemoveDirectoryW removes the link, not its target.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                               : ::DeleteFileW(path.c_str());
  // An entry that is already gone counts as removed.
  return removed || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The entries of `dir` other than "." and "..", with their attributes;
// the search handle is closed before anything is removed.
std::vector<WIN32_FIND_DATAW> entries_of(const std::wstring& dir, bool* ok) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW found;
  // If the folder cannot be opened, *ok is cleared and an empty list comes back, so the caller
  // still removes what it can. *ok is only ever cleared here, never set.
  HANDLE search = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    *ok = false;
    return entries;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(found);
  } while (::FindNextFileW(search, &found));
  // The loop stops on any FindNextFileW failure; only ERROR_NO_MORE_FILES means the listing is
  // complete.
  if (::GetLastError() != ERROR_NO_MORE_FILES) *ok = false;
  ::FindClose(search);
  return entries;
}

}  // namespace

std::string temp_root() {
  // GetTempPath2W, where the system has it, gives SYSTEM its own folder;
  // both honour TMP and TEMP.
  using GetTempPathCall = DWORD(WINAPI*)(DWORD, LPWSTR);
  // The lookup runs once per process; when kernel32 has no GetTempPath2W, GetTempPathW is used
  // instead.
  static const auto get_temp_path = [] {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC newer = kernel ? ::GetProcAddress(kernel, "GetTempPath2W") : nullptr;
    return newer ? reinterpret_cast<GetTempPathCall>(reinterpret_cast<void (*)()>(newer))
                 : &::GetTempPathW;
  }();
  wchar_t dir[MAX_PATH + 1];
  const DWORD length = get_temp_path(MAX_PATH + 1, dir);
  // A result above MAX_PATH means the buffer was too small, and 0 means failure; both throw.
  if (length == 0 || length > MAX_PATH) throw windows_error("GetTempPathW");
  std::wstring absolute(MAX_PATH, L'\0');
  // When the buffer is too small, GetFullPathNameW returns the size needed including the
  // terminator; on success it returns the length without it. For example, with 260 slots and a
  // 300-character path the first call returns 301, the second returns 300 and the loop ends.
  for (;;) {
    const DWORD full =
        ::GetFullPathNameW(dir, static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
    if (full == 0) throw windows_error("GetFullPathNameW " + narrow(dir));
    if (full < absolute.size()) {
      absolute.resize(full);
      break;
    }
    absolute.resize(full);
  }
  while (absolute.size() > 3 && is_separator(absolute.back())) absolute.pop_back();
  return narrow(absolute);
}

// The new folder's name is the prefix joined to parent plus sixteen hex digits. A name collision
// retries, up to attempt 100; any other error throws at once.
std::string make_unique_directory(const std::string& parent, std::string_view prefix) {
  OwnerOnlySecurity security;
  const std::string base = join_path(parent, prefix);
  for (int attempt = 0;; ++attempt) {
    const std::string path = base + random_suffix();
    if (::CreateDirectoryW(wide(path).c_str(), security.get())) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
      throw windows_error("CreateDirectoryW " + path);
  }
}

// Returns true when the path is gone or was never there. Returns false when any entry could not be
// listed or removed, but the remaining entries are still attempted.
bool remove_tree(const std::string& path) noexcept {
  try {
    const std::wstring root = extended(path);
    const DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    // A file, or a link to a folder, is removed as it stands and its target is never entered.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return remove_entry(root, attributes);

    // Directories are emptied one at a time and removed on the way back,
    // with no search handle held while descending.
    struct Pending {
      std::wstring path;
      DWORD attributes;
      bool emptied;
    };
    // Each folder is visited twice: the first time its files are removed and its subfolders are
    // pushed, the second time, after all of those have been popped, the folder itself is removed.
    std::vector<Pending> pending{{root, attributes, false}};
    bool ok = true;
    while (!pending.empty()) {
      if (pending.back().emptied) {
        // remove_entry comes before && ok, so an earlier failure does not skip this removal.
        ok = remove_entry(pending.back().path, pending.back().attributes) && ok;
        pending.pop_back();
        continue;
      }
      pending.back().emptied = true;
      // This is a copy because push_back below may reallocate pending and invalidate a reference
      // to its last element.
      const std::wstring dir = pending.back().path;
      for (const WIN32_FIND_DATAW& entry : entries_of(dir, &ok)) {
        const std::wstring child = dir + L"\\" + entry.cFileName;
        const DWORD child_attributes = entry.dwFileAttributes;
        // Junctions and folder symbolic links are removed as entries and never descended into.
        if ((child_attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(child_attributes & FILE_ATTRIBUTE_REPARSE_POINT))
          pending.push_back({child, child_attributes, false});
        else
          ok = remove_entry(child, child_attributes) && ok;
      }
    }
    return ok;
  } catch (...) {
    // Only allocation can throw here; removal failures are not fatal.
    return false;
  }
}

// Creates each prefix that ends before a separator, from left to right. For C:\a\b, the prefix C:
// is skipped, then C:\a and C:\a\b are created. A separator at index 0 never splits, and prefixes
// that end in a separator are skipped.
void create_directories(const std::string& path) {
  const std::wstring wide_path = wide(path);
  for (std::size_t end = 0; end != std::wstring::npos;) {
    end = wide_path.find_first_of(L"\\/", end + 1);
    const std::wstring prefix = wide_path.substr(0, end);
    if (prefix.empty() || prefix.back() == L':' || is_separator(prefix.back())) continue;
    if (::CreateDirectoryW(prefix.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    // Creation failed, so the attributes decide: only an existing folder lets the loop go on.
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw windows_error(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error,
                          "CreateDirectoryW " + narrow(prefix));
  }
}

// Creates or truncates the file and writes at most 1 << 30 bytes per call so each size fits a
// DWORD. WriteFile may write less than asked, so the loop continues from the returned count.
void write_file(const std::string& path, std::string_view contents) {
  UniqueHandle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // The handle is released so the deleter never sees INVALID_HANDLE_VALUE.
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
  // The handle is closed here so that a failed close throws; release keeps the deleter from
  // closing it a second time.
  if (!::CloseHandle(file.release())) throw windows_error("CloseHandle " + path);
}

// Any failure to read attributes counts as absent.
bool entry_exists(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Access 0 only queries the entry. The function throws when the path cannot be opened, is not a
// disk file, or is a folder.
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
