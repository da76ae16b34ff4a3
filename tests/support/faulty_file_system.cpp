/*
 * Hands file operations on to m_inner, logs them and makes chosen ones fail. failOn stores a fault
 * for an operation and path, and each operation starts with enter, which logs the call and looks
 * for a fault. enter either throws before anything has happened or returns the error, which the
 * operation throws once m_inner has finished, so the work is done although the caller sees a
 * failure.
 */
#include "support/faulty_file_system.h"

namespace mondrivak::test {

namespace {

QString opName(FaultyFileSystem::Op op) {
    // The operation's value is the index, so the names must keep the order of Op.
    static const char* names[] = {"exists", "readText", "writeText", "listDir",
                                  "mkdir",  "remove",   "rename",    "copyFile"};
    return QString::fromLatin1(names[int(op)]);
}

} // namespace

void FaultyFileSystem::failOn(Op op, const QString& path, int code, int times, When when) {
    // A second fault for the same operation and path replaces the first.
    m_faults[{op, path}] = Fault{code, times, when};
}

std::optional<Error> FaultyFileSystem::enter(Op op, const QString& path, const QString& second) {
    m_calls.append(second.isEmpty() ? opName(op) + u' ' + path
                                    : opName(op) + u' ' + path + u' ' + second);
    // Only the first path is matched, so a rename or copy fails by its source.
    const auto it = m_faults.find({op, path});
    if (it == m_faults.end() || it->second.times == 0)
        return std::nullopt;
    // A count of 2 fails twice and then lets calls through; a negative count never runs out.
    if (it->second.times > 0)
        --it->second.times;
    Error failure(QStringLiteral("%1 %2: injected failure (os error %3)")
                      .arg(opName(op), path)
                      .arg(it->second.code));
    if (it->second.when == When::Before)
        throw failure;
    return failure;
}

QCoro::Task<bool> FaultyFileSystem::exists(QString path) {
    const auto late = enter(Op::Exists, path);
    const bool present = co_await m_inner.exists(path);
    if (late)
        throw *late;
    co_return present;
}

QCoro::Task<QString> FaultyFileSystem::readText(QString path) {
    const auto late = enter(Op::ReadText, path);
    QString text = co_await m_inner.readText(path);
    if (late)
        throw *late;
    co_return text;
}

QCoro::Task<> FaultyFileSystem::writeText(QString path, FileText text) {
    const auto late = enter(Op::WriteText, path);
    co_await m_inner.writeText(path, std::move(text));
    if (late)
        throw *late;
}

QCoro::Task<QList<DirEntry>> FaultyFileSystem::listDir(QString path) {
    const auto late = enter(Op::ListDir, path);
    QList<DirEntry> entries = co_await m_inner.listDir(path);
    if (late)
        throw *late;
    co_return entries;
}

QCoro::Task<> FaultyFileSystem::mkdir(QString path) {
    const auto late = enter(Op::Mkdir, path);
    co_await m_inner.mkdir(path);
    if (late)
        throw *late;
}

QCoro::Task<> FaultyFileSystem::remove(QString path) {
    const auto late = enter(Op::Remove, path);
    co_await m_inner.remove(path);
    if (late)
        throw *late;
}

QCoro::Task<> FaultyFileSystem::rename(QString from, QString to) {
    const auto late = enter(Op::Rename, from, to);
    co_await m_inner.rename(from, to);
    if (late)
        throw *late;
}

QCoro::Task<> FaultyFileSystem::copyFile(QString from, QString to) {
    const auto late = enter(Op::CopyFile, from, to);
    co_await m_inner.copyFile(from, to);
    if (late)
        throw *late;
}

} // namespace mondrivak::test
