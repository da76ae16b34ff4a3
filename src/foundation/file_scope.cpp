#include "foundation/file_scope.h"

#include <QVarLengthArray>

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

// Checked on every file call: walks the text without making a copy of it or of its segments.
bool hasParentSegment(QStringView path) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/' && path[i] != u'\\')
            continue;
        if (path.sliced(start, i - start) == u"..")
            return true;
        start = i + 1;
    }
    return false;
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
    const QStringView root = QStringView(path).first(rootLen);
    const QStringView rest = QStringView(path).sliced(rootLen);
    QVarLengthArray<QStringView, 32> kept;
    // A path already in its resolved form, as the program's own paths are, is its own result.
    bool resolved = root.endsWith(u'/');
    for (qsizetype start = 0; start <= rest.size();) {
        qsizetype end = rest.indexOf(u'/', start);
        if (end < 0)
            end = rest.size();
        const QStringView segment = rest.sliced(start, end - start);
        start = end + 1;
        if (segment.isEmpty() || segment == u".") {
            resolved = false;
            continue;
        }
        if (segment == u"..") {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            resolved = false;
            continue;
        }
        kept.append(segment);
    }
    if (resolved)
        return path;
    QString result = root.toString();
    if (!result.endsWith(u'/'))
        result += u'/';
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += u'/';
        result += kept[i];
    }
    if (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

bool FileScope::within(const QString& path, const QString& folder) {
    if (!path.startsWith(folder, pathCase))
        return false;
    return path.size() == folder.size() || folder.endsWith(u'/') || path[folder.size()] == u'/';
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

} // namespace mondrivak
