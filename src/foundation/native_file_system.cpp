#include "foundation/native_file_system.h"

#include "foundation/async.h"
#include "foundation/error.h"
#include "foundation/paths.h"
#include "foundation/texts.h"
#include "foundation/utf8.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace mondrivak {

namespace {

int windowsCodeOf(int errorNumber) {
    switch (errorNumber) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EROFS:
        return 5;
    case EBUSY:
    case ETXTBSY:
        return 32;
    case ENOSPC:
    case EDQUOT:
        return 112;
    case ENOTEMPTY:
        return 145;
    case EEXIST:
        return 183;
    default:
        return 0;
    }
}

[[noreturn]] void fail(const char* operation, const QString& path, int errorNumber = errno) {
    throw Error(systemErrorText(QString::fromLatin1(operation), path, errorNumber));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Follows links, so a dangling link counts as nothing there: reading or listing it could only
// fail.
bool present(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0;
}

// Closes the descriptor on every path out, failures included.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Closes now and reports the result, which for a written file can be the first sign of a
    // failed write.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// Opens for writing without ever writing through a link at the target, or into a named pipe,
// a device or a socket there (opening a pipe waits for a reader): each is replaced by a plain
// file. The open does not wait either, should a pipe appear in between. A file there is the
// program's own: one that the user owns without the right to write it (a write that failed left
// it, and a copy or a restore from a backup took the right away), which would refuse every later
// write, is given it first, the file itself and never what a link put in its place leads to.
Fd openForWriting(const DiskCalls& calls, const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            ::unlink(path.constData());
        else if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !(st.st_mode & S_IWUSR)) {
            // A right that cannot be given shows in the open's failure.
            [[maybe_unused]] const int given = ::fchmodat(
                AT_FDCWD, path.constData(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
        }
    }
    return Fd(calls.open(path.constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
}

void writeAll(const DiskCalls& calls, Fd& fd, const char* data, qsizetype size,
              const char* operation, const QString& path) {
    while (size > 0) {
        const ssize_t n = calls.write(fd.get(), data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(operation, path);
        }
        data += n;
        size -= n;
    }
}

// Flushed before it is closed, so that a rename that follows can never expose an empty file
// after a power cut.
void finishWriting(const DiskCalls& calls, Fd& fd, const char* operation, const QString& path) {
    if (calls.fsync(fd.get()) != 0)
        fail(operation, path);
    if (fd.close() != 0)
        fail(operation, path);
}

void makeFolders(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(native(path).toStdString()), error);
    if (error)
        fail("create folder", path, error.value());
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        fail("create folder", path);
    if (!S_ISDIR(st.st_mode))
        fail("create folder", path, EEXIST);
}

QList<DirEntry> listFolder(const QString& path) {
    DIR* dir = ::opendir(native(path).constData());
    if (!dir)
        fail("list folder", path);
    QList<DirEntry> entries;
    const int dirFd = ::dirfd(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // removed while listing
        entries.append(DirEntry{QFile::decodeName(name), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        fail("list folder", path, error);
    return entries;
}

// A folder's entries flushed to the disk; a link to a folder is followed, as a rename into it
// lands in the folder it leads to. A folder that cannot be opened, or a file system that cannot
// flush one, is passed over: there is nothing more to be had from that disk.
void syncFolder(const DiskCalls& calls, const QByteArray& folder) {
    Fd fd(calls.open(folder.isEmpty() ? "/" : folder.constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.isOpen())
        calls.fsync(fd.get());
}

// The folder and every folder below it, links not followed.
void syncTree(const DiskCalls& calls, const QByteArray& folder) {
    syncFolder(calls, folder);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    QList<QByteArray> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        struct stat st;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
            ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            folders.append(folder + '/' + name);
    }
    ::closedir(dir);
    for (const QByteArray& below : folders)
        syncTree(calls, below);
}

} // namespace

int DiskCalls::open(const char* path, int flags, mode_t mode) const {
    return ::open(path, flags, mode);
}

ssize_t DiskCalls::write(int fd, const void* data, size_t size) const {
    return ::write(fd, data, size);
}

int DiskCalls::fsync(int fd) const {
    return ::fsync(fd);
}

int DiskCalls::rename(const char* from, const char* to) const {
    return ::rename(from, to);
}

// The path is tested before it is opened, so a device is never opened (opening one can act on
// it); the open does not wait, so a named pipe put in place in between still gives an answer at
// once, and what was opened is tested again.
QByteArray readRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = native(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        fail("read", path);
    if (S_ISDIR(st.st_mode))
        fail("read", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw Error(foundationTexts::notRegularFile(path));
    Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen())
        fail("read", path);
    if (::fstat(fd.get(), &st) != 0)
        fail("read", path);
    if (!S_ISREG(st.st_mode))
        throw Error(foundationTexts::notRegularFile(path));
    if (st.st_size > maxBytes)
        throw Error(foundationTexts::fileTooLarge(maxBytes, path));
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    // The file may grow while it is read: one byte past the bound is enough to tell.
    while (bytes.size() <= maxBytes) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("read", path);
        }
        bytes.append(buffer, n);
    }
    if (bytes.size() > maxBytes)
        throw Error(foundationTexts::fileTooLarge(maxBytes, path));
    return bytes;
}

QString systemErrorText(const QString& operation, const QString& path, int errorNumber) {
    QString text = QStringLiteral("%1 %2: %3")
                       .arg(operation, path, QString::fromLocal8Bit(std::strerror(errorNumber)));
    if (const int code = windowsCodeOf(errorNumber))
        text += QStringLiteral(" (os error %1)").arg(code);
    return text;
}

QCoro::Task<bool> NativeFileSystem::exists(QString path) {
    check(path);
    auto work = [path] { return present(native(path)); };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<QString> NativeFileSystem::readText(QString path) {
    check(path);
    auto work = [path] { return decodeUtf8(readRegularFile(path, maxTextFileBytes)); };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::writeText(QString path, FileText text) {
    check(path);
    auto work = [path, text = std::move(text), calls = m_calls] {
        makeFolders(parentPath(path));
        const QByteArray bytes = text.utf8();
        Fd fd = openForWriting(*calls, native(path));
        if (!fd.isOpen())
            fail("write", path);
        writeAll(*calls, fd, bytes.constData(), bytes.size(), "write", path);
        finishWriting(*calls, fd, "write", path);
    };
    co_await onWorker(std::move(work));
}

QCoro::Task<QList<DirEntry>> NativeFileSystem::listDir(QString path) {
    check(path);
    auto work = [path] {
        if (!present(native(path)))
            return QList<DirEntry>();
        return listFolder(path);
    };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::mkdir(QString path) {
    check(path);
    auto work = [path] { makeFolders(path); };
    co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::remove(QString path) {
    check(path);
    auto work = [path] { removeTree(path); };
    co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::rename(QString from, QString to) {
    check(from);
    check(to);
    auto work = [from, to, calls = m_calls] {
        const QByteArray source = native(from);
        // A folder is put in place only once what is in it is on the disk: its files were
        // flushed as they were written.
        struct stat st;
        if (::lstat(source.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            syncTree(*calls, source);
        if (calls->rename(source.constData(), native(to).constData()) != 0)
            fail("rename", from + QStringLiteral(" -> ") + to);
        syncFolder(*calls, native(parentPath(to)));
    };
    co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::copyFile(QString from, QString to) {
    check(from);
    check(to);
    auto work = [from, to, calls = m_calls] {
        Fd source(::open(native(from).constData(), O_RDONLY | O_CLOEXEC));
        if (!source.isOpen())
            fail("copy", from);
        Fd target = openForWriting(*calls, native(to));
        if (!target.isOpen())
            fail("copy", to);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail("copy", from);
            }
            writeAll(*calls, target, buffer, n, "copy", to);
        }
        finishWriting(*calls, target, "copy", to);
    };
    co_await onWorker(std::move(work));
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool ownedByCurrentUser(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && st.st_uid == ::geteuid();
}

QString createPrivateFolder(const QString& pattern) {
    QByteArray path = native(pattern);
    if (!::mkdtemp(path.data()))
        fail("create folder", pattern);
    return QFile::decodeName(path);
}

void writeNewFile(const QString& path, QByteArrayView bytes) {
    const DiskCalls calls;
    Fd fd(calls.open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.isOpen())
        fail("write", path);
    writeAll(calls, fd, bytes.data(), bytes.size(), "write", path);
    finishWriting(calls, fd, "write", path);
}

void removeTree(const QString& path) {
    // Only the path itself is looked up by name. Below it, remove_all (GCC 12's libstdc++, as
    // strace shows it) opens each folder with openat(parent, name, O_NOFOLLOW | O_DIRECTORY)
    // relative to the folder it holds open and unlinks with unlinkat relative to the folder too:
    // a link in the tree goes itself, never followed, and a folder renamed away or replaced by a
    // link while the removal runs cannot lead it out of the tree.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
    if (error)
        fail("remove", path, error.value());
}

} // namespace mondrivak
