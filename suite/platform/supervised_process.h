#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "suite/platform/exit_status.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/process.h"

// A program run on the caller's own standard streams and watched the way a
// test driver watches a test: waited for against a clock, and ended with
// every process below it when its time is up. Errors are thrown as
// std::system_error (or std::runtime_error) naming the failed call.
namespace autopick {

class SupervisedProcess {
 public:
  // Starts argv[0] (looked up in PATH when it names no folder) with exactly
  // `env` as its environment, sharing the caller's standard streams.
  SupervisedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  // Ends the process tree and reaps it, if it is still running.
  ~SupervisedProcess();
  SupervisedProcess(const SupervisedProcess&) = delete;
  SupervisedProcess& operator=(const SupervisedProcess&) = delete;

  // Waits at most `limit` for the process to end; nothing when it still
  // runs then. Once it has ended, returns how, at once.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);

  // Ends the process and every process still below it, as a test driver
  // ends a test that ran out of time, and reaps it. On Linux a process it
  // left, which the system would give to another parent, is given to this
  // process instead, and ended with the rest; elsewhere on POSIX what the
  // system lists below it is ended; on Windows, its whole job.
  ExitStatus end_tree();

 private:
  ProcessId pid_ = -1;
  FileDescriptor process_;  // Windows: the process's handle
  FileDescriptor job_;      // Windows: the job that holds the tree
  std::optional<ExitStatus> ended_;
};

}  // namespace autopick
