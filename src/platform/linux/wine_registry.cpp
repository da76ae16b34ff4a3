/*
 * Turns the text of a Wine registry file into a list of keys and answers lookups on it. Parsing
 * goes line by line: a `[` line opens a key, and the value lines after it are unescaped, decoded
 * to raw bytes with a type and added to that key, while a line that does not fit is skipped
 * without failing the rest. Lookups split the asked path as the stored ones were split and compare
 * the parts without regard to case; text is decoded from its UTF-16LE bytes only on request. The
 * path mapping at the end works on strings alone and uses no registry.
 */
#include "platform/linux/wine_registry.h"

#include "foundation/native_file_system.h"
#include "foundation/utf8.h"

namespace mondrivak::platform {

namespace {

// 256 MiB, the limit handed to the file reader; the product, 268435456, still fits the int it is
// computed in.
constexpr qsizetype maxRegistryFileSize = 256 * 1024 * 1024;

// The -1 for any other character lets a caller end a run of digits with a plain `>= 0` test.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads the escaped text that starts at `at` up to the unescaped `end` character, with Wine's
// escapes: \a \b \e \f \n \r \t \v, \x and up to four hex digits, up to three octal digits, and
// a backslash before any other character standing for that character. `at` ends after `end`.
std::optional<QString> readEscaped(QStringView line, qsizetype& at, QChar end) {
    QString out;
    while (at < line.size()) {
        const QChar c = line[at++];
        if (c == end)
            return out;
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash as the last character escapes nothing, and the end character can no longer
        // follow, so the text counts as unterminated.
        if (at >= line.size())
            return std::nullopt;
        const QChar e = line[at++];
        switch (e.unicode()) {
        case u'a':
            out += QChar(7);
            break;
        case u'b':
            out += QChar(8);
            break;
        case u'e':
            out += QChar(27);
            break;
        case u'f':
            out += QChar(12);
            break;
        case u'n':
            out += QChar(10);
            break;
        case u'r':
            out += QChar(13);
            break;
        case u't':
            out += QChar(9);
            break;
        case u'v':
            out += QChar(11);
            break;
        case u'x': {
            char16_t unit = 0;
            int digits = 0;
            // Four digits fill the 16 bits of `unit` exactly, so it cannot overflow. The first
            // character that is no hex digit stays unread: `\x41g` gives "A", then "g".
            while (digits < 4 && at < line.size() && hexDigit(line[at]) >= 0) {
                unit = char16_t(unit * 16 + hexDigit(line[at++]));
                ++digits;
            }
            if (digits == 0)
                out += u'x';
            else
                out += QChar(unit);
            break;
        }
        default:
            // The first octal digit is already read, so two more at most follow: `\101` goes 1, 8,
            // 65, which is "A". The largest, `\777`, is 511 and fits.
            if (e >= u'0' && e <= u'7') {
                char16_t unit = e.unicode() - u'0';
                for (int digits = 1;
                     digits < 3 && at < line.size() && line[at] >= u'0' && line[at] <= u'7';
                     ++digits)
                    unit = char16_t(unit * 8 + (line[at++].unicode() - u'0'));
                out += QChar(unit);
            } else {
                out += e;
            }
        }
    }
    return std::nullopt;
}

// Gives text the form that the registry holds it in: low byte first, then a two-byte NUL. "A"
// becomes 41 00 00 00, and readText takes the NUL off again.
QByteArray utf16Bytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    bytes += '\0';
    bytes += '\0';
    return bytes;
}

// Empty items are passed over, so a trailing comma does no harm, but one item that is no hex
// number or exceeds ff rejects the whole value: "0a, ff" gives two bytes, "100" none.
std::optional<QByteArray> readHexBytes(QStringView text) {
    QByteArray bytes;
    for (QStringView item : text.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        bool ok = false;
        const uint byte = item.toUInt(&ok, 16);
        if (!ok || byte > 0xff)
            return std::nullopt;
        bytes += char(byte);
    }
    return bytes;
}

// The data part of a value line, after "=".
std::optional<WineRegistry::Value> readValueData(QStringView data) {
    WineRegistry::Value value;
    quint32 type = WineRegistry::String;
    // In `str(2):"x"` the `)` is at 5, so the type is the one character from 4 and the data goes
    // on at 7, with the quote. Without this prefix a quoted text keeps the type String.
    if (data.startsWith(u"str(")) {
        const qsizetype close = data.indexOf(u"):");
        if (close < 0)
            return std::nullopt;
        bool ok = false;
        type = data.mid(4, close - 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        data = data.mid(close + 2);
    }
    if (data.startsWith(u'"')) {
        qsizetype at = 1;
        const auto text = readEscaped(data, at, u'"');
        if (!text)
            return std::nullopt;
        value.type = type;
        value.data = utf16Bytes(*text);
        return value;
    }
    if (data.startsWith(u"dword:")) {
        bool ok = false;
        const uint number = data.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        value.type = WineRegistry::Dword;
        // Stored lowest byte first whatever the byte order of the host: `dword:00000102` becomes
        // 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data += char((number >> (8 * i)) & 0xff);
        return value;
    }
    if (data.startsWith(u"hex")) {
        data = data.mid(3);
        type = WineRegistry::Binary;
        // A type in parentheses replaces Binary and is itself hexadecimal, so `hex(7):` makes a
        // multi-string and `hex(b):` type 11.
        if (data.startsWith(u'(')) {
            const qsizetype close = data.indexOf(u')');
            if (close < 0)
                return std::nullopt;
            bool ok = false;
            type = data.mid(1, close - 1).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            data = data.mid(close + 1);
        }
        if (!data.startsWith(u':'))
            return std::nullopt;
        const auto bytes = readHexBytes(data.mid(1));
        if (!bytes)
            return std::nullopt;
        value.type = type;
        value.data = *bytes;
        return value;
    }
    return std::nullopt;
}

// Dropping empty parts makes leading, trailing and doubled backslashes meaningless. An empty path
// gives no parts and so is a prefix of every key.
QStringList splitKeyPath(const QString& path) {
    return path.split(u'\\', Qt::SkipEmptyParts);
}

// The size test comes first because the loop indexes `parts` by the length of `prefix`.
bool samePrefix(const QStringList& parts, const QStringList& prefix) {
    if (parts.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (parts[i].compare(prefix[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

WineRegistry WineRegistry::load(const QString& file) {
    try {
        return parse(readRegularFile(file, maxRegistryFileSize));
    } catch (const Error&) {
        return {};
    }
}

WineRegistry WineRegistry::parse(QByteArrayView bytes) {
    WineRegistry registry;
    // `lines` holds views into `text`, which therefore has to live until the loop is done.
    const QString text = decodeUtf8(bytes);
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    Key* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].toString();
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            qsizetype at = 1;
            const auto name = readEscaped(line, at, u']');
            // Cleared before the name is checked, so that the values below an unreadable header
            // are dropped and do not land in the key before it.
            current = nullptr;
            if (!name)
                continue;
            registry.m_keys.append(Key{splitKeyPath(*name), {}});
            // Appending may move the keys in memory; the pointer stays good because it is taken
            // anew after each append.
            current = &registry.m_keys.last();
            continue;
        }
        if (!current || !(line.startsWith(u'"') || line.startsWith(u'@')))
            continue;
        Value value;
        // One step past the opening quote or the `@`. Either way `at` must end up on the `=`, and
        // for `@` the name stays empty, which marks the default value.
        qsizetype at = 1;
        if (line.startsWith(u'"')) {
            const auto name = readEscaped(line, at, u'"');
            if (!name)
                continue;
            value.name = *name;
        }
        if (at >= line.size() || line[at] != u'=')
            continue;
        QString data = line.mid(at + 1);
        // Long binary values go on over several lines, each but the last ending with "\".
        while (data.startsWith(u"hex") && data.endsWith(u'\\') && i + 1 < lines.size()) {
            // Moving `i` on here keeps the outer loop from reading the continuation as a line of
            // its own. Trimming takes off its indent and any carriage return, which would hide the
            // next trailing backslash: `hex:01,\` and `  02` join to `hex:01,02`.
            data.chop(1);
            data += lines[++i].trimmed();
        }
        const auto parsed = readValueData(data);
        if (!parsed)
            continue;
        value.type = parsed->type;
        value.data = parsed->data;
        current->values.append(std::move(value));
    }
    return registry;
}

// Equal length plus a shared prefix means the same key; of duplicates, the first in the file wins.
// The pointer leads into `m_keys` and is good only while that list is unchanged.
const WineRegistry::Key* WineRegistry::findKey(const QString& path) const {
    const QStringList parts = splitKeyPath(path);
    for (const Key& key : m_keys) {
        if (key.parts.size() == parts.size() && samePrefix(key.parts, parts))
            return &key;
    }
    return nullptr;
}

// Unlike findKey, this also accepts a key that exists only as the parent of a deeper one.
bool WineRegistry::hasKey(const QString& path) const {
    const QStringList parts = splitKeyPath(path);
    for (const Key& key : m_keys) {
        if (samePrefix(key.parts, parts))
            return true;
    }
    return false;
}

QStringList WineRegistry::subkeyNames(const QString& path) const {
    const QStringList parts = splitKeyPath(path);
    QStringList names;
    for (const Key& key : m_keys) {
        if (key.parts.size() <= parts.size() || !samePrefix(key.parts, parts))
            continue;
        // The part just below the asked path: for `A` and the key `A\B\C` this is `B`. Names
        // differing only in case count once, in the spelling met first.
        const QString& name = key.parts[parts.size()];
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

std::optional<QString> WineRegistry::readText(const QString& path, const QString& valueName) const {
    const Key* key = findKey(path);
    if (!key)
        return std::nullopt;
    for (const Value& value : key->values) {
        if (value.name.compare(valueName, Qt::CaseInsensitive) != 0)
            continue;
        // The first value of that name decides; the search does not go on after one of another
        // type.
        if (value.type != String && value.type != ExpandString && value.type != MultiString)
            return std::nullopt;
        QString text;
        text.reserve(value.data.size() / 2 + 1);
        // The quint8 casts keep bytes from 0x80 up from being sign-extended into the other half of
        // the unit. An odd last byte is left for the check below.
        for (qsizetype i = 0; i + 1 < value.data.size(); i += 2)
            text += QChar(char16_t(quint8(value.data[i]) | (quint8(value.data[i + 1]) << 8)));
        if (value.data.size() % 2 != 0)
            text += QChar::ReplacementCharacter;
        // Unpaired surrogates cannot stand in text.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        // Must come before the replacement below, or the terminators would become line feeds: a,
        // NUL, b, NUL, NUL ends as "a", line feed, "b".
        while (text.endsWith(QChar(0)))
            text.chop(1);
        if (value.type == MultiString)
            text.replace(QChar(0), QChar(u'\n'));
        return text;
    }
    return std::nullopt;
}

QString wineToUnixPath(const QString& prefix, const QString& windowsPath) {
    // The length is tested before any indexing, and the ASCII bound is needed because isLetter
    // accepts letters of other scripts too.
    if (windowsPath.size() < 2 || windowsPath[1] != u':' || windowsPath[0].unicode() > 0x7f ||
        !windowsPath[0].isLetter())
        return windowsPath;
    QString rest = windowsPath.mid(2);
    rest.replace(u'\\', u'/');
    // Wine names its dosdevices links in lower case, so `D:\Games` becomes
    // `<prefix>/dosdevices/d:/Games`. Nothing checks that the result exists.
    const QChar drive = windowsPath[0].toLower();
    if (drive == u'c')
        return prefix + QStringLiteral("/drive_c") + rest;
    return prefix + QStringLiteral("/dosdevices/") + drive + u':' + rest;
}

} // namespace mondrivak::platform
