#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace mondrivak {

struct DirEntry {
    QString name;
    bool isDirectory = false;
    bool isLink = false;

    friend bool operator==(const DirEntry&, const DirEntry&) = default;
};

// The largest file that readText takes. Every file the program reads is small: a saved-variables
// file of the addon holds a few queued actions, state.json the titles of one feed and fifty log
// lines, a table of contents or a flavour marker a few lines. The bound is thousands of times
// that and lies above the largest portal answer, so a state.json made from any accepted feed
// always reads back.
inline constexpr qint64 maxTextFileBytes = 32 * 1024 * 1024;

// A text that writeText writes as UTF-8: encoded where it is written, or made as UTF-8
// beforehand when it is large (the same bytes then go into several files).
class FileText {
public:
    FileText(QString text)
        : m_content(std::move(text)) {}

    static FileText fromUtf8(QByteArray bytes) { return FileText(std::move(bytes)); }

    // The bytes to write: those made beforehand, or the text encoded now.
    QByteArray utf8() const;

private:
    explicit FileText(QByteArray utf8)
        : m_content(std::move(utf8)) {}

    std::variant<QString, QByteArray> m_content;
};

// Files and folders, reached only through this port so that the logic runs over any file layer.
// Paths use "/". Failures throw Error; a failure caused by a Windows error code carries it as
// "(os error N)".
class FileSystemPort {
public:
    virtual ~FileSystemPort() = default;

    virtual QCoro::Task<bool> exists(QString path) = 0;
    // Reads a regular file (through links) of at most maxTextFileBytes. Anything else (a named
    // pipe, a device, a socket) fails with foundationTexts::notRegularFile, found without waiting
    // on it; a larger file fails with foundationTexts::fileTooLarge and is not read.
    virtual QCoro::Task<QString> readText(QString path) = 0;
    // Creates the parent folders first; creates or replaces the file.
    virtual QCoro::Task<> writeText(QString path, FileText text) = 0;
    // A missing folder lists empty; the order is the file layer's.
    virtual QCoro::Task<QList<DirEntry>> listDir(QString path) = 0;
    // Creates missing parents; an existing folder is fine.
    virtual QCoro::Task<> mkdir(QString path) = 0;
    // Recursive; nothing at the path is no failure. A link is removed, never its target, and
    // nothing outside the tree goes, whatever is renamed or linked while the removal runs.
    virtual QCoro::Task<> remove(QString path) = 0;
    // Replaces an existing file at the target.
    virtual QCoro::Task<> rename(QString from, QString to) = 0;
    // Replaces an existing file at the target.
    virtual QCoro::Task<> copyFile(QString from, QString to) = 0;
};

// The one stored portal token.
class KeychainPort {
public:
    virtual ~KeychainPort() = default;
    virtual QCoro::Task<std::optional<QString>> get() = 0;
    virtual QCoro::Task<> set(QString token) = 0;
    // A token that is not stored counts as removed.
    virtual QCoro::Task<> remove() = 0;
};

// One text file of the program's own.
class StoragePort {
public:
    virtual ~StoragePort() = default;
    // Absent when the file does not exist; a file that exists but cannot be read fails.
    virtual QCoro::Task<std::optional<QString>> load() = 0;
    // Replaces the file atomically.
    virtual QCoro::Task<> save(QString text) = 0;
};

// A StoragePort for one file over a FileSystemPort, which must outlive it.
std::unique_ptr<StoragePort> makeFileStorage(FileSystemPort& fs, QString file);

// Recursive copy, one port operation at a time, depth first; links are skipped. Nothing is
// removed from the target.
QCoro::Task<> copyDir(FileSystemPort& fs, QString source, QString target);

// Replaces the file through "<path>.tmp" and a rename, so that a reader sees the old or the
// new text, never a part. A failed write or rename leaves the temporary file as it is (after a
// failed rename it holds the new text): it is one file per path, and the next write of the same
// path replaces it. Two writes of the same path must not overlap.
QCoro::Task<> writeAtomic(FileSystemPort& fs, QString path, FileText text);

} // namespace mondrivak
