// The reader and the writer checked against the real Lua 5.1 interpreter, the game's own Lua:
// game-style files inside the reader's subset must read as lua5.1 loads them, and everything
// the writer produces must load in lua5.1 as the value that was written.
#include "addon_data/feed_addon.h"
#include "addon_data/lua_limits.h"
#include "addon_data/lua_reader.h"
#include "addon_data/lua_writer.h"
#include "foundation/json.h"
#include "foundation/utf8.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <algorithm>
#include <charconv>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace mondrivak {
namespace {

// ---- Running lua5.1 ----------------------------------------------------------------------

// One value as lua5.1 holds it.
struct LuaDump {
    // Selects which of the fields below counts; the others keep their defaults.
    char kind = 'n'; // n, s, b, t
    double number = 0;
    // Raw bytes, since a Lua string need not be valid UTF-8.
    QByteArray bytes;
    bool boolean = false;
    // Keys are dumps as well, because Lua keeps the number 1 and the string "1" apart as keys.
    std::vector<std::pair<LuaDump, LuaDump>> entries;
};

// Reads the output of lua_dump.lua, one value per line: the kind letter, a blank and the payload.
// A table's payload is its number of entries, and each entry follows as a key and then a value.
// The lines "t 1", "s 58", "n 3" are thus a table that holds 3 under "X".
class DumpReader {
public:
    explicit DumpReader(const QList<QByteArray>& lines, qsizetype at)
        : m_lines(lines)
        , m_at(at) {}

    // Takes one whole value, nested entries included, and leaves m_at on the line after it. The
    // lines must be complete: a table that announces more entries than follow would run past the
    // end of the list.
    LuaDump next() {
        const QByteArray& line = m_lines.at(m_at++);
        LuaDump dump;
        dump.kind = line[0];
        const QByteArray rest = line.mid(2);
        switch (dump.kind) {
        case 'n':
            // from_chars does not depend on the locale, and a payload it cannot read leaves the
            // number at 0.
            std::from_chars(rest.constData(), rest.constData() + rest.size(), dump.number);
            break;
        case 's':
            // Strings travel as hex, so that a line break or a zero byte inside one cannot break
            // the line format.
            dump.bytes = QByteArray::fromHex(rest);
            break;
        case 'b':
            dump.boolean = rest == "1";
            break;
        case 't':
            for (int n = rest.toInt(); n > 0; --n) {
                // Two statements, because the key's line comes first; as two arguments of one
                // call, the reads could happen in either order.
                LuaDump key = next();
                LuaDump value = next();
                dump.entries.emplace_back(std::move(key), std::move(value));
            }
            break;
        }
        return dump;
    }

private:
    // A reference: the list has to outlive the reader.
    const QList<QByteArray>& m_lines;
    qsizetype m_at;
};

// What lua5.1 loads from each file: the table of its globals, or its refusal.
std::vector<std::variant<LuaDump, QString>> loadWithLua(const QStringList& files) {
    // One process loads all the files, and its results are matched to them by position alone.
    QProcess lua;
    lua.start(QStringLiteral(MONDRIVAK_LUA51),
              QStringList{QStringLiteral(MONDRIVAK_ADDON_DATA_TEST_DIR "/lua_dump.lua")} + files);
    // Also false when the interpreter could not be started. The limit is in milliseconds, so two
    // minutes.
    EXPECT_TRUE(lua.waitForFinished(120000)) << "lua5.1 did not finish";
    EXPECT_EQ(lua.exitCode(), 0) << lua.readAllStandardError().toStdString();
    const QList<QByteArray> lines = lua.readAllStandardOutput().split('\n');
    std::vector<std::variant<LuaDump, QString>> loaded;
    // Each file's part starts with an "f " line. The lines of the dump itself start with n, s, b
    // or t, so the loop passes over them until the next file.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith("f "))
            continue;
        // The refusal keeps its "e " prefix here, as callers only print it; refusalsOfLua cuts it
        // off.
        if (lines[i + 1].startsWith("e "))
            loaded.emplace_back(QString::fromUtf8(lines[i + 1]));
        else
            loaded.emplace_back(DumpReader(lines, i + 1).next());
    }
    // Only records the mismatch, so callers check the size again with ASSERT before they index
    // into the result.
    EXPECT_EQ(loaded.size(), std::size_t(files.size()));
    return loaded;
}

// Whether lua5.1 loads each file while `levels` C calls are in use, as a loader deep in its
// host would: nothing when it loads, its refusal otherwise.
std::vector<std::optional<QString>> refusalsOfLua(const QStringList& files, int levels) {
    QProcess lua;
    lua.start(QStringLiteral(MONDRIVAK_LUA51),
              QStringList{QStringLiteral(MONDRIVAK_ADDON_DATA_TEST_DIR "/lua_dump.lua"),
                          QStringLiteral("--load-at"), QString::number(levels)} +
                  files);
    EXPECT_TRUE(lua.waitForFinished(120000)) << "lua5.1 did not finish";
    EXPECT_EQ(lua.exitCode(), 0) << lua.readAllStandardError().toStdString();
    std::vector<std::optional<QString>> refusals;
    // One "ok" or "e " line per file, in the order of the arguments; other lines, such as the
    // empty one after the last line break, are skipped.
    for (const QByteArray& line : lua.readAllStandardOutput().split('\n')) {
        if (line == "ok")
            refusals.emplace_back(std::nullopt);
        else if (line.startsWith("e "))
            refusals.emplace_back(QString::fromUtf8(line.mid(2)));
    }
    EXPECT_EQ(refusals.size(), std::size_t(files.size()));
    return refusals;
}

