#include "foundation/file_scope.h"

#include <QStringList>

namespace mondrivak {

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// "/", "//server/share", "C:" or "C:/": the part of an absolute path that ".." cannot climb.
qsizetype rootLength(const QString& path) {
    if (path.startsWith(u"//")) {
        const qsizetype share = path.indexOf(u'/', 2);
        if (share < 0)
            return -1;
        const qsizetype end = path.indexOf(u'/', share + 1);
        return end < 0 ? path.size() : end;
    }
    if (path.startsWith(u'/'))
        return 1;
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return path.size() >= 3 && path[2] == u'/' ? 3 : -1;
    return -1;
}

bool hasParentSegment(const QString& path) {
    QString unified = path;
    unified.replace(u'\\', u'/');
    return unified.split(u'/').contains(QStringLiteral(".."));
}

} // namespace

std::optional<QString> FileScope::lexicalPath(const QString& input) {
#ifndef Q_OS_WIN
    // Here a backslash is an ordinary character of a name, and no path of the program holds
    // one: read as a separator, it would make the checked path differ from the opened one.
    if (input.contains(u'\\'))
        return std::nullopt;
#endif
    QString path = input;
    path.replace(u'\\', u'/');
    const qsizetype rootLen = rootLength(path);
    if (rootLen < 0)
        return std::nullopt;
    QString root = path.left(rootLen);
    if (!root.endsWith(u'/'))
        root += u'/';
    QStringList kept;
    for (const QString& segment : path.mid(rootLen).split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".")
            continue;
        if (segment == u"..") {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    QString result = root + kept.join(u'/');
    if (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

bool FileScope::within(const QString& path, const QString& folder) {
    if (path.compare(folder, pathCase) == 0)
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix, pathCase);
}

bool FileScope::grant(const QString& folder) {
    // A ".." segment is refused, as in admits(): the folder checked on disk (through links) and
    // the folder granted (resolved by text) could differ.
    if (hasParentSegment(folder))
        return false;
    const auto clean = lexicalPath(folder);
    if (!clean)
        return false;
    const QMutexLocker lock(&m_mutex);
    if (!m_allowed.contains(*clean))
        m_allowed.append(*clean);
    return true;
}

bool FileScope::deny(const QString& folder) {
    const auto clean = lexicalPath(folder);
    if (!clean)
        return false;
    const QMutexLocker lock(&m_mutex);
    if (!m_denied.contains(*clean))
        m_denied.append(*clean);
    return true;
}

std::optional<QString> FileScope::admittedPath(const QString& path) const {
    // Any ".." segment is refused outright rather than resolved: the file layer below resolves
    // ".." after following links, which a lexical check cannot see.
    if (hasParentSegment(path))
        return std::nullopt;
    const auto clean = lexicalPath(path);
    if (!clean)
        return std::nullopt;
    const QMutexLocker lock(&m_mutex);
    for (const QString& denied : m_denied) {
        if (within(*clean, denied))
            return std::nullopt;
    }
    for (const QString& allowed : m_allowed) {
        if (within(*clean, allowed))
            return clean;
    }
    return std::nullopt;
}

QString FileScope::refusal(const QString& path) {
    return QStringLiteral("percorso non consentito: %1").arg(path);
}

} // namespace mondrivak
