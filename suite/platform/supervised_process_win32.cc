/*
 * Runs a program on Windows in a job object, sharing this process's standard streams, and waits
 * for it or ends the whole job. The constructor makes the job, starts the child suspended, puts it
 * in the job and only then resumes it. ended_ holds the exit once it is known; after that,
 * wait_for and end_tree return it without calling the system, and the destructor does nothing.
 */
#include "suite/platform/supervised_process.h"

#include <windows.h>

#include <stdexcept>

#include "suite/platform/command_line.h"
#include "suite/platform/paths.h"
#include "suite/platform/windows_error.h"
#include "suite/platform/windows_process.h"
#include "suite/platform/windows_text.h"
#include "suite/text/report_text.h"

namespace autopick {
namespace {

// A job whose processes all end when its last handle closes: if we are
// ended ourselves, nothing of the tree outlives us.
FileDescriptor make_job() {
  FileDescriptor job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) throw windows_error("CreateJobObjectW");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
    throw windows_error("SetInformationJobObject");
  return job;
}

// Our standard streams, which the child shares; those we have none of are
// left out.
std::vector<HANDLE> standard_handles() {
  std::vector<HANDLE> handles;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    // GetStdHandle gives null or INVALID_HANDLE_VALUE for a stream this process lacks; such a
    // value is neither marked inheritable nor listed.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
      throw windows_error("SetHandleInformation");
    handles.push_back(handle);
  }
  return handles;
}

}  // namespace

SupervisedProcess::SupervisedProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env)
    : job_(make_job()) {
  if (argv.empty()) throw windows_error(ERROR_INVALID_PARAMETER, "CreateProcessW with no program");
  const std::wstring program = wide(argv[0]);
  std::wstring command_line = wide(quote_command_line(argv));
  std::wstring block = environment_block(env);
  const std::vector<HANDLE> handles = standard_handles();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.StartupInfo.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::optional<InheritedHandles> inherited;
  // With no stream to pass, no attribute list is attached and bInheritHandles below is false, so
  // the child inherits no handle.
  if (!handles.empty()) {
    inherited.emplace(handles);
    startup.lpAttributeList = inherited->get();
  }
  // A name without a folder goes only in the command line, with no application name, so
  // CreateProcessW finds the program by its own search.
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!::CreateProcessW(
          has_directory_part(argv[0]) ? program.c_str() : nullptr, command_line.data(), nullptr,
          nullptr, !handles.empty(),
          EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
          block.data(), nullptr, &startup.StartupInfo, &started))
    throw windows_error("CreateProcessW " + shown_name(argv[0]));
  process_ = FileDescriptor(started.hProcess);
  FileDescriptor thread(started.hThread);
  pid_ = static_cast<ProcessId>(started.dwProcessId);
  // The error is taken first, because TerminateProcess and the wait can change GetLastError; the
  // child, still suspended, is then ended and waited for before the error is thrown.
  if (!::AssignProcessToJobObject(job_.get(), process_.get())) {
    const std::system_error failure = windows_error("AssignProcessToJobObject");
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), INFINITE);
    ended_ = ExitStatus{ExitStatus::Kind::exited, 1, false};
    throw failure;
  }
  // ResumeThread returns (DWORD)-1 on failure; by then the child is already in the job, so
  // end_tree ends it along with anything it may have started.
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const std::system_error failure = windows_error("ResumeThread");
    end_tree();
    throw failure;
  }
}

SupervisedProcess::~SupervisedProcess() {
  if (ended_) return;
  try {
    end_tree();
  } catch (const std::exception&) {
  }
}

std::optional<ExitStatus> SupervisedProcess::wait_for(std::chrono::milliseconds limit) {
  if (ended_) return ended_;
  // A limit at or above INFINITE is capped one below it, so a huge limit still times out instead
  // of becoming an endless wait.
  const auto wait = static_cast<DWORD>(std::min<long long>(limit.count(), INFINITE - 1));
  const DWORD result = ::WaitForSingleObject(process_.get(), wait);
  if (result == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 0;
  if (result != WAIT_OBJECT_0 || !::GetExitCodeProcess(process_.get(), &code))
    throw windows_error("waiting for process " + std::to_string(pid_));
  ended_ = ExitStatus{ExitStatus::Kind::exited, static_cast<int>(code), false};
  return ended_;
}

ExitStatus SupervisedProcess::end_tree() {
  if (ended_) return *ended_;
  // Every process in the job ends with code 1; waiting on the root then reads the code it really
  // ended with, which may be its own if it exited first.
  if (!::TerminateJobObject(job_.get(), 1)) throw windows_error("TerminateJobObject");
  DWORD code = 0;
  if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process_.get(), &code))
    throw windows_error("waiting for process " + std::to_string(pid_));
  ended_ = ExitStatus{ExitStatus::Kind::exited, static_cast<int>(code), false};
  return *ended_;
}

}  // namespace autopick
