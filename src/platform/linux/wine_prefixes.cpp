/*
 * Lists the Wine prefixes a user may have, from the environment, the default place and the folders
 * of several launchers. The launchers' candidates are gathered first; then one filter drops
 * repeats and keeps the first name of each folder, so the order of the sources decides which name
 * survives. Lutris alone needs its game files read, which is done by a small line reader that
 * knows just enough YAML to find one key under one section and unfold its value.
 */
#include "platform/linux/wine_prefixes.h"

#include "foundation/native_file_system.h"
#include "foundation/utf8.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace mondrivak::platform {

namespace {

// A game configuration is a few hundred bytes; anything far larger is not one.
constexpr qint64 maxLutrisConfigSize = 1024 * 1024;

// Counts spaces alone, since YAML allows no tabs in indentation.
qsizetype indentation(QStringView line) {
    qsizetype at = 0;
    while (at < line.size() && line[at] == u' ')
        ++at;
    return at;
}

bool isBlankOrComment(QStringView line) {
    const QStringView trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u'#');
}

// A plain scalar ends where " #" begins a comment.
QStringView withoutComment(QStringView text) {
    const qsizetype at = text.indexOf(u" #");
    return at < 0 ? text : text.left(at);
}

// Gives -1 for text that is no hexadecimal number. Eight digits above 7FFFFFFF come out negative
// as well, so the caller refuses both with one test.
int hexValue(QStringView digits) {
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok ? int(value) : -1;
}

// Starts after the opening quote and stops at the closing one, so a comment behind it is ignored.
// Two quotes in a row stand for one: 'it''s' gives it's. Without a closing quote there is no
// value.
std::optional<QString> singleQuoted(const QString& text) {
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'\'') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
            out += u'\'';
            ++i;
            continue;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<QString> doubleQuoted(const QString& text) {
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            return out;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        const char16_t e = text[i].unicode();
        // The escape's letter fixes how many digits follow. For \x41 two are read, giving 65, the
        // letter A; i then rests on the last digit and the loop steps past it.
        const int digits = e == u'x' ? 2 : e == u'u' ? 4 : e == u'U' ? 8 : 0;
        if (digits > 0) {
            const QStringView hex = QStringView(text).mid(i + 1, digits);
            const int code = hex.size() == digits ? hexValue(hex) : -1;
            if (code < 0)
                return std::nullopt;
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            i += digits;
            continue;
        }
        switch (e) {
        case u'0':
            out += QChar(0);
            break;
        case u't':
            out += u'\t';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        default:
            out += text[i]; // \\, \", \/ and a space stand for themselves
        }
    }
    return std::nullopt;
}

// The scalar whose text begins on the key's line (`first`) and goes on over `more` lines, folded
// as YAML folds a multi-line scalar: the lines joined by one space, except after a double-quoted
// line that ends with an escaped line break.
std::optional<QString> scalar(QStringView first, const QList<QStringView>& more) {
    QStringList lines{first.trimmed().toString()};
    for (QStringView line : more)
        lines.append(line.trimmed().toString());
    // The value may begin below its key, and blank lines may trail it; with these gone, the first
    // character tells the quoting.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    const QChar quote = lines.first().front();
    // Only a plain value is cut at " #"; between quotes those characters belong to the path.
    if (quote != u'\'' && quote != u'"') {
        QStringList parts;
        for (const QString& line : lines)
            parts.append(withoutComment(line).trimmed().toString());
        return parts.join(u' ');
    }
    QString joined = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The backslash goes and no space is added: "/games/ ending in a backslash, then wow" on
        // the next line, gives /games/wow.
        if (quote == u'"' && joined.endsWith(u'\\'))
            joined.chop(1);
        else
            joined += u' ';
        joined += lines[i];
    }
    return quote == u'\'' ? singleQuoted(joined) : doubleQuoted(joined);
}

