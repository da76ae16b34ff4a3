#pragma once

#include "foundation/error.h"
#include "foundation/ports.h"

#include <QStringList>
#include <map>
#include <optional>
#include <utility>

namespace mondrivak::test {

// Wraps a real port and fails chosen operations on chosen paths, as a locked file or a full disk
// would, with a text that carries "(os error N)". It also records every call, so tests can check
// the order of operations.
class FaultyFileSystem final : public FileSystemPort {
public:
    enum class Op { Exists, ReadText, WriteText, ListDir, Mkdir, Remove, Rename, CopyFile };
    // A failure before the operation leaves everything as it was; one after it leaves what the
    // operation did, as a write that fills the disk leaves part of its file behind.
    enum class When { Before, After };

    explicit FaultyFileSystem(FileSystemPort& inner)
        : m_inner(inner) {}

    // The next `times` calls of `op` whose first path is `path` fail with the code (every one
    // when times is negative).
    void failOn(Op op, const QString& path, int code = 32, int times = -1,
                When when = When::Before);
    void clearFaults() { m_faults.clear(); }
    // Calls as "<op> <path>[ <path>]".
    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<QString> readText(QString path) override;
    QCoro::Task<> writeText(QString path, FileText text) override;
    QCoro::Task<QList<DirEntry>> listDir(QString path) override;
    QCoro::Task<> mkdir(QString path) override;
    QCoro::Task<> remove(QString path) override;
    QCoro::Task<> rename(QString from, QString to) override;
    QCoro::Task<> copyFile(QString from, QString to) override;

private:
    // Records the call and throws a failure due before it; gives the one due after it.
    std::optional<Error> enter(Op op, const QString& path, const QString& second = {});

    struct Fault {
        int code;
        int times;
        When when;
    };
    FileSystemPort& m_inner;
    std::map<std::pair<Op, QString>, Fault> m_faults;
    QStringList m_calls;
};

} // namespace mondrivak::test