// ---- Comparing ----------------------------------------------------------------------------

// A lua5.1 value as the reader gives it: number keys as their number text, texts decoded.
Value readerView(const LuaDump& dump) {
    switch (dump.kind) {
    case 'n':
        return dump.number;
    case 's':
        return decodeUtf8(dump.bytes);
    case 'b':
        return dump.boolean;
    default:
        break;
    }
    // Keys must be numbers or strings, the two kinds that GameFileGenerator writes. A number key 1
    // becomes the text "1" here, so a table holding both 1 and "1" could not be compared; the
    // generator avoids such tables.
    Record entries;
    for (const auto& [key, value] : dump.entries)
        entries.set(key.kind == 'n' ? numberText(key.number) : decodeUtf8(key.bytes),
                    readerView(value));
    return finishLuaTable(std::move(entries));
}

// A value with its records' keys sorted, since lua5.1 gives no order.
QString canonical(const Value& value) {
    // Texts and keys are quoted, so that a comma or bracket inside one cannot pass for structure.
    // List items keep their order, and an absent item shows as nil, so that lists with gaps in
    // different places differ.
    switch (value.kind()) {
    case Value::Kind::Absent:
        return QStringLiteral("nil");
    case Value::Kind::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Number:
        return numberText(value.toNumber());
    case Value::Kind::Text:
        return QString::fromUtf8(quoteLuaString(value.toText()));
    case Value::Kind::List: {
        QStringList items;
        for (const Value& item : value.toList())
            items << canonical(item);
        return u'[' + items.join(u',') + u']';
    }
    case Value::Kind::Record: {
        QStringList members;
        for (const auto& [key, member] : value.toRecord()) {
            if (!member.isAbsent()) // lua5.1 keeps no nil global
                members << QString::fromUtf8(quoteLuaString(key)) + u'=' + canonical(member);
        }
        members.sort();
        return u'{' + members.join(u',') + u'}';
    }
    }
    return {};
}

// A lua5.1 value exactly: key types kept, texts as their bytes.
QString typed(const LuaDump& dump) {
    // Unlike canonical, this tells key types apart: the number key 1 starts with "n:", the text
    // key "1" is "s:31". Strings stay in hex, so no decoding can hide a changed byte.
    switch (dump.kind) {
    case 'n':
        return u"n:"_qs + numberText(dump.number);
    case 's':
        return u"s:"_qs + QString::fromLatin1(dump.bytes.toHex());
    case 'b':
        return dump.boolean ? u"true"_qs : u"false"_qs;
    default:
        break;
    }
    QStringList entries;
    for (const auto& [key, value] : dump.entries)
        entries << typed(key) + u'=' + typed(value);
    // Lua gives a table's entries in no defined order, so both this and typedExpected sort them
    // before joining.
    entries.sort();
    return u'{' + entries.join(u',') + u'}';
}

// The lua5.1 value that a written JSON value must load as: lists as sequences, objects as
// tables with text keys, null members and elements left out.
QString typedExpected(const Value& value) {
    // Must build its text exactly as typed does, or equal values would compare as different. An
    // absent value is not handled: the loops below leave such members out, and the test deals with
    // an absent value at the top itself.
    switch (value.kind()) {
    case Value::Kind::Number:
        return u"n:"_qs + numberText(value.toNumber());
    case Value::Kind::Text:
        return u"s:"_qs + QString::fromLatin1(encodeUtf8(value.toText()).toHex());
    case Value::Kind::Boolean:
        return value.toBool() ? u"true"_qs : u"false"_qs;
    default:
        break;
    }
    QStringList entries;
    if (value.isList()) {
        const auto& items = value.toList();
        // Positions count from 1, and a null leaves its position empty without moving the later
        // items: [5,null,7] has entries under 1 and 3 only.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].isAbsent())
                entries << u"n:"_qs + numberText(double(i + 1)) + u'=' + typedExpected(items[i]);
        }
    } else {
        for (const auto& [key, member] : value.toRecord()) {
            if (!member.isAbsent())
                entries << u"s:"_qs + QString::fromLatin1(encodeUtf8(key).toHex()) + u'=' +
                               typedExpected(member);
        }
    }
    entries.sort();
    // An empty list and an empty object both come out as {}, as Lua has one kind of table for the
    // two.
    return u'{' + entries.join(u',') + u'}';
}

// ---- Game-style files inside the subset ---------------------------------------------------

