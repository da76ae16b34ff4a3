#include "support/faulty_file_system.h"

#include "foundation/error.h"

namespace mondrivak::test {

namespace {

QString opName(FaultyFileSystem::Op op) {
    static const char* names[] = {"exists", "readText", "writeText", "listDir",
                                  "mkdir",  "remove",   "rename",    "copyFile"};
    return QString::fromLatin1(names[int(op)]);
}

} // namespace

void FaultyFileSystem::failOn(Op op, const QString& path, int code, int times) {
    m_faults[{op, path}] = Fault{code, times};
}

void FaultyFileSystem::enter(Op op, const QString& path, const QString& second) {
    m_calls.append(second.isEmpty() ? opName(op) + u' ' + path
                                    : opName(op) + u' ' + path + u' ' + second);
    const auto it = m_faults.find({op, path});
    if (it == m_faults.end() || it->second.times == 0)
        return;
    if (it->second.times > 0)
        --it->second.times;
    throw Error(QStringLiteral("%1 %2: injected failure (os error %3)")
                    .arg(opName(op), path)
                    .arg(it->second.code));
}

QCoro::Task<bool> FaultyFileSystem::exists(QString path) {
    enter(Op::Exists, path);
    co_return co_await m_inner.exists(path);
}

QCoro::Task<QString> FaultyFileSystem::readText(QString path) {
    enter(Op::ReadText, path);
    co_return co_await m_inner.readText(path);
}

QCoro::Task<> FaultyFileSystem::writeText(QString path, QString text) {
    enter(Op::WriteText, path);
    co_await m_inner.writeText(path, std::move(text));
}

QCoro::Task<QList<DirEntry>> FaultyFileSystem::listDir(QString path) {
    enter(Op::ListDir, path);
    co_return co_await m_inner.listDir(path);
}

QCoro::Task<> FaultyFileSystem::mkdir(QString path) {
    enter(Op::Mkdir, path);
    co_await m_inner.mkdir(path);
}

QCoro::Task<> FaultyFileSystem::remove(QString path) {
    enter(Op::Remove, path);
    co_await m_inner.remove(path);
}

QCoro::Task<> FaultyFileSystem::rename(QString from, QString to) {
    enter(Op::Rename, from, to);
    co_await m_inner.rename(from, to);
}

QCoro::Task<> FaultyFileSystem::copyFile(QString from, QString to) {
    enter(Op::CopyFile, from, to);
    co_await m_inner.copyFile(from, to);
}

} // namespace mondrivak::test
