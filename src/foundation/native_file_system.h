#pragma once

#include "foundation/error.h"
#include "foundation/file_scope.h"
#include "foundation/ports.h"
#include "foundation/texts.h"

#include <memory>
#include <optional>
#ifndef Q_OS_WIN
#include <sys/types.h>
#endif

namespace mondrivak {

#ifndef Q_OS_WIN
// The system calls by which the file port puts bytes and names on the disk. They go through this
// class so that a test can watch them in their order; the program uses it as it is. Windows has
// its own (platform/windows/win32_files.h).
class DiskCalls {
public:
    virtual ~DiskCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode) const;
    virtual ssize_t write(int fd, const void* data, size_t size) const;
    virtual int fsync(int fd) const;
    virtual int rename(const char* from, const char* to) const;
};
#endif

// The program's FileSystemPort, directly on the operating system. Every path is checked against
// the file scope first; the work runs on a worker thread. Failures read "<operation> <path>:
// <system message> (os error N)", N being the Windows code that matches the system error; a
// file that readText does not take fails with foundationTexts::notRegularFile or fileTooLarge.
//
// What it writes and renames survives a power cut: a file written or copied is flushed before it
// is closed, a folder that is renamed is flushed first with every folder below it, and the folder
// that a rename lands in is flushed after it. On Windows a file or folder that another program
// holds for a moment is waited for, and the program's own files lose a read-only mark before they
// are removed, replaced or written over (platform/windows/win32_files.h); on Linux a file of the
// user's own without the right to write it is given the right before it is written over. A removal
// never leaves the tree it was given, whatever is renamed or linked while it runs.
class NativeFileSystem final : public FileSystemPort {
public:
    explicit NativeFileSystem(std::shared_ptr<const FileScope> scope)
        : m_scope(std::move(scope)) {}
#ifndef Q_OS_WIN
    // Makes its disk calls through `calls`.
    NativeFileSystem(std::shared_ptr<const FileScope> scope, std::shared_ptr<const DiskCalls> calls)
        : m_scope(std::move(scope))
        , m_calls(std::move(calls)) {}
#endif

    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<QString> readText(QString path) override;
    QCoro::Task<> writeText(QString path, FileText text) override;
    QCoro::Task<QList<DirEntry>> listDir(QString path) override;
    QCoro::Task<> mkdir(QString path) override;
    QCoro::Task<> remove(QString path) override;
    QCoro::Task<> rename(QString from, QString to) override;
    QCoro::Task<> copyFile(QString from, QString to) override;

private:
    // Replaces the path by the text that the scope admitted, so that the system opens exactly
    // what was checked; fails with the scope's refusal.
    void check(QString& path) const {
        auto admitted = m_scope->admittedPath(path);
        if (!admitted)
            throw Error(foundationTexts::pathRefused(path));
        path = std::move(*admitted);
    }

    std::shared_ptr<const FileScope> m_scope;
#ifndef Q_OS_WIN
    std::shared_ptr<const DiskCalls> m_calls = std::make_shared<const DiskCalls>();
#endif
};

// What tells a file or folder from another that takes its path later: its device and its number
// there.
struct FileIdentity {
    quint64 device = 0;
    quint64 file = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of what is at the path, links followed; nothing when nothing can be reached there.
// Outside the file scope: the watcher asks it of the game's folders.
std::optional<FileIdentity> fileIdentity(const QString& path);
// Whether the file or folder at the path, a link itself and not what it leads to, belongs to the
// user the program runs as (on Windows, its owner is the user's security identifier); false when
// nothing can be read there. Outside the file scope: a temporary folder may be shared between
// accounts, and what another account left there is not the program's to remove.
bool ownedByCurrentUser(const QString& path);

// Files of the program's own outside the file scope, failing as the port does. A new folder
// that only this user can enter (on Windows the system too, whose installer service reads the
// update package from it), named by `pattern` with its trailing "XXXXXX" made unique; gives its
// path.
QString createPrivateFolder(const QString& pattern);
// Writes a file that must not exist yet, as private as that folder, flushed to the disk.
void writeNewFile(const QString& path, QByteArrayView bytes);
// Removes a file, or a folder with everything in it, as the port's remove removes it.
void removeTree(const QString& path);

#ifndef Q_OS_WIN
// The bytes of a regular file (through links) of at most `maxBytes`, failing as readText does: a
// named pipe is never waited on and a device never opened, so a read of a user's file cannot
// hang on one. Windows reads through its own file port.
QByteArray readRegularFile(const QString& path, qint64 maxBytes);
// The failure text for a POSIX error number; the Windows code marker is added for the numbers
// that have a Windows counterpart. Windows failures carry their own code.
QString systemErrorText(const QString& operation, const QString& path, int errorNumber);
#endif

} // namespace mondrivak