// Writes random saved-variables files in the forms the game writes and some it might, all
// inside the part of the subset where the reader's rules and Lua's agree (no number key that
// collides with a text key or a positional entry, no nil after a set key, no keyword as a
// bare name).
class GameFileGenerator {
public:
    explicit GameFileGenerator(unsigned seed)
        : m_random(seed) {}

    QString file() {
        // One to four assignments. Lua needs no separator between statements, so a semicolon, a
        // line break or a single blank all do. A name can come up twice, and then the last
        // assignment must win.
        QString out = pick(2) ? u"\n"_qs : QString();
        for (int i = 0, n = 1 + pick(4); i < n; ++i) {
            out += name() + filler() + u'=' + filler() + (pick(4) ? table(1) : value(0));
            out += pick(3) == 0 ? u";\n"_qs : (pick(2) ? u"\n"_qs : u" "_qs);
        }
        return out;
    }

private:
    // A result from 0 to n - 1; n must be above zero. The slight bias of the remainder does not
    // matter here.
    int pick(int n) { return int(m_random() % unsigned(n)); }

    // Blanks and comments between tokens; a comment always follows a blank, so that it never
    // joins a minus before it.
    QString filler() {
        switch (pick(12)) {
        case 0:
            return u"\n\t"_qs;
        case 1:
            // The line break belongs to the comment: without it the next token would be swallowed.
            return u" -- note\n"_qs;
        case 2:
            return u" --[[ long\n comment ]] "_qs;
        case 3:
            // A long comment ends only at a bracket with the same number of equals signs, so ]]
            // and ]=] inside it are plain text.
            return u" --[==[ with ]] and ]=] inside ]==]"_qs;
        case 4:
            return u"\r\n"_qs;
        case 5:
            return u"\t"_qs;
        case 6:
        case 7:
            return u" "_qs;
        default:
            return QString();
        }
    }

    QString name() {
        static const QString starts = u"abcxyzABCXYZ_"_qs;
        static const QString rest =
            u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789"_qs;
        QString out(starts[pick(int(starts.size()))]);
        for (int i = 0, n = pick(10); i < n; ++i)
            out += rest[pick(int(rest.size()))];
        static const QStringList keywords = {
            u"and"_qs,   u"break"_qs, u"do"_qs,       u"else"_qs,   u"elseif"_qs, u"end"_qs,
            u"false"_qs, u"for"_qs,   u"function"_qs, u"if"_qs,     u"in"_qs,     u"local"_qs,
            u"nil"_qs,   u"not"_qs,   u"or"_qs,       u"repeat"_qs, u"return"_qs, u"then"_qs,
            u"true"_qs,  u"until"_qs, u"while"_qs};
        // A keyword cannot stand as a bare name, but with an underscore added it is an ordinary
        // one, as in end_.
        return keywords.contains(out) ? out + u'_' : out;
    }

    QString number() {
        switch (pick(10)) {
        case 0:
            return QString::number(pick(1000000));
        case 1:
            // The random source gives 32 bits, so a double holds the value exactly.
            return QStringLiteral("0x") +
                   QString::number(qulonglong(m_random()) % 0xFFFFFFFFFFFull, 16).toUpper();
        case 2:
            return QStringLiteral("0X%1").arg(pick(100000), 0, 16);
        case 3:
            return QStringLiteral("%1.%2").arg(pick(10000)).arg(pick(100000));
        case 4:
            return QStringLiteral(".%1").arg(pick(1000));
        case 5:
            return QStringLiteral("%1.").arg(pick(1000));
        case 6:
            // The exponent stays between -299 and 299 and the mantissa below 10, so the number is
            // always finite.
            return QStringLiteral("%1.%2%3%4")
                .arg(pick(10))
                .arg(pick(1000))
                .arg(pick(2) ? u"e"_qs : u"E"_qs)
                .arg(QStringList{u"-"_qs, u"+"_qs, u""_qs}[pick(3)] + QString::number(pick(300)));
        case 7:
            // Leading zeros do not mean octal: 0042 is 42.
            return QStringLiteral("00%1").arg(pick(100));
        case 8: {
            // 26 digits are more than a double can hold, so the reader has to round as Lua does.
            QString digits = QString::number(1 + pick(9));
            for (int i = 0; i < 25; ++i)
                digits += QChar(u'0' + pick(10));
            return digits;
        }
        default:
            return QString::number(1700000000 + pick(100000000));
        }
    }

