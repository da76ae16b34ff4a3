#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mondrivak::platform {

// A process that this one started, held by its handles (HANDLE, spelled here without
// windows.h), which close with this object; the process runs on by itself.
class ChildProcess {
public:
    ChildProcess(void* process, void* mainThread) noexcept;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    void* handle() const noexcept { return m_process; }
    // Lets a process started suspended run. Failures throw SystemError.
    void resume() const;
    // Waits up to `milliseconds` for the process to end: its exit status, or none while it runs.
    std::optional<unsigned long> waitForExit(unsigned long milliseconds) const;

private:
    void* m_process;
    void* m_thread;
};

// How startChild starts a process.
struct ChildStart {
    // Started suspended, to be resumed.
    bool suspended = false;
    // Inheritable handles that the process inherits: it inherits no other.
    std::vector<void*> inherited;
    // Its standard error, or none (null or INVALID_HANDLE_VALUE, as GetStdHandle gives none); it
    // gets no other standard handle.
    void* errorStream = nullptr;
    // False for a process that opens no window: Windows then shows no busy cursor while it
    // starts.
    bool opensWindow = true;
};

// Starts `program` (a full path, never looked for) with `commandLine`, in the system folder, so
// that a process that outlives this one keeps no folder of this one's in use. Failures throw
// SystemError.
ChildProcess startChild(const std::wstring& program, const std::wstring& commandLine,
                        const ChildStart& how);

// The system folder, where Windows' own programs are. Failures throw SystemError.
std::wstring systemFolder();

} // namespace mondrivak::platform
