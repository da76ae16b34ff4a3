/*
 * Starts a child process that inherits only the handles named for it, and keeps its process and
 * thread handles in a movable owner that closes them. The start gathers the handles, adds an
 * inheritable copy of the error stream, puts them all in an attribute list and passes that to
 * CreateProcessW. A child started suspended does nothing until it is resumed, so a caller has to
 * do that before waiting for its exit.
 */
#include "platform/windows/child_process.h"

#include "platform/windows/system_error.h"

#include <memory>
#include <utility>
#include <windows.h>

namespace mondrivak::platform {

namespace {

// unique_ptr skips its deleter for null, so an OwnedHandle that was never filled closes nothing.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The list is torn down before its memory goes back to the process heap, the one inheritOnly takes
// it from.
struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

// A list of the handles that a process inherits, the only ones it inherits. `handles` must
// outlive the list.
AttributeList inheritOnly(std::vector<HANDLE>& handles, const std::wstring& program) {
    SIZE_T size = 0;
    // This call is expected to fail: with no list given it only reports the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* memory = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!memory)
        throwSystemError(L"start", program, ERROR_NOT_ENOUGH_MEMORY);
    // Until this succeeds the memory is freed by hand, since the deleter would tear down a list
    // that was never set up. The error code is saved first because HeapFree may change it.
    if (!InitializeProcThreadAttributeList(memory, 1, 0, &size)) {
        const DWORD code = GetLastError();
        HeapFree(GetProcessHeap(), 0, memory);
        throwSystemError(L"start", program, code);
    }
    AttributeList list(memory);
    // The list keeps the pointer to the vector's elements and copies nothing, so the vector must
    // not grow afterwards either.
    if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr))
        throwSystemError(L"start", program, GetLastError());
    return list;
}

} // namespace

ChildProcess::ChildProcess(void* process, void* mainThread) noexcept
    : m_process(process)
    , m_thread(mainThread) {}

// The source is left with nulls, so its destructor does not close the handles a second time.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_process(std::exchange(other.m_process, nullptr))
    , m_thread(std::exchange(other.m_thread, nullptr)) {}

// Closing the handles does not end the child; it runs on without its owner.
ChildProcess::~ChildProcess() {
    if (m_thread)
        CloseHandle(m_thread);
    if (m_process)
        CloseHandle(m_process);
}

void ChildProcess::resume() const {
    if (ResumeThread(m_thread) == DWORD(-1))
        throwSystemError(L"resume", L"a started process", GetLastError());
}

std::optional<unsigned long> ChildProcess::waitForExit(unsigned long milliseconds) const {
    // A timeout and a failed wait both give no status. A wait of 0 just asks whether the child has
    // ended.
    if (WaitForSingleObject(m_process, milliseconds) != WAIT_OBJECT_0)
        return std::nullopt;
    // Read only after the process has ended, so a status of 259 is a real one and not
    // STILL_ACTIVE.
    DWORD status = 0;
    if (!GetExitCodeProcess(m_process, &status))
        throwSystemError(L"read the status of", L"a started process", GetLastError());
    return status;
}

std::wstring systemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        throwSystemError(L"find", L"the system folder", GetLastError());
    return std::wstring(folder, length);
}

ChildProcess startChild(const std::wstring& program, const std::wstring& commandLine,
                        const ChildStart& how) {
    std::vector<HANDLE> inherited(how.inherited.begin(), how.inherited.end());
    // The error stream is handed on as an inheritable copy: the original may not be one. What
    // GetStdHandle gives for none is no stream either (INVALID_HANDLE_VALUE would duplicate this
    // process itself).
    OwnedHandle errorStream;
    if (how.errorStream && how.errorStream != INVALID_HANDLE_VALUE) {
        HANDLE copy = nullptr;
        // If the copy fails, the child still starts, only without an error stream.
        if (DuplicateHandle(GetCurrentProcess(), how.errorStream, GetCurrentProcess(), &copy, 0,
                            TRUE, DUPLICATE_SAME_ACCESS)) {
            errorStream.reset(copy);
            inherited.push_back(copy);
        }
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    if (!how.opensWindow)
        startup.StartupInfo.dwFlags |= STARTF_FORCEOFFFEEDBACK;
    startup.StartupInfo.hStdError = errorStream.get();
    AttributeList list;
    DWORD flags = how.suspended ? CREATE_SUSPENDED : 0;
    // An attribute list cannot hold zero handles, so with none the list is left out and
    // inheritance is switched off in the call below.
    if (!inherited.empty()) {
        list = inheritOnly(inherited, program);
        startup.lpAttributeList = list.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    const std::wstring folder = systemFolder();
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = commandLine;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, !inherited.empty(), flags,
                        nullptr, folder.c_str(), &startup.StartupInfo, &process))
        throwSystemError(L"start", program, GetLastError());
    // Both handles pass to the returned object; the copied error stream is closed here, as the
    // child has its own by now.
    return ChildProcess(process.hProcess, process.hThread);
}

} // namespace mondrivak::platform
