#include "shell/window_channel_end.h"

#include "shell/window_channel.h"

#include <QMetaObject>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mondrivak::windowChannel {

namespace {

#ifdef Q_OS_WIN
using Handle = HANDLE;

bool usable(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The channel's writing end, kept from the processes this one starts. The process's own standard
// output then goes to its error stream, or nowhere when it has none: a program started from
// Explorer, the Start menu or the Run key has no standard handles to give its window process.
Handle takeOutput() {
    const HANDLE self = GetCurrentProcess();
    const HANDLE channel = GetStdHandle(STD_OUTPUT_HANDLE);
    Handle kept = nullptr;
    if (!DuplicateHandle(self, channel, self, &kept, 0, FALSE, DUPLICATE_SAME_ACCESS))
        kept = nullptr;
    // Both ends of the channel came inherited; no process started from here may read or write
    // them, whatever still holds them.
    SetHandleInformation(channel, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(GetStdHandle(STD_INPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);

    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE sink = nullptr;
    if (!usable(errors) ||
        !DuplicateHandle(self, errors, self, &sink, 0, FALSE, DUPLICATE_SAME_ACCESS))
        sink = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // The runtime's standard output lets go of the channel and writes to the sink.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(sink), _O_WRONLY);
    if (fd >= 0) {
        _dup2(fd, 1);
        _close(fd);
    }
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    return kept;
}

bool writeAll(Handle out, const char* data, qsizetype size) {
    while (size > 0) {
        DWORD wrote = 0;
        if (!out || !WriteFile(out, data, DWORD(size), &wrote, nullptr) || wrote == 0)
            return false;
        data += wrote;
        size -= qsizetype(wrote);
    }
    return true;
}

// Some bytes of the standard input; 0 at its end (or when it broke).
qsizetype readSome(char* buffer, qsizetype size) {
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, DWORD(size), &got, nullptr))
        return 0;
    return qsizetype(got);
}
#else
using Handle = int;

Handle takeOutput() {
    const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return kept;
}

bool writeAll(Handle out, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t wrote = ::write(out, data, size_t(size));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= wrote;
    }
    return true;
}

qsizetype readSome(char* buffer, qsizetype size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 ? 0 : qsizetype(got);
    }
}
#endif

} // namespace

// What the reading thread shares with the object: where to deliver, for as long as it lives.
struct ProcessEnd::Input {
    std::mutex mutex;
    ProcessEnd* receiver = nullptr;
    Reader reader;
    Handle output;
};

ProcessEnd::ProcessEnd(QObject* parent)
    : QObject(parent)
    , m_input(std::make_shared<Input>()) {
    m_input->receiver = this;
    m_input->output = takeOutput();
}

ProcessEnd::~ProcessEnd() {
    // The reading thread may be blocked on the input until the process ends; from now on it
    // delivers nothing.
    const std::lock_guard lock(m_input->mutex);
    m_input->receiver = nullptr;
}

void ProcessEnd::start(OnMessage onMessage, OnEnd onEnd) {
    m_onMessage = std::move(onMessage);
    m_onEnd = std::move(onEnd);
    std::thread([input = m_input] {
        constexpr qsizetype chunkSize = 64 * 1024;
        const auto buffer = std::make_unique<char[]>(chunkSize);
        for (;;) {
            const qsizetype got = readSome(buffer.get(), chunkSize);
            const std::lock_guard lock(input->mutex);
            ProcessEnd* receiver = input->receiver;
            if (!receiver)
                return;
            if (got == 0) {
                QMetaObject::invokeMethod(
                    receiver, [receiver] { receiver->m_onEnd(); }, Qt::QueuedConnection);
                return;
            }
            for (Record& message : input->reader.read(QByteArray(buffer.get(), got))) {
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver, message = std::move(message)] { receiver->m_onMessage(message); },
                    Qt::QueuedConnection);
            }
        }
    }).detach();
}

void ProcessEnd::send(const QString& kind, Record message) const {
    const QByteArray line = encode(kind, std::move(message));
    // The program has gone when this fails; end of file on the input ends this process.
    writeAll(m_input->output, line.constData(), line.size());
}

} // namespace mondrivak::windowChannel
