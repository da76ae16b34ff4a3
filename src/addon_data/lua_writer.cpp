/*
 * Turns a value tree into Lua source text, appended as UTF-8 to the caller's array. The recursive
 * write walks the tree and sends each piece through one LuaText, which tracks the length in use
 * apart from the array's own size. Text values go through appendQuoted and record keys through
 * appendKey, which the two small public functions also call directly. A failure is thrown as Error
 * from inside the walk; done is then not reached, and the LuaText destructor cuts the array back
 * to its starting length.
 */
#include "addon_data/lua_writer.h"

#include "addon_data/texts.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "foundation/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

// Compared as plain arrays: a feed's text asks about every key it writes.
const std::array<std::u16string_view, 22> luaKeywords = {
    u"and",      u"break",  u"do",   u"else", u"elseif", u"end",  u"false", u"for",
    u"function", u"goto",   u"if",   u"in",   u"local",  u"nil",  u"not",   u"or",
    u"repeat",   u"return", u"then", u"true", u"until",  u"while"};

// Accepts ASCII letters, digits and underscores, with no digit in front: "raid_1" passes, "1raid"
// and the empty key do not. Keywords pass too, so a caller must also ask isKeyword.
bool isLuaName(QStringView key) {
    if (key.isEmpty())
        return false;
    const auto isLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    if (!isLetter(key.front()))
        return false;
    return std::all_of(key.begin(), key.end(),
                       [&](QChar c) { return isLetter(c) || (c >= u'0' && c <= u'9'); });
}

bool isKeyword(QStringView key) {
    const std::u16string_view text(key.utf16(), std::size_t(key.size()));
    return std::find(luaKeywords.begin(), luaKeywords.end(), text) != luaKeywords.end();
}

// Besides what every quoted text escapes: DEL, written as a decimal escape like the controls.
constexpr char16_t luaEscaped = 0x7F;

// The text being made, in the caller's array. A feed's text is megabytes made of hundreds of
// thousands of small pieces: written into an array that doubles when full, each piece costs
// little more than its copy. Until the text is done, a failure leaves the array as it was.
class LuaText {
public:
    explicit LuaText(QByteArray& text)
        : m_text(text)
        , m_start(text.size())
        , m_size(text.size()) {}
    LuaText(const LuaText&) = delete;
    LuaText& operator=(const LuaText&) = delete;
    // Growth leaves the array longer than the text, so even a finished text has to be cut, to
    // m_size; an unfinished one is cut to m_start, which drops all that was appended.
    ~LuaText() { m_text.truncate(m_done ? m_size : m_start); }

    void append(QStringView piece) {
        // One UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair is two units for
        // four bytes, so three per unit covers it. The room must be made before data() is taken,
        // because resizing can move the array.
        reserve(3 * piece.size());
        m_size = encodeUtf8(piece, m_text.data() + m_size) - m_text.constData();
    }
    void append(std::string_view ascii) {
        reserve(qsizetype(ascii.size()));
        std::memcpy(m_text.data() + m_size, ascii.data(), ascii.size());
        m_size += qsizetype(ascii.size());
    }
    void append(char ascii) {
        reserve(1);
        m_text.data()[m_size++] = ascii;
    }
    // Copies up to the first unit that is not plain ASCII or needs an escape and returns how many
    // it took, possibly zero. Each copied unit is one byte, so the whole distance to the end is
    // room enough.
    qsizetype appendPlainAscii(const char16_t* from, const char16_t* end) {
        reserve(end - from);
        const qsizetype copied = copyPlainAscii(from, end, luaEscaped, m_text.data() + m_size);
        m_size += copied;
        return copied;
    }
    void appendNumber(double n) {
        reserve(maxNumberTextLength);
        m_size = writeNumberText(n, m_text.data() + m_size) - m_text.constData();
    }
    void appendSpaces(qsizetype count) {
        reserve(count);
        std::memset(m_text.data() + m_size, ' ', std::size_t(count));
        m_size += count;
    }
    qsizetype size() const { return m_size; }
    void done() { m_done = true; }

private:
    void reserve(qsizetype more) {
        // The array's size serves as capacity here: bytes past m_size have no meaning until
        // written. An empty array asked for 1 byte grows to 257; a full one of 1000 bytes grows to
        // 2000.
        if (m_size + more > m_text.size())
            m_text.resize(std::max(m_text.size() * 2, m_size + more + 256));
    }

    QByteArray& m_text;
    const qsizetype m_start;
    qsizetype m_size;
    bool m_done = false;
};

