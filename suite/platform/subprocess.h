#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/platform/exit_status.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/process.h"

// Starting, feeding, draining and reaping one child process. Errors are
// thrown as std::system_error naming the failed call.
namespace autopick {

struct SpawnedChild {
  ProcessId pid = -1;
  FileDescriptor stdin_fd;   // write end of the child's standard input
  FileDescriptor stdout_fd;  // read end of the child's standard output
  FileDescriptor stderr_fd;  // read end of the child's standard error
};

// Starts argv[0] with exactly `env` as its environment. The program is the
// file argv[0] names (a bare name is in the working directory), unless
// `search_path` asks for a PATH search. The child holds only descriptors 0,
// 1 and 2, each a pipe to us, and starts with default signal dispositions
// and an empty mask. The suite can wait for it whatever SIGCHLD disposition
// it inherited.
SpawnedChild spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool search_path);

// Waits, with no time limit, for the child to end. May be called once.
ExitStatus wait_for_exit(ProcessId pid);

// Writes all of `data`, stopping quietly at the first error. A reader that
// went away yields EPIPE here, never a SIGPIPE that would end the suite.
void write_all_ignoring_errors(const FileDescriptor& fd, std::string_view data);

// Reads to end of file; nothing when a read fails.
std::optional<std::string> read_to_end(const FileDescriptor& fd);

}  // namespace autopick
