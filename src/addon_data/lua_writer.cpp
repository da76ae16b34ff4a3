#include "addon_data/lua_writer.h"

#include "addon_data/texts.h"
#include "foundation/error.h"
#include "foundation/json.h"

#include <array>
#include <cmath>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

const std::array<QStringView, 22> luaKeywords = {
    u"and",      u"break",  u"do",   u"else", u"elseif", u"end",  u"false", u"for",
    u"function", u"goto",   u"if",   u"in",   u"local",  u"nil",  u"not",   u"or",
    u"repeat",   u"return", u"then", u"true", u"until",  u"while"};

bool isLuaName(const QString& key) {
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

bool needsEscape(char16_t u) {
    return u < 0x20 || u == 0x7F || u == u'\\' || u == u'"';
}

// Copies the runs between escapes whole: a feed is megabytes of text, and appending it a
// character at a time costs more than the rest of the writing.
void appendQuoted(QString& out, const QString& text) {
    out += u'"';
    const QChar* run = text.constData();
    const QChar* const end = run + text.size();
    for (const QChar* at = run; at != end; ++at) {
        const char16_t u = at->unicode();
        if (!needsEscape(u))
            continue;
        out.append(run, at - run);
        run = at + 1;
        if (u == u'\\') {
            out += u"\\\\";
        } else if (u == u'"') {
            out += u"\\\"";
        } else if (u == u'\n') {
            out += u"\\n";
        } else if (u == u'\r') {
            out += u"\\r";
        } else {
            out += u'\\';
            out += QChar(u'0' + u / 100);
            out += QChar(u'0' + u / 10 % 10);
            out += QChar(u'0' + u % 10);
        }
    }
    out.append(run, end - run);
    out += u'"';
}

QString nonFiniteText(double n) {
    if (std::isnan(n))
        return QStringLiteral("NaN");
    return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

void checkLength(const QString& out) {
    if (out.size() > maxLuaTextLength)
        throw Error(texts::luaTextTooLong());
}

void write(QString& out, const Value& value, const QString& indent, int depth) {
    if (depth > maxNestingDepth)
        throw Error(texts::nestedTooDeep());
    switch (value.kind()) {
    case Value::Kind::Absent:
        out += u"nil";
        return;
    case Value::Kind::Boolean:
        out += value.toBool() ? u"true" : u"false";
        return;
    case Value::Kind::Number: {
        const double n = value.toNumber();
        if (!std::isfinite(n))
            throw Error(texts::numberNotInLua(nonFiniteText(n)));
        out += numberText(n);
        return;
    }
    case Value::Kind::Text:
        appendQuoted(out, value.toText());
        return;
    case Value::Kind::List: {
        const auto& items = value.toList();
        if (items.empty()) {
            out += u"{}";
            return;
        }
        const QString inner = indent + QStringLiteral("  ");
        out += u"{\n";
        for (const Value& item : items) {
            out += inner;
            write(out, item, inner, depth + 1);
            out += u",\n";
            checkLength(out);
        }
        out += indent;
        out += u'}';
        return;
    }
    case Value::Kind::Record: {
        const Record& record = value.toRecord();
        const bool anyPresent = std::any_of(record.begin(), record.end(), [](const auto& entry) {
            return !entry.second.isAbsent();
        });
        if (!anyPresent) {
            out += u"{}";
            return;
        }
        const QString inner = indent + QStringLiteral("  ");
        out += u"{\n";
        for (const auto& [key, member] : record) {
            if (member.isAbsent())
                continue;
            out += inner;
            out += formatLuaKey(key);
            out += u" = ";
            write(out, member, inner, depth + 1);
            out += u",\n";
            checkLength(out);
        }
        out += indent;
        out += u'}';
        return;
    }
    }
}

} // namespace

QString serializeLua(const Value& value, const QString& indent) {
    QString out;
    write(out, value, indent, 0);
    checkLength(out);
    return out;
}

QString quoteLuaString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

QString formatLuaKey(const QString& key) {
    const bool keyword =
        std::find(luaKeywords.begin(), luaKeywords.end(), QStringView(key)) != luaKeywords.end();
    if (isLuaName(key) && !keyword)
        return key;
    return u'[' + quoteLuaString(key) + u']';
}

} // namespace mondrivak