    QString stringLiteral() {
        const QChar quote = pick(2) ? u'"' : u'\'';
        QString out(quote);
        for (int i = 0, n = pick(12); i < n; ++i) {
            switch (pick(14)) {
            case 0:
                out +=
                    QStringList{u"\\n"_qs, u"\\t"_qs, u"\\r"_qs,  u"\\a"_qs,  u"\\b"_qs,
                                u"\\f"_qs, u"\\v"_qs, u"\\\\"_qs, u"\\\""_qs, u"\\'"_qs}[pick(10)];
                break;
            case 1: // a byte, in three digits so that no digit after it joins the escape
                out += QStringLiteral("\\%1").arg(pick(256), 3, 10, QChar(u'0'));
                break;
            case 2:
                // One to three digits, and the z ends the escape where there are fewer than three,
                // as in \7z.
                out += QStringLiteral("\\%1z").arg(pick(256));
                break;
            case 3: // a character written as its UTF-8 bytes
                for (const char byte : QStringLiteral("€ü😀").mid(pick(3), 1).toUtf8())
                    out += QStringLiteral("\\%1").arg(uchar(byte), 3, 10, QChar(u'0'));
                break;
            case 4:
                // A backslash before a line break stands for one line feed, also when the break is
                // CR LF.
                out += pick(2) ? u"\\\n"_qs : u"\\\r\n"_qs;
                break;
            case 5:
                out += QStringList{u"è"_qs, u"€"_qs, u"中"_qs, u"😀"_qs, u"\uFEFF"_qs}[pick(5)];
                break;
            case 6:
                out += quote == u'"' ? u'\'' : u'"';
                break;
            case 7:
                // A byte-order mark written as escapes, while case 5 can write the same mark as a
                // character.
                out += u"\\239\\187\\191"_qs;
                break;
            case 8:
                // Comment marks inside a string are plain text.
                out += u"--[[ -- ]]"_qs;
                break;
            default:
                // Printable ASCII, from the blank to the tilde. The quote would end the string
                // early and a backslash would start an escape, so both become x.
                out += QChar(u' ' + pick(95));
                if (out.back() == quote || out.back() == u'\\')
                    out.back() = u'x';
                break;
            }
        }
        return out + quote;
    }

    // Keys that need brackets and quotes: keywords, blanks, an empty text, non-ASCII letters and
    // escapes. None consists of digits alone, so none can meet a number key once the reader has
    // turned that into text.
    QString textKey() {
        static const QStringList keys = {
            u"end"_qs, u"nil"_qs, u"true"_qs, u"function"_qs,  u"a key"_qs,       u"città"_qs,
            u"x-y"_qs, u""_qs,    u"_"_qs,    u"battleTag"_qs, u"Name - Realm"_qs};
        switch (pick(3)) {
        case 0:
            return QString::fromUtf8(quoteLuaString(keys[pick(int(keys.size()))]));
        case 1:
            return u"'k\\n"_qs + QString::number(pick(50)) + u"\\'"_qs + u'\'';
        default:
            return u'"' + name() + u'"';
        }
    }

    QString value(int depth) {
        // Half the values are tables down to depth 2, a third at depths 3 and 4, and none from
        // depth 5 on, so tables nest at most five deep.
        const int kind = pick(depth >= 5 ? 4 : depth < 3 ? 8 : 6);
        switch (kind) {
        case 0:
            return stringLiteral();
        case 1:
            return pick(4) ? number() : u'-' + filler() + number();
        case 2:
            return pick(2) ? u"true"_qs : u"false"_qs;
        case 3:
            return pick(3) ? stringLiteral() : number();
        default:
            return table(depth + 1);
        }
    }

    QString table(int depth) {
        // Decide the entries first, so that number keys can keep clear of positional ones.
        enum Kind { Positional, PositionalNil, Named, Text, Number, FreshNil };
        std::vector<Kind> kinds;
        // One table in five is empty; the others get one to ten entries.
        for (int i = 0, n = pick(5) == 0 ? 0 : 1 + pick(10); i < n; ++i) {
            const int k = pick(12);
            kinds.push_back(k < 5    ? Positional
                            : k < 6  ? PositionalNil
                            : k < 8  ? Named
                            : k < 9  ? Text
                            : k < 11 ? Number
                                     : FreshNil);
        }
        // A positional nil counts too: it takes a position although it leaves no entry.
        const long long positional = std::count_if(kinds.begin(), kinds.end(), [](Kind k) {
            return k == Positional || k == PositionalNil;
        });
        // Game style puts each entry on its own indented line; otherwise entries follow each other
        // with random blanks between them.
        const bool gameStyle = pick(2);
        const QString indent = QString(depth, u'\t');
        QString out = u"{"_qs;
        int counter = 0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            out += gameStyle ? u"\n"_qs + indent : filler();
            switch (kinds[i]) {
            case Positional:
                out += value(depth);
                break;
            case PositionalNil:
                out += u"nil"_qs;
                break;
            case Named:
                out += name() + filler() + u'=' + filler() + value(depth);
                break;
            case Text:
                out += u'[' + textKey() + u"] = "_qs + value(depth);
                break;
            case Number: {
                // With 3 positional entries, the first key is one of 4 to 8 and the last is 103.0.
                // The others are zero, negative, fractional or, like 0x7FF = 2047, far past the
                // ten positions a table can have.
                const QStringList keys = {QString::number(positional + 1 + pick(5)),
                                          u"-"_qs + QString::number(pick(5)),
                                          u"0"_qs,
                                          u"1.5"_qs,
                                          u"1e21"_qs,
                                          u"0x7FF"_qs,
                                          u"- 2.25"_qs,
                                          QString::number(positional + 100) + u".0"_qs};
                out += u'[' + keys[pick(int(keys.size()))] + u"] = "_qs + value(depth);
                break;
            }
            case FreshNil:
                // name() has no n among its first letters, so nil_0, nil_1 and so on cannot unset
                // a key written before.
                out += u"nil_"_qs + QString::number(m_fresh++) + u" = nil"_qs;
                break;
            }
            const bool last = i + 1 == kinds.size();
            // A separator is required between entries and optional after the last; Lua takes a
            // comma and a semicolon alike.
            if (!last || pick(2))
                out += pick(3) ? u","_qs : u";"_qs;
            // This comment runs to the end of the line. In game style a line break comes before
            // each entry and before the closing brace, so it cannot swallow either.
            if (gameStyle && (kinds[i] == Positional || kinds[i] == PositionalNil))
                out += u" -- ["_qs + QString::number(++counter) + u"]"_qs;
        }
        out += gameStyle ? u"\n"_qs + QString(depth - 1, u'\t') : filler();
        return out + u'}';
    }

    std::mt19937 m_random;
    // Counts through the whole file, not per table, so each name is used once.
    int m_fresh = 0;
};

