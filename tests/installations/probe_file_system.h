#pragma once

#include "foundation/ports.h"

#include <QList>
#include <algorithm>

namespace mondrivak::test {

// Passes every call on and notes how many were under way at once, and can give the listing
// in reverse, so tests can check that the logic waits for each call and ignores the order in
// which the file layer lists a folder.
class ProbeFileSystem final : public FileSystemPort {
public:
    explicit ProbeFileSystem(FileSystemPort& inner)
        : m_inner(inner) {}

    int mostAtOnce() const { return m_mostAtOnce; }
    void reverseListings(bool reverse) { m_reverse = reverse; }

    QCoro::Task<bool> exists(QString path) override {
        Busy busy(*this);
        co_return co_await m_inner.exists(path);
    }
    QCoro::Task<QString> readText(QString path) override {
        Busy busy(*this);
        co_return co_await m_inner.readText(path);
    }
    QCoro::Task<> writeText(QString path, FileText text) override {
        Busy busy(*this);
        co_await m_inner.writeText(path, std::move(text));
    }
    QCoro::Task<QList<DirEntry>> listDir(QString path) override {
        Busy busy(*this);
        QList<DirEntry> entries = co_await m_inner.listDir(path);
        if (m_reverse)
            std::reverse(entries.begin(), entries.end());
        co_return entries;
    }
    QCoro::Task<> mkdir(QString path) override {
        Busy busy(*this);
        co_await m_inner.mkdir(path);
    }
    QCoro::Task<> remove(QString path) override {
        Busy busy(*this);
        co_await m_inner.remove(path);
    }
    QCoro::Task<> rename(QString from, QString to) override {
        Busy busy(*this);
        co_await m_inner.rename(from, to);
    }
    QCoro::Task<> copyFile(QString from, QString to) override {
        Busy busy(*this);
        co_await m_inner.copyFile(from, to);
    }

private:
    struct Busy {
        explicit Busy(ProbeFileSystem& fs)
            : m_fs(fs) {
            m_fs.m_mostAtOnce = std::max(m_fs.m_mostAtOnce, ++m_fs.m_atOnce);
        }
        ~Busy() { --m_fs.m_atOnce; }
        ProbeFileSystem& m_fs;
    };

    FileSystemPort& m_inner;
    int m_atOnce = 0;
    int m_mostAtOnce = 0;
    bool m_reverse = false;
};

} // namespace mondrivak::test
