#pragma once

#include <span>
#include <string_view>

namespace autopick {

inline constexpr char kSuiteName[] = "auto_pick_integration";

// Cases are written `void name() {`, so a name starts in this column.
inline constexpr unsigned kCaseNameColumn = 6;

enum class CaseKind { integration };

// One case as the runner sees it. Positions are 1-based; the end column is
// one past the name's last character.
struct CaseDescriptor {
  const char* name;
  const char* source_file;  // relative to the repository root
  unsigned start_line;
  unsigned start_column;
  unsigned end_line;
  unsigned end_column;
  bool ignored;
  const char* ignore_message;
  bool expected_to_fail;
  CaseKind kind;
  void (*entry)();
};

// An integration case named `name`, whose name stands at `line` of `file`.
constexpr CaseDescriptor integration_case(const char* name, const char* file, unsigned line,
                                          void (*entry)()) {
  const auto length = static_cast<unsigned>(std::string_view(name).size());
  return {name,  file,    line,  kCaseNameColumn,       line, kCaseNameColumn + length,
          false, nullptr, false, CaseKind::integration, entry};
}

// Registers every case with GoogleTest under kSuiteName. Call after
// testing::InitGoogleTest and before RUN_ALL_TESTS. Puts the standard
// streams in binary mode, since reports quote the hook byte for byte, and
// keeps CTest's markers out of what the console shows of them.
void register_cases(std::span<const CaseDescriptor> cases);

// Runs one case and reports its outcome to GoogleTest: a case failure with
// its message, at the check that raised it; any other exception with its
// description.
void run_case(const CaseDescriptor& descriptor);

}  // namespace autopick