// ---- Random JSON values for the writer ----------------------------------------------------

class ValueGenerator {
public:
    explicit ValueGenerator(unsigned seed)
        : m_random(seed) {}

    Value value(int depth = 0) {
        // From depth 4 on only the first four cases remain, so lists and records stop there. An
        // absent value can come up at any depth, also as the whole value.
        switch (pick(depth >= 4 ? 4 : 7)) {
        case 0:
            return text();
        case 1:
            return number();
        case 2:
            return bool(pick(2));
        case 3:
            return pick(6) == 0 ? Value() : text();
        case 4: {
            Value::List list;
            for (int i = 0, n = pick(6); i < n; ++i)
                list.push_back(value(depth + 1));
            return list;
        }
        default: {
            Record record;
            for (int i = 0, n = pick(7); i < n; ++i)
                record.set(key(), value(depth + 1));
            return record;
        }
        }
    }

private:
    int pick(int n) { return int(m_random() % unsigned(n)); }

    QString text() {
        // Each fragment is awkward beside another or by itself. A "9" right after a control
        // character, for example, would change a decimal escape written with fewer than three
        // digits.
        static const QStringList fragments = {u"a"_qs,
                                              u"Raid"_qs,
                                              u" "_qs,
                                              u"\t"_qs,
                                              u"\n"_qs,
                                              u"\r"_qs,
                                              u"\""_qs,
                                              u"\\"_qs,
                                              u"'"_qs,
                                              u"è"_qs,
                                              u"😀"_qs,
                                              u"]]"_qs,
                                              u"\uFEFF"_qs,
                                              u"--"_qs,
                                              QString(QChar(0)),
                                              QString(QChar(0x7F)),
                                              QString(QChar(0x1B)),
                                              u"\u2028"_qs,
                                              u"9"_qs};
        QString out;
        for (int i = 0, n = pick(8); i < n; ++i)
            out += fragments[pick(int(fragments.size()))];
        return out;
    }

    double number() {
        switch (pick(6)) {
        case 0:
            return pick(1000) - 500;
        case 1:
            return std::uniform_real_distribution<double>(-1e6, 1e6)(m_random);
        case 2:
            // At most 32 bits scaled by 2 to the power -800 to 799, so the result stays well
            // inside the range of a double.
            return std::ldexp(double(m_random()), pick(1600) - 800);
        case 3:
            return -0.0;
        case 4:
            return 1e21 * (1 + pick(5));
        default:
            return 1.0 / (1 + pick(1000000));
        }
    }

    QString key() {
        // Text keys that look like numbers, such as "1" and "0", must load as strings. "goto" is
        // reserved only in Lua versions after 5.1, so it is an ordinary name here.
        static const QStringList keys = {u"battleTag"_qs, u"end"_qs,  u"nil"_qs,  u"1"_qs,
                                         u"2x"_qs,        u""_qs,     u"x-y"_qs,  u"città"_qs,
                                         u"_ok"_qs,       u"goto"_qs, u"a\"b"_qs, u"0"_qs};
        return pick(3) ? keys[pick(int(keys.size()))] : text();
    }

    std::mt19937 m_random;
};

// ---- The tests ----------------------------------------------------------------------------

