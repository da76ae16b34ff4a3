#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace mondrivak::test {

// A temporary folder with small helpers to lay out and read back real files.
class TempDir {
public:
    TempDir();
    // The folder's path with "/" separators.
    QString path() const;
    // `relative` joined to the folder.
    QString operator()(const QString& relative) const;

    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;
    void mkdir(const QString& relative) const;
    void symlink(const QString& target, const QString& relativeLink) const;
    // A named pipe, which blocks whoever opens it for reading until a writer comes.
    void fifo(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

} // namespace mondrivak::test