// Full paths sorted by name, so that the result does not depend on the disk's order. A missing
// folder gives an empty list, so callers need not test for the launcher first.
QStringList entriesInNameOrder(const QString& folder, QDir::Filters filters,
                               const QStringList& nameFilters = {}) {
    const QDir dir(folder);
    QStringList paths;
    for (const QString& name : dir.entryList(nameFilters, filters, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

QStringList lutrisPrefixes(const QString& gamesFolder, const QString& home) {
    QStringList prefixes;
    for (const QString& file :
         entriesInNameOrder(gamesFolder, QDir::Files | QDir::Readable, {QStringLiteral("*.yml")})) {
        QByteArray config;
        try {
            config = readRegularFile(file, maxLutrisConfigSize);
        } catch (const Error&) {
            // One unreadable configuration must not hide the prefixes of the other games.
            continue;
        }
        auto prefix = lutrisGamePrefix(config);
        if (!prefix || prefix->isEmpty())
            continue;
        // Lutris expands a home-relative prefix itself.
        if (prefix->startsWith(QStringLiteral("~/")))
            prefix = home + prefix->mid(1);
        prefixes.append(*prefix);
    }
    return prefixes;
}

QStringList subfolders(const QString& folder) {
    return entriesInNameOrder(folder, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The pfx folder is not tested here; winePrefixes drops those that do not exist.
QStringList steamPrefixes(const QString& steamRoot) {
    QStringList prefixes;
    for (const QString& compat : subfolders(steamRoot + QStringLiteral("/steamapps/compatdata")))
        prefixes.append(compat + QStringLiteral("/pfx"));
    return prefixes;
}

// A variable set to nothing counts as unset, as the XDG rules ask.
QString folderOr(const QString& value, const QString& fallback) {
    return value.isEmpty() ? fallback : value;
}

QString withoutTrailingSlashes(QString path) {
    // The root keeps its only slash.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

UserFolders UserFolders::fromEnvironment() {
    UserFolders folders;
    folders.home = withoutTrailingSlashes(QDir::homePath());
    folders.dataHome = withoutTrailingSlashes(folderOr(
        qEnvironmentVariable("XDG_DATA_HOME"), folders.home + QStringLiteral("/.local/share")));
    folders.configHome = withoutTrailingSlashes(folderOr(
        qEnvironmentVariable("XDG_CONFIG_HOME"), folders.home + QStringLiteral("/.config")));
    folders.winePrefix = qEnvironmentVariable("WINEPREFIX");
    return folders;
}

QStringList winePrefixes(const UserFolders& folders) {
    const QString& home = folders.home;
    const QString flatpaks = home + QStringLiteral("/.var/app");
    QStringList launched;
    for (const QString& games : {folders.dataHome + QStringLiteral("/lutris/games"),
                                 folders.configHome + QStringLiteral("/lutris/games"),
                                 flatpaks + QStringLiteral("/net.lutris.Lutris/data/lutris/games")})
        launched += lutrisPrefixes(games, home);
    for (const QString& bottles :
         {folders.dataHome + QStringLiteral("/bottles/bottles"),
          flatpaks + QStringLiteral("/com.usebottles.bottles/data/bottles/bottles")})
        launched += subfolders(bottles);
    for (const QString& steam :
         {folders.dataHome + QStringLiteral("/Steam"), home + QStringLiteral("/.steam/steam"),
          flatpaks + QStringLiteral("/com.valvesoftware.Steam/.local/share/Steam")})
        launched += steamPrefixes(steam);

    QStringList prefixes;
    QSet<QString> seen;
    // Two names of one folder (a link, a trailing slash) count once.
    const auto add = [&](const QString& prefix) {
        const QString path = withoutTrailingSlashes(prefix);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // A folder that does not exist has no canonical path, so its cleaned name serves to find
        // repeats.
        const QString identity = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
        if (seen.contains(identity))
            return;
        seen.insert(identity);
        prefixes.append(path);
    };
    // These two go first and are listed even where no folder exists, unlike the launchers'
    // candidates below.
    if (!folders.winePrefix.isEmpty())
        add(folders.winePrefix);
    add(home + QStringLiteral("/.wine"));
    for (const QString& prefix : launched) {
        if (QFileInfo(prefix).isDir())
            add(prefix);
    }
    return prefixes;
}

// Finds the unindented "game:" line, then looks for "prefix:" among that section's direct keys.
// Without such a section, at runs past the end and nothing is returned.
std::optional<QString> lutrisGamePrefix(QByteArrayView yaml) {
    const QString text = decodeUtf8(yaml);
    QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    qsizetype at = 0;
    while (at < lines.size() &&
           (indentation(lines[at]) != 0 || withoutComment(lines[at]).trimmed() != u"game:"))
        ++at;
    qsizetype keyIndent = -1;
    for (++at; at < lines.size(); ++at) {
        const QStringView line = lines[at];
        if (isBlankOrComment(line))
            continue;
        const qsizetype indent = indentation(line);
        // An unindented line begins the next section, so the game has no prefix of its own.
        if (indent == 0)
            return std::nullopt;
        // The section's first key sets the depth. With "  exe: a" it is 2, and a "prefix:" four
        // spaces deep belongs to a nested map and is passed over.
        if (keyIndent < 0)
            keyIndent = indent;
        if (indent != keyIndent || !line.mid(indent).startsWith(u"prefix:"))
            continue;
        // Seven is the length of "prefix:". YAML wants a space or the line's end after the colon,
        // so "prefix:/a" is no key.
        const QStringView first = line.mid(indent + 7);
        if (!first.isEmpty() && first.front() != u' ')
            continue;
        QList<QStringView> more;
        // Deeper and blank lines continue the value; the next key at the same depth ends it.
        while (at + 1 < lines.size() &&
               (lines[at + 1].trimmed().isEmpty() || indentation(lines[at + 1]) > keyIndent))
            more.append(lines[++at]);
        return scalar(first, more);
    }
    return std::nullopt;
}

} // namespace mondrivak::platform
