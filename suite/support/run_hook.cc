#include "suite/support/run_hook.h"

#include <exception>
#include <future>
#include <new>
#include <optional>
#include <thread>

#include "suite/platform/environment.h"
#include "suite/platform/subprocess.h"
#include "suite/support/case_failure.h"
#include "suite/support/case_transcript.h"

namespace autopick {
namespace {

// Drains one output stream on a thread of its own. The thread owns the
// descriptor and hands its bytes over through the future, so detaching it
// leaves it nothing that could dangle.
class StreamReader {
 public:
  explicit StreamReader(FileDescriptor fd) {
    std::promise<std::optional<std::string>> promise;
    result_ = promise.get_future();
    thread_ = std::jthread([fd = std::move(fd), promise = std::move(promise)]() mutable {
      try {
        promise.set_value(read_to_end(fd));
      } catch (...) {
        promise.set_exception(std::current_exception());  // out of memory
      }
    });
  }

  void detach() { thread_.detach(); }

  // Joins the thread; a failed read yields no bytes. Throws what the reader
  // threw: std::bad_alloc, when the output did not fit in memory.
  std::string take() {
    thread_.join();
    return result_.get().value_or(std::string());
  }

 private:
  std::future<std::optional<std::string>> result_;
  std::jthread thread_;
};

// Reaps the child if the run leaves early, so that no zombie outlives it.
class ChildReaper {
 public:
  explicit ChildReaper(ProcessId pid) : pid_(pid) {}
  ~ChildReaper() {
    if (pid_ < 0) return;
    try {
      wait_for_exit(pid_);
    } catch (const std::exception&) {
    }
  }
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  ExitStatus wait() {
    ProcessId pid = pid_;
    pid_ = -1;  // waitpid may be asked once, whether it succeeds or not
    return wait_for_exit(pid);
  }

 private:
  ProcessId pid_;
};

}  // namespace

HookOutput run_hook(HookCommand command, SourceLocation where) {
  note_run(command);
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env = apply_env_edits(environment_entries(), command.env_edits);

  SpawnedChild child;
  try {
    child = spawn_piped(argv, env, command.search_program);
  } catch (const std::exception& e) {
    fail_step(kRunContext, e, where);
  }
  // Declared before the pipe ends and the threads, so destroyed after them:
  // on every path out of here our ends are closed, or drained by a thread
  // that is joined, before the reaper waits, so the child is never left
  // blocked on us.
  ChildReaper reaper(child.pid);
  FileDescriptor input = std::move(child.stdin_fd);
  FileDescriptor output = std::move(child.stdout_fd);
  FileDescriptor errors = std::move(child.stderr_fd);
  std::jthread writer;
  std::optional<StreamReader> out;
  std::optional<StreamReader> err;
  try {
    writer = std::jthread([fd = std::move(input), payload = std::move(command.payload)] {
      write_all_ignoring_errors(fd, payload);
    });
    out.emplace(std::move(output));
    err.emplace(std::move(errors));
  } catch (const std::exception& e) {
    fail_step(kRunContext, e, where);  // a thread could not be started
  }
  writer.join();

  ExitStatus status;
  try {
    status = reaper.wait();
  } catch (const std::exception& e) {
    out->detach();
    err->detach();
    fail_step(kRunContext, e, where);
  }
  try {
    std::string out_bytes = out->take();
    std::string err_bytes = err->take();
    return {status, std::move(out_bytes), std::move(err_bytes)};
  } catch (const std::bad_alloc&) {
    // The other reader's thread is joined on the way out.
    fail(std::string(kRunContext) + ": out of memory capturing the hook's output", where);
  }
}

}  // namespace autopick
