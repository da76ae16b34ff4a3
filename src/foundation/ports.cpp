/*
 * Builds larger file operations out of single FileSystemPort calls, awaited one after another. A
 * stored text is saved through writeAtomic, and a folder is copied by recursion; an error thrown
 * by the port ends the operation and reaches the caller.
 */
#include "foundation/ports.h"

#include "foundation/paths.h"
#include "foundation/utf8.h"

namespace mondrivak {

namespace {

class FileStorage final : public StoragePort {
public:
    FileStorage(FileSystemPort& fs, QString file)
        : m_fs(fs)
        , m_file(std::move(file)) {}

    QCoro::Task<std::optional<QString>> load() override {
        const bool present = co_await m_fs.exists(m_file);
        // Only absence gives nullopt; a failing read throws, so callers can tell the two apart.
        if (!present)
            co_return std::nullopt;
        QString text = co_await m_fs.readText(m_file);
        co_return text;
    }

    QCoro::Task<> save(QString text) override { co_await writeAtomic(m_fs, m_file, text); }

private:
    FileSystemPort& m_fs;
    QString m_file;
};

} // namespace

QByteArray FileText::utf8() const {
    if (const QByteArray* bytes = std::get_if<QByteArray>(&m_content))
        return *bytes;
    return encodeUtf8(std::get<QString>(m_content));
}

std::unique_ptr<StoragePort> makeFileStorage(FileSystemPort& fs, QString file) {
    return std::make_unique<FileStorage>(fs, std::move(file));
}

QCoro::Task<> copyDir(FileSystemPort& fs, QString source, QString target) {
    // Made before listing, so an empty source folder still yields a target folder.
    co_await fs.mkdir(target);
    const QList<DirEntry> entries = co_await fs.listDir(source);
    for (const DirEntry& entry : entries) {
        // Tested before isDirectory, so a linked folder is never entered; it could lead outside
        // the source or back into it.
        if (entry.isLink)
            continue;
        const QString from = joinPath({source, entry.name});
        const QString to = joinPath({target, entry.name});
        if (entry.isDirectory)
            co_await copyDir(fs, from, to);
        else
            co_await fs.copyFile(from, to);
    }
}

QCoro::Task<> writeAtomic(FileSystemPort& fs, QString path, FileText text) {
    const QString temporary = path + QStringLiteral(".tmp");
    // If this write throws, the rename is not reached and the file at path keeps its old text.
    co_await fs.writeText(temporary, std::move(text));
    co_await fs.rename(temporary, path);
}

} // namespace mondrivak
