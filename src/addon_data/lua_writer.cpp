#include "addon_data/lua_writer.h"

#include "addon_data/texts.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

const std::array<QStringView, 22> luaKeywords = {
    u"and",      u"break",  u"do",   u"else", u"elseif", u"end",  u"false", u"for",
    u"function", u"goto",   u"if",   u"in",   u"local",  u"nil",  u"not",   u"or",
    u"repeat",   u"return", u"then", u"true", u"until",  u"while"};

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
    return std::any_of(luaKeywords.begin(), luaKeywords.end(), [key](QStringView keyword) {
        return keyword.size() == key.size() && keyword == key;
    });
}

// The text being made. A feed's text is megabytes made of hundreds of thousands of small pieces:
// appended into a buffer that doubles when full, each piece costs little more than its copy.
class LuaText {
public:
    void append(QStringView piece) {
        reserve(piece.size());
        std::memcpy(m_text.data() + m_size, piece.data(),
                    std::size_t(piece.size()) * sizeof(QChar));
        m_size += piece.size();
    }
    void append(char16_t unit) {
        reserve(1);
        m_text.data()[m_size++] = QChar(unit);
    }
    void appendSpaces(qsizetype count) {
        reserve(count);
        std::fill_n(m_text.data() + m_size, count, QChar(u' '));
        m_size += count;
    }
    qsizetype size() const { return m_size; }
    QString take() {
        m_text.truncate(m_size);
        m_size = 0;
        return std::move(m_text);
    }

private:
    void reserve(qsizetype more) {
        if (m_size + more > m_text.size())
            m_text.resize(std::max(m_text.size() * 2, m_size + more + 256));
    }

    QString m_text;
    qsizetype m_size = 0;
};

// Copies the runs between escapes whole.
void appendQuoted(LuaText& out, QStringView text) {
    out.append(u'"');
    const char16_t* run = text.utf16();
    const char16_t* const end = run + text.size();
    for (;;) {
        const char16_t* const at = nextToEscape(run, end, 0x7F);
        out.append(QStringView(run, at - run));
        if (at == end)
            break;
        run = at + 1;
        const char16_t u = *at;
        if (u == u'\\') {
            out.append(u"\\\\");
        } else if (u == u'"') {
            out.append(u"\\\"");
        } else if (u == u'\n') {
            out.append(u"\\n");
        } else if (u == u'\r') {
            out.append(u"\\r");
        } else {
            out.append(u'\\');
            out.append(char16_t(u'0' + u / 100));
            out.append(char16_t(u'0' + u / 10 % 10));
            out.append(char16_t(u'0' + u % 10));
        }
    }
    out.append(u'"');
}

void appendKey(LuaText& out, QStringView key) {
    if (isLuaName(key) && !isKeyword(key)) {
        out.append(key);
        return;
    }
    out.append(u'[');
    appendQuoted(out, key);
    out.append(u']');
}

QString nonFiniteText(double n) {
    if (std::isnan(n))
        return QStringLiteral("NaN");
    return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

void checkLength(const LuaText& out) {
    if (out.size() > maxLuaTextLength)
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
    if (depth > maxNestingDepth)
        throw Error(texts::nestedTooDeep());
    switch (value.kind()) {
    case Value::Kind::Absent:
        out.append(u"nil");
        return;
    case Value::Kind::Boolean:
        out.append(value.toBool() ? u"true" : u"false");
        return;
    case Value::Kind::Number: {
        const double n = value.toNumber();
        if (!std::isfinite(n))
            throw Error(texts::numberNotInLua(nonFiniteText(n)));
        out.append(numberText(n));
        return;
    }
    case Value::Kind::Text:
        appendQuoted(out, value.toText());
        return;
    case Value::Kind::List: {
        const auto& items = value.toList();
        if (items.empty()) {
            out.append(u"{}");
            return;
        }
        const Indent inner = indent.inner();
        out.append(u"{\n");
        for (const Value& item : items) {
            appendIndent(out, inner);
            write(out, item, inner, depth + 1);
            out.append(u",\n");
            checkLength(out);
        }
        appendIndent(out, indent);
        out.append(u'}');
        return;
    }
    case Value::Kind::Record: {
        const Record& record = value.toRecord();
        const bool anyPresent = std::any_of(record.begin(), record.end(), [](const auto& entry) {
            return !entry.second.isAbsent();
        });
        if (!anyPresent) {
            out.append(u"{}");
            return;
        }
        const Indent inner = indent.inner();
        out.append(u"{\n");
        for (const auto& [key, member] : record) {
            if (member.isAbsent())
                continue;
            appendIndent(out, inner);
            appendKey(out, key);
            out.append(u" = ");
            write(out, member, inner, depth + 1);
            out.append(u",\n");
            checkLength(out);
        }
        appendIndent(out, indent);
        out.append(u'}');
        return;
    }
    }
}

} // namespace

QString serializeLua(const Value& value, const QString& indent) {
    LuaText out;
    write(out, value, Indent{indent, 0}, 0);
    checkLength(out);
    return out.take();
}

QString quoteLuaString(const QString& text) {
    LuaText out;
    appendQuoted(out, text);
    return out.take();
}

QString formatLuaKey(const QString& key) {
    if (isLuaName(key) && !isKeyword(key))
        return key;
    LuaText out;
    appendKey(out, key);
    return out.take();
}

} // namespace mondrivak
