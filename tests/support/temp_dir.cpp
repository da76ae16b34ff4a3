/*
 * Lays out real files, links and pipes under one temporary folder and reads them back. The helpers
 * turn a relative path into a full one through operator(), which joins it to path(), and those
 * that make a file, link or pipe create its parent folders first. A folder, write, read, link or
 * pipe that fails throws std::runtime_error, so a broken setup ends the test there.
 */
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>

namespace mondrivak::test {

TempDir::TempDir() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::path() const {
    return QDir::fromNativeSeparators(m_dir.path());
}

QString TempDir::operator()(const QString& relative) const {
    return path() + u'/' + relative;
}

void TempDir::write(const QString& relative, const QByteArray& bytes) const {
    const QString file = (*this)(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + file.toStdString());
}

QByteArray TempDir::read(const QString& relative) const {
    QFile in((*this)(relative));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + in.fileName().toStdString());
    return in.readAll();
}

bool TempDir::exists(const QString& relative) const {
    // QFileInfo::exists() follows a link, so a link whose target is gone counts only through the
    // second question.
    return QFileInfo((*this)(relative)).exists() || QFileInfo((*this)(relative)).isSymLink();
}

void TempDir::mkdir(const QString& relative) const {
    QDir().mkpath((*this)(relative));
}

void TempDir::symlink(const QString& target, const QString& relativeLink) const {
    const QString link = (*this)(relativeLink);
    QDir().mkpath(QFileInfo(link).path());
    if (!QFile::link(target, link))
        throw std::runtime_error("cannot link " + link.toStdString());
}

void TempDir::fifo(const QString& relative) const {
    const QString file = (*this)(relative);
    QDir().mkpath(QFileInfo(file).path());
    // Mode 0600 lets only the owner read and write the pipe.
    if (::mkfifo(QFile::encodeName(file).constData(), 0600) != 0)
        throw std::runtime_error("cannot make the pipe " + file.toStdString());
}

} // namespace mondrivak::test