TEST(LuaOracle, ReadsGameStyleFilesAsLuaLoadsThem) {
    test::TempDir dir;
    QStringList files;
    QStringList texts;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        // Each seed makes its own file, and the text is kept both for the reader and for the trace
        // of a failure.
        texts << GameFileGenerator(seed).file();
        files << dir(QStringLiteral("sv%1.lua").arg(seed));
        dir.write(QStringLiteral("sv%1.lua").arg(seed), encodeUtf8(texts.back()));
    }
    const auto loaded = loadWithLua(files);
    ASSERT_EQ(loaded.size(), std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        // The refusal is fetched only when the check fails; on a loaded file std::get would throw.
        ASSERT_TRUE(std::holds_alternative<LuaDump>(loaded[i]))
            << std::get<QString>(loaded[i]).toStdString();
        const Value expected = readerView(std::get<LuaDump>(loaded[i]));
        try {
            // Both sides pass through canonical, so only the order of record keys is left out of
            // the comparison.
            EXPECT_EQ(canonical(parseSavedVariables(texts[i])), canonical(expected));
        } catch (const Error& error) {
            // A failure of the reader is recorded and the loop goes on, so one run shows all the
            // files that disagree.
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(LuaOracle, WrittenValuesLoadBackUnchanged) {
    test::TempDir dir;
    QStringList files;
    std::vector<Value> values;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        values.push_back(ValueGenerator(seed).value());
        files << dir(QStringLiteral("w%1.lua").arg(seed));
        QByteArray text = "X = ";
        appendLua(text, values.back());
        dir.write(QStringLiteral("w%1.lua").arg(seed), text + '\n');
    }
    const auto loaded = loadWithLua(files);
    ASSERT_EQ(loaded.size(), std::size_t(files.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(toJson(values[i]).toStdString());
        ASSERT_TRUE(std::holds_alternative<LuaDump>(loaded[i]))
            << std::get<QString>(loaded[i]).toStdString();
        const LuaDump& globals = std::get<LuaDump>(loaded[i]);
        // Assigning nil creates no global, so nothing is left to compare.
        if (values[i].isAbsent()) {
            EXPECT_TRUE(globals.entries.empty());
            continue;
        }
        // X is the only global the file sets; its value is compared below with key types and bytes
        // intact.
        ASSERT_EQ(globals.entries.size(), 1u);
        EXPECT_EQ(typed(globals.entries[0].second), typedExpected(values[i]));
    }
}

// ---- Feeds at the game's limits ----------------------------------------------------------

// Feed.lua as the writer would make it, also for a feed that the writer refuses.
QByteArray feedText(const Value& feed) {
    // The global's name is itself a constant of the chunk. That is why the limits on distinct
    // values below are lower than lua51::maxConstants.
    QByteArray text = "-- Scritto da Mondrivak Companion: non modificare a mano.\nMondrivakFeed = ";
    appendLua(text, feed);
    return text + '\n';
}

// Whether the writer accepts the feed; its refusal text otherwise.
std::optional<QString> refusal(const Value& feed) {
    try {
        feedLuaText(feed);
        return std::nullopt;
    } catch (const Error& error) {
        return error.text();
    }
}

Value::List numbers(int count) {
    Value::List items;
    for (int i = 1; i <= count; ++i)
        items.push_back(i);
    return items;
}

// `depth` lists inside each other, the innermost holding `inner` (or nothing).
Value nestedLists(int depth, std::optional<Value> inner) {
    // The innermost list counts as one of the `depth`: 3 around the number 1 is [[[1]]], and 3
    // around nothing is [[[]]].
    Value value = inner ? Value::List{*inner} : Value::List{};
    for (int i = 1; i < depth; ++i)
        value = Value::List{value};
    return value;
}

Value nestedRecords(int depth, const QString& key, const Value& inner) {
    // Here the inner value is not counted: depth 2 with the key "end" gives two records around it.
    Value value = inner;
    for (int i = 0; i < depth; ++i) {
        Record record;
        record.set(key, value);
        value = record;
    }
    return value;
}

// A record whose first member holds 300 distinct texts, s0 to s299, so that every constant
// after them lies past those that an instruction can name directly; the key "a" and the texts up
// to s253 stay among them.
Value afterManyConstants(const Value& value) {
    Value::List texts;
    // Constants are numbered as they are met: the global's name is 0, the key "a" is 1 and s0 is
    // 2. So s253 is 255, the last that an instruction can name directly.
    for (int i = 0; i < 300; ++i)
        texts.push_back(u"s"_qs + QString::number(i));
    Record record;
    // The texts must be set first, so that they take the low indexes before anything in `value` is
    // reached.
    record.set(u"a"_qs, texts);
    record.set(u"chain"_qs, value);
    return record;
}

Value record(const QString& key, const Value& value) {
    Record record;
    record.set(key, value);
    return record;
}

// Four lists inside each other with 49 items waiting in each, then a list with n items waiting
// before `last`: the registers run out at a place that `last` moves by one.
Value waitingLists(int n, const Value& last) {
    // Lua 5.1 stores list items in batches of 50, so 49 is the most that wait while the next is
    // read. Each outer list takes 50 registers with its own, the inner one n + 1, and a record as
    // `last` one more. For n = 47 that is 200 + 48 + 1 = 249; Lua refuses at 250.
    Value::List items = numbers(n);
    items.push_back(last);
    Value value = items;
    for (int level = 1; level < 5; ++level) {
        Value::List outer = numbers(49);
        outer.push_back(value);
        value = outer;
    }
    return value;
}

// The writer gives this one text for two limits that Lua reports differently, syntax levels and
// registers.
const QString tooDeep = u"il gioco non potrebbe caricarli: troppi livelli annidati"_qs;
const QString tooManyValues = u"il gioco non potrebbe caricarli: troppi valori diversi"_qs;

TEST(LuaOracle, TheWriterWritesUpToEachLimitOfTheGamesLuaAndNoFurther) {
    // One way of growing a feed with n: `last` must pass both the writer and lua5.1, and `last` +
    // 1 must fail in both, each with its own message.
    struct Case {
        const char* what;
        std::function<Value(int)> feed;
        int last; // the largest n that loads
        QString refusal;
        const char* luaMessage;
    };
    // Each expression inside another takes a syntax level, and the first cases all end at 189: 188
    // lists and a number, 187 lists, a minus and its number, 189 empty lists, or 188 records and a
    // text. In the waitingLists cases under "chain", the outer record and that key take two more
    // registers, so 47 falls to 45, and a value or key past the direct constants takes one more
    // each: 44, then 43.
    const Case cases[] = {
        {"lists in lists around a number", [](int n) { return nestedLists(n, Value(1)); }, 188,
         tooDeep, "chunk has too many syntax levels"},
        {"lists in lists around a negative number", [](int n) { return nestedLists(n, Value(-1)); },
         187, tooDeep, "chunk has too many syntax levels"},
        {"empty lists in lists", [](int n) { return nestedLists(n, std::nullopt); }, 189, tooDeep,
         "chunk has too many syntax levels"},
        {"records in records", [](int n) { return nestedRecords(n, u"end"_qs, u"x"_qs); }, 188,
         tooDeep, "chunk has too many syntax levels"},
        // Five lists inside each other, each with n items waiting before the next list.
        {"items waiting in registers",
         [](int n) {
             // Each list takes one register for itself and n for its items: 5 × 49 = 245 registers
             // for n = 48, but 250 for n = 49, which Lua refuses.
             Value value = numbers(n);
             for (int level = 1; level < 5; ++level) {
                 Value::List items = numbers(n);
                 items.push_back(value);
                 value = items;
             }
             return value;
         },
         48, tooDeep, "function or expression too complex"},
        // Each key past constant 255 holds a register while its value is read.
        {"records under keys past the direct constants",
         [](int n) { return afterManyConstants(nestedRecords(n, u"zz"_qs, Value(1))); }, 123,
         tooDeep, "function or expression too complex"},
        // A record member past the direct constants goes through a register; one among them
        // does not.
        {"a number after many constants",
         [](int n) { return afterManyConstants(waitingLists(n, record(u"a"_qs, 1))); }, 44, tooDeep,
         "function or expression too complex"},
        {"a number while the constants are few",
         [](int n) { return waitingLists(n, record(u"a"_qs, 1)); }, 47, tooDeep,
         "function or expression too complex"},
        {"a text past the direct constants",
         [](int n) { return afterManyConstants(waitingLists(n, record(u"a"_qs, u"s299"_qs))); }, 44,
         tooDeep, "function or expression too complex"},
        {"a text among the direct constants",
         [](int n) { return afterManyConstants(waitingLists(n, record(u"a"_qs, u"s0"_qs))); }, 45,
         tooDeep, "function or expression too complex"},
        {"true after many constants",
         [](int n) { return afterManyConstants(waitingLists(n, record(u"a"_qs, true))); }, 44,
         tooDeep, "function or expression too complex"},
        {"a key and a number past the direct constants",
         [](int n) { return afterManyConstants(waitingLists(n, record(u"zz"_qs, 1))); }, 43,
         tooDeep, "function or expression too complex"},
        {"distinct texts",
         [](int n) {
             Value::List items;
             for (int i = 0; i < n; ++i)
                 items.push_back(u"t"_qs + QString::number(i));
             return Value(items);
         },
         lua51::maxConstants - 1, tooManyValues, "constant table overflow"},
        {"distinct negative numbers",
         [](int n) {
             // Lua folds the minus into the number, so each item is one constant and the limit is
             // the same as for texts.
             Value::List items;
             for (int i = 0; i < n; ++i)
                 items.push_back(-0.5 - i);
             return Value(items);
         },
         lua51::maxConstants - 1, tooManyValues, "constant table overflow"},
        // Keys are constants too, and so is true while the constants are few.
        {"distinct keys holding true",
         [](int n) {
             // The global's name and true take one constant each beside the n keys, hence the 2
             // taken off the limit.
             Record record;
             for (int i = 0; i < n; ++i)
                 record.set(u"k"_qs + QString::number(i), true);
             return Value(record);
         },
         lua51::maxConstants - 2, tooManyValues, "constant table overflow"},
    };

    test::TempDir dir;
    QStringList files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value last = c.feed(c.last);
        const Value over = c.feed(c.last + 1);
        EXPECT_EQ(refusal(last), std::nullopt);
        EXPECT_EQ(refusal(over), c.refusal);
        // Two files for each case, the loading one first. The loop after the Lua run relies on
        // this: case i has its results at 2 * i and 2 * i + 1.
        for (const Value* feed : {&last, &over}) {
            const QString name = QStringLiteral("f%1.lua").arg(files.size());
            dir.write(name, feedText(*feed));
            files << dir(name);
        }
    }

    // C calls already in use count against the same limit as syntax levels, so the depths in the
    // table hold only for a load that starts at luaLoaderLevels.
    const auto refusals = refusalsOfLua(files, luaLoaderLevels);
    ASSERT_EQ(refusals.size(), std::size_t(files.size()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(refusals[2 * i], std::nullopt);
        const std::optional<QString>& pastLimit = refusals[2 * i + 1];
        // Stops here if the file loaded, as there would be no message to look into.
        ASSERT_TRUE(pastLimit);
        EXPECT_TRUE(pastLimit->contains(QString::fromLatin1(cases[i].luaMessage)))
            << pastLimit->toStdString();
    }
}

// A value met again is one constant, also past the first 256: a feed that repeats a few values
// more times than there may be distinct constants loads, and the writer accepts it.
TEST(LuaOracle, RepeatedValuesAreOneConstantEach) {
    Value::List items;
    // One item more than there may be constants, yet only two distinct values. Both lie past index
    // 255, since the 300 texts come before 0.5, and s299 is the last of them.
    for (int i = 0; i <= lua51::maxConstants; ++i)
        items.push_back(i % 2 ? Value(u"s299"_qs) : Value(0.5));
    const Value feed = afterManyConstants(items);
    EXPECT_EQ(refusal(feed), std::nullopt);

    test::TempDir dir;
    dir.write(u"r.lua"_qs, feedText(feed));
    EXPECT_EQ(refusalsOfLua({dir(u"r.lua"_qs)}, luaLoaderLevels),
              std::vector<std::optional<QString>>{std::nullopt});
}

// Deep feeds of mixed shapes: lists with items waiting, records under keys with low and high
// constant indexes, leaves of every kind. The writer must accept exactly what lua5.1 loads.
TEST(LuaOracle, TheWriterAcceptsExactlyTheDeepFeedsThatLoad) {
    // The seed is fixed and pick uses no library distribution, so each run draws the same samples
    // and the minimum counts at the end stay meaningful.
    std::mt19937 random(17);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const Value leaves[] = {Value(1),    Value(-2.5),   Value(u"x"_qs),
                            Value(true), Value::List{}, Value(Record())};

    test::TempDir dir;
    QStringList files;
    std::vector<bool> accepted;
    for (int sample = 0; sample < 300; ++sample) {
        int fresh = 0;
        Value value = leaves[pick(int(std::size(leaves)))];
        // 120 to 199 levels, on both sides of the depth at which Lua gives up.
        for (int level = 0, depth = 120 + pick(80); level < depth; ++level) {
            if (pick(2)) {
                Value::List items;
                // About one list in 40 gets waiting items, up to 49. Each level already takes a
                // register of its own, so several dozen more can exhaust the registers before the
                // syntax levels run out.
                for (int i = 0, waiting = pick(40) == 0 ? pick(50) : 0; i < waiting; ++i) {
                    if (pick(2))
                        items.push_back(i);
                    else
                        items.push_back(bool(i % 2));
                }
                items.push_back(value);
                // These items come after the nested value is closed, so they take no registers
                // while it is being read.
                for (int i = 0, after = pick(3); i < after; ++i)
                    items.push_back(u"after"_qs);
                value = items;
            } else {
                Record record;
                // A record stores each member at once, so this one holds no register while the
                // nested value is read.
                if (pick(3) == 0)
                    record.set(u"flag"_qs, bool(pick(2)));
                // "a" is one constant shared by all levels, while each k0, k1 and so on is a new
                // one. Under afterManyConstants the new keys lie past the direct constants and
                // hold a register each, but "a" does not.
                record.set(pick(10) ? u"a"_qs : u"k"_qs + QString::number(fresh++), value);
                value = record;
            }
        }
        if (pick(4) == 0)
            value = afterManyConstants(value);
        // Kept in the order of the files, as the comparison below goes by position.
        accepted.push_back(!refusal(value));
        const QString name = QStringLiteral("d%1.lua").arg(sample);
        dir.write(name, feedText(value));
        files << dir(name);
    }

    const auto refusals = refusalsOfLua(files, luaLoaderLevels);
    ASSERT_EQ(refusals.size(), accepted.size());
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        // Fails in both directions: when the writer refuses a feed that loads, and when it accepts
        // one that does not.
        EXPECT_EQ(accepted[i], !refusals[i]) << files[qsizetype(i)].toStdString() << ": "
                                             << refusals[i].value_or(u"loaded"_qs).toStdString();
    }
    // Both sides of the limits were reached, and both limits on depth.
    const auto refusedWith = [&refusals](const char* message) {
        return std::count_if(refusals.begin(), refusals.end(), [message](const auto& refusal) {
            return refusal && refusal->contains(QString::fromLatin1(message));
        });
    };
    // If all samples fell on one side of the limits, the comparison above would pass without
    // testing them. These minimum counts fail when a change to the generator causes that.
    EXPECT_GT(std::count(accepted.begin(), accepted.end(), true), 50);
    EXPECT_GT(refusedWith("chunk has too many syntax levels"), 10);
    EXPECT_GT(refusedWith("function or expression too complex"), 10);
}

} // namespace
} // namespace mondrivak
