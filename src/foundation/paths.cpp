/*
 * Works on path texts alone: backslashes become "/" and trailing separators go. Splitting, joining
 * and root finding pass their input through that normal form first, so either separator style
 * gives the same result, while pathKey only lowers the case and leaves separators as they are.
 */
#include "foundation/paths.h"

#include "foundation/text.h"

namespace mondrivak {

QString normalizePath(const QString& path) {
    QString result = path;
    result.replace(u'\\', u'/');
    qsizetype end = result.size();
    while (end > 0 && result[end - 1] == u'/')
        --end;
    result.truncate(end);
    return result;
}

QString joinPath(const QStringList& parts) {
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = normalizePath(parts[i]);
        if (i == 0) {
            result = part;
            continue;
        }
        qsizetype start = 0;
        while (start < part.size() && part[start] == u'/')
            ++start;
        result += u'/';
        result += QStringView(part).mid(start);
    }
    return result;
}

QString parentPath(const QString& path) {
    const QString normal = normalizePath(path);
    const qsizetype slash = normal.lastIndexOf(u'/');
    // No slash gives an empty parent, and so does "/a", whose slash is at 0.
    return slash < 0 ? QString() : normal.left(slash);
}

QString baseName(const QString& path) {
    const QString normal = normalizePath(path);
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole text.
    return normal.mid(normal.lastIndexOf(u'/') + 1);
}

bool isFlavorFolderName(const QString& name) {
    // The length test refuses "_" and "__", which pass both other tests.
    if (name.size() < 3 || !name.startsWith(u'_') || !name.endsWith(u'_'))
        return false;
    for (qsizetype i = 1; i + 1 < name.size(); ++i) {
        if (isLineBreak(name[i].unicode()))
            return false;
    }
    return true;
}

QString rootOf(const QString& path) {
    const QString normal = normalizePath(path);
    // "C:\Games\_retail_\" becomes "C:/Games/_retail_", and so "C:/Games".
    return isFlavorFolderName(baseName(normal)) ? parentPath(normal) : normal;
}

QString pathKey(const QString& path) {
    return path.toLower();
}

} // namespace mondrivak
