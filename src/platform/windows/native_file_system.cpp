// The program's file port on Windows, over the Win32 core: the same class and contract as the
// POSIX port in foundation/, which Windows does not compile.
#include "foundation/native_file_system.h"

#include "foundation/async.h"
#include "foundation/paths.h"
#include "foundation/utf8.h"
#include "platform/windows/qt_glue.h"
#include "platform/windows/win32_files.h"

namespace mondrivak {

using platform::toWide;
using platform::translated;

// As in the other coroutines here, the path is checked before any work is handed to onWorker, and
// the lambda holds its own copy of what it uses, so it refers to nothing of the caller's.
QCoro::Task<bool> NativeFileSystem::exists(QString path) {
    check(path);
    auto work = [path] { return platform::win32::exists(toWide(path)); };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<QString> NativeFileSystem::readText(QString path) {
    check(path);
    auto work = [path] {
        // Only the read runs inside translated. The decoding comes after it, so an exception from
        // decodeUtf8 leaves the work as it is.
        const std::string bytes = translated([&] {
            return platform::win32::readFile(toWide(path), std::uint64_t(maxTextFileBytes));
        });
        return decodeUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::writeText(QString path, FileText text) {
    check(path);
    auto work = [path, text = std::move(text)] {
        // This array must outlive the write below, because the string_view only points into it.
        // The text is encoded as part of the work, not before it is handed over.
        const QByteArray bytes = text.utf8();
        translated([&] {
            // The parent folders come first, so that writing a/b/c.txt does not depend on a/b
            // being there already.
            platform::win32::makeFolders(toWide(parentPath(path)));
            platform::win32::writeFile(
                toWide(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
        });
    };
    co_await onWorker(std::move(work));
}

QCoro::Task<QList<DirEntry>> NativeFileSystem::listDir(QString path) {
    check(path);
    auto work = [path] {
        QList<DirEntry> entries;
        // A path that does not exist lists as empty instead of failing.
        if (!platform::win32::exists(toWide(path)))
            return entries;
        // Entries keep the order in which listFolder gives them; a caller that needs them sorted
        // has to sort them.
        for (const auto& entry :
             translated([&] { return platform::win32::listFolder(toWide(path)); }))
            entries.append(
                DirEntry{platform::fromWide(entry.name), entry.isDirectory, entry.isLink});
        return entries;
    };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::mkdir(QString path) {
    check(path);
    auto work = [path] { translated([&] { platform::win32::makeFolders(toWide(path)); }); };
    co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::remove(QString path) {
    check(path);
    // removeTree does its own translating, so the work does not wrap it again.
    auto work = [path] { removeTree(path); };
    co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::rename(QString from, QString to) {
    // Both paths are checked before the work starts, so a refused target leaves the source
    // untouched.
    check(from);
    check(to);
    auto work = [from, to] {
        // The inner lambda may capture by reference because the outer one owns both paths for as
        // long as the work runs.
        translated([&] { platform::win32::rename(toWide(from), toWide(to)); });
    };
    co_await onWorker(std::move(work));
}

QCoro::Task<> NativeFileSystem::copyFile(QString from, QString to) {
    check(from);
    check(to);
    auto work = [from, to] {
        translated([&] { platform::win32::copyFile(toWide(from), toWide(to)); });
    };
    co_await onWorker(std::move(work));
}

// From here on the functions are plain calls: they do their file work on the calling thread,
// without onWorker. This one copies the core's pair into the port's own type, and no identity
// stays none.
std::optional<FileIdentity> fileIdentity(const QString& path) {
    const auto identity = platform::win32::fileIdentity(toWide(path));
    if (!identity)
        return std::nullopt;
    return FileIdentity{identity->volume, identity->file};
}

bool ownedByCurrentUser(const QString& path) {
    return translated([&] { return platform::win32::ownedByCurrentUser(toWide(path)); });
}

QString createPrivateFolder(const QString& pattern) {
    return platform::fromWide(
        translated([&] { return platform::win32::createPrivateFolder(toWide(pattern)); }));
}

// The view borrows the caller's bytes without copying them, so they must stay valid and unchanged
// until the call returns.
void writeNewFile(const QString& path, QByteArrayView bytes) {
    translated([&] {
        platform::win32::writeNewFile(toWide(path),
                                      std::string_view(bytes.data(), std::size_t(bytes.size())));
    });
}

// Also the body of NativeFileSystem::remove, so a change here reaches both.
void removeTree(const QString& path) {
    translated([&] { platform::win32::removeTree(toWide(path)); });
}

} // namespace mondrivak