// Plain ASCII is copied as it is scanned; a run holding anything else is encoded whole up to
// the next character to escape.
void appendQuoted(LuaText& out, QStringView text) {
    out.append('"');
    const char16_t* run = text.utf16();
    const char16_t* const end = run + text.size();
    while (run != end) {
        run += out.appendPlainAscii(run, end);
        // Has to come before the read of *run below, which would otherwise go past the text.
        if (run == end)
            break;
        const char16_t u = *run;
        if (u >= 0x80) {
            // Encoding the run in one piece keeps both halves of a surrogate pair together;
            // encoded apart, each would count as a lone surrogate and become U+FFFD.
            const char16_t* const at = nextToEscape(run, end, luaEscaped);
            out.append(QStringView(run, at - run));
            run = at;
            continue;
        }
        ++run;
        if (u == u'\\') {
            out.append("\\\\");
        } else if (u == u'"') {
            out.append("\\\"");
        } else if (u == u'\n') {
            out.append("\\n");
        } else if (u == u'\r') {
            out.append("\\r");
        } else {
            // Always three digits, since Lua reads up to three after the backslash: a tab followed
            // by "1" gives \0091, whereas \91 would be read as "[". DEL gives \127.
            const char digits[] = {'\\', char('0' + u / 100), char('0' + u / 10 % 10),
                                   char('0' + u % 10)};
            out.append(std::string_view(digits, sizeof digits));
        }
    }
    out.append('"');
}

void appendKey(LuaText& out, QStringView key) {
    // A keyword has the shape of a name but cannot stand before "=", so the key end is written as
    // ["end"].
    if (isLuaName(key) && !isKeyword(key)) {
        out.append(key);
        return;
    }
    out.append('[');
    appendQuoted(out, key);
    out.append(']');
}

QString nonFiniteText(double n) {
    // NaN must be tested first: its comparison with 0 is false, so it would come out as
    // "-Infinity".
    if (std::isnan(n))
        return QStringLiteral("NaN");
    return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

void checkLength(const LuaText& out) {
    // The size counts what the array held before the append, because m_size starts from there.
    if (out.size() > maxLuaTextBytes)
        throw Error(texts::luaTextTooLong());
}

// A line's indent is the caller's followed by two spaces for each level below the top.
struct Indent {
    QStringView base;
    qsizetype spaces;

    Indent inner() const { return {base, spaces + 2}; }
};

void appendIndent(LuaText& out, Indent indent) {
    out.append(indent.base);
    out.appendSpaces(indent.spaces);
}

void write(LuaText& out, const Value& value, Indent indent, int depth) {
    // The top value has depth 0 and scalars count as a level of their own, so a number inside
    // maxNestingDepth tables still passes and one table more fails. Checking on entry also bounds
    // the recursion.
    if (depth > maxNestingDepth)
        throw Error(texts::nestedTooDeep());
    switch (value.kind()) {
    case Value::Kind::Absent:
        out.append("nil");
        return;
    case Value::Kind::Boolean:
        out.append(value.toBool() ? "true" : "false");
        return;
    case Value::Kind::Number: {
        const double n = value.toNumber();
        if (!std::isfinite(n))
            throw Error(texts::numberNotInLua(nonFiniteText(n)));
        out.appendNumber(n);
        return;
    }
    case Value::Kind::Text:
        appendQuoted(out, value.toText());
        return;
    case Value::Kind::List: {
        const auto& items = value.toList();
        if (items.empty()) {
            out.append("{}");
            return;
        }
        const Indent inner = indent.inner();
        out.append("{\n");
        for (const Value& item : items) {
            appendIndent(out, inner);
            // Items are written without keys, so position alone gives the index. An absent item
            // becomes nil and keeps its place, leaving the later ones at their own index.
            write(out, item, inner, depth + 1);
            out.append(",\n");
            // Checked after each entry at every level, so an oversized text is abandoned early
            // instead of being built to its end.
            checkLength(out);
        }
        appendIndent(out, indent);
        out.append('}');
        return;
    }
    case Value::Kind::Record: {
        const Record& record = value.toRecord();
        // Absent members are left out below, so a record holding nothing else must take the same
        // short form as an empty one.
        const bool anyPresent = std::any_of(record.begin(), record.end(), [](const auto& entry) {
            return !entry.second.isAbsent();
        });
        if (!anyPresent) {
            out.append("{}");
            return;
        }
        const Indent inner = indent.inner();
        out.append("{\n");
        for (const auto& [key, member] : record) {
            if (member.isAbsent())
                continue;
            appendIndent(out, inner);
            appendKey(out, key);
            out.append(" = ");
            // The member's opening brace follows the key on the same line; passing inner makes its
            // closing brace line up with that key.
            write(out, member, inner, depth + 1);
            out.append(",\n");
            checkLength(out);
        }
        appendIndent(out, indent);
        out.append('}');
        return;
    }
    }
}

} // namespace

void appendLua(QByteArray& text, const Value& value, QStringView indent) {
    LuaText out(text);
    write(out, value, Indent{indent, 0}, 0);
    // Covers what the checks in the loops miss: a top value that is no table, and the last closing
    // brace. It must run before done, or a text that is too long would be kept.
    checkLength(out);
    out.done();
}

QByteArray quoteLuaString(QStringView text) {
    QByteArray quoted;
    LuaText out(quoted);
    appendQuoted(out, text);
    out.done();
    return quoted;
}

QByteArray formatLuaKey(QStringView key) {
    QByteArray formatted;
    LuaText out(formatted);
    appendKey(out, key);
    out.done();
    return formatted;
}

} // namespace mondrivak
