#include "foundation/json.h"

#include "foundation/error.h"
#include "foundation/text.h"
#include "foundation/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace mondrivak {

namespace {

[[noreturn]] void malformed() {
    throw Error(QStringLiteral("JSON non valido"));
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A JSON number that std::from_chars finds out of range: ±infinity when it is too large, as a
// browser reads it, ±0 when it is too small. The decimal exponent of the first significant digit
// tells the two apart.
double outOfRange(std::string_view number) {
    const bool negative = number.front() == '-';
    std::size_t i = negative ? 1 : 0;
    long long magnitude = -1;
    if (number[i] != '0') {
        while (i < number.size() && number[i] >= '0' && number[i] <= '9') {
            ++magnitude;
            ++i;
        }
    } else {
        i += 2; // "0."
        while (i < number.size() && number[i] == '0') {
            --magnitude;
            ++i;
        }
    }
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        long long exponent = 0;
        const bool down = number[e + 1] == '-';
        for (std::size_t k = e + 1; k < number.size(); ++k) {
            if (number[k] >= '0' && number[k] <= '9')
                exponent = std::min(exponent * 10 + (number[k] - '0'), 1000000LL);
        }
        magnitude += down ? -exponent : exponent;
    }
    const double size = magnitude < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -size : size;
}

// Reads the decoded text in one pass, straight into Values. Containers wait on an explicit
// stack, so that deep input costs heap, not call stack.
class Reader {
public:
    explicit Reader(QStringView text)
        : m_at(text.utf16())
        , m_end(m_at + text.size()) {}

    Value read() {
        for (;;) {
            skipSpace();
            if (m_at == m_end)
                malformed();
            Value value;
            const char16_t c = *m_at;
            if (c == u'{' || c == u'[') {
                ++m_at;
                const bool isObject = c == u'{';
                open(isObject);
                skipSpace();
                if (m_at == m_end || *m_at != (isObject ? u'}' : u']')) {
                    if (isObject)
                        readKey();
                    continue;
                }
                ++m_at;
                value = closeTop();
            } else {
                value = scalar();
            }
            // The value ends every container that closes right after it.
            for (;;) {
                if (m_stack.empty()) {
                    skipSpace();
                    if (m_at != m_end)
                        malformed();
                    return value;
                }
                add(std::move(value));
                skipSpace();
                if (m_at == m_end)
                    malformed();
                const bool isObject = m_stack.back().isObject;
                const char16_t next = *m_at++;
                if (next == u',') {
                    if (isObject)
                        readKey();
                    break;
                }
                if (next != (isObject ? u'}' : u']'))
                    malformed();
                value = closeTop();
            }
        }
    }

private:
    struct Frame {
        bool isObject;
        Record record;
        Value::List list;
        QString key;
    };

    void skipSpace() {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    void open(bool isObject) {
        if (m_stack.size() >= std::size_t(maxNestingDepth))
            throw Error(QStringLiteral("JSON troppo annidato"));
        m_stack.push_back(Frame{isObject, {}, {}, {}});
    }

    Value closeTop() {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        return frame.isObject ? Value(std::move(frame.record)) : Value(std::move(frame.list));
    }

    void add(Value value) {
        Frame& top = m_stack.back();
        if (top.isObject)
            top.record.set(top.key, std::move(value));
        else
            top.list.push_back(std::move(value));
    }

    void readKey() {
        skipSpace();
        if (m_at == m_end || *m_at != u'"')
            malformed();
        m_stack.back().key = string(Role::Key);
        skipSpace();
        if (m_at == m_end || *m_at != u':')
            malformed();
        ++m_at;
    }

    Value scalar() {
        switch (*m_at) {
        case u'"':
            return string(Role::Value);
        case u't':
            literal(u"true");
            return true;
        case u'f':
            literal(u"false");
            return false;
        case u'n':
            literal(u"null");
            return Value();
        default:
            return number();
        }
    }

    void literal(std::u16string_view word) {
        if (std::size_t(m_end - m_at) < word.size() ||
            std::u16string_view(m_at, word.size()) != word)
            malformed();
        m_at += word.size();
    }

    enum class Role { Key, Value };

    // The runs between escapes are copied whole.
    QString string(Role role) {
        ++m_at;
        QString out;
        const char16_t* run = m_at;
        for (;;) {
            m_at = nextToEscape(m_at, m_end, u'"');
            if (m_at == m_end)
                malformed();
            const char16_t c = *m_at;
            if (c == u'"') {
                // Most texts hold no escape: one allocation of the right size.
                const QStringView last(run, m_at - run);
                ++m_at;
                if (out.isEmpty())
                    return role == Role::Key ? shared(last) : last.toString();
                out += last;
                return out;
            }
            if (c < 0x20)
                malformed();
            out.append(reinterpret_cast<const QChar*>(run), m_at - run);
            ++m_at;
            if (m_at == m_end)
                malformed();
            switch (*m_at++) {
            case u'"':
                out += u'"';
                break;
            case u'\\':
                out += u'\\';
                break;
            case u'/':
                out += u'/';
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u':
                escapedUnit(out);
                break;
            default:
                malformed();
            }
            run = m_at;
        }
    }

    // The keys of the records in a list repeat in every one of them: a key met a moment ago is
    // shared, not made again.
    QString shared(QStringView key) {
        const std::size_t slot =
            (std::size_t(key.size()) * 31 + (key.isEmpty() ? 0 : key.back().unicode())) %
            m_keys.size();
        QString& kept = m_keys[slot];
        if (kept != key)
            kept = key.toString();
        return kept;
    }

    char16_t hexUnit() {
        if (m_end - m_at < 4)
            malformed();
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char16_t c = *m_at++;
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                malformed();
            unit = char16_t(unit << 4 | digit);
        }
        return unit;
    }

    // A surrogate only as a pair: the text must stay encodable as UTF-8.
    void escapedUnit(QString& out) {
        const char16_t unit = hexUnit();
        if (QChar::isLowSurrogate(unit))
            malformed();
        out += QChar(unit);
        if (!QChar::isHighSurrogate(unit))
            return;
        if (m_end - m_at < 2 || m_at[0] != u'\\' || m_at[1] != u'u')
            malformed();
        m_at += 2;
        const char16_t low = hexUnit();
        if (!QChar::isLowSurrogate(low))
            malformed();
        out += QChar(low);
    }

    Value number() {
        const char16_t* const start = m_at;
        auto digits = [this] {
            const char16_t* const from = m_at;
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
            if (m_at == from)
                malformed();
        };
        if (*m_at == u'-')
            ++m_at;
        if (m_at != m_end && *m_at == u'0')
            ++m_at;
        else
            digits();
        bool integral = true;
        if (m_at != m_end && *m_at == u'.') {
            integral = false;
            ++m_at;
            digits();
        }
        if (m_at != m_end && (*m_at == u'e' || *m_at == u'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == u'+' || *m_at == u'-'))
                ++m_at;
            digits();
        }
        std::string token(std::size_t(m_at - start), '\0');
        std::transform(start, m_at, token.begin(), [](char16_t c) { return char(c); });
        double n = 0;
        if (std::from_chars(token.data(), token.data() + token.size(), n).ec ==
            std::errc::result_out_of_range)
            return outOfRange(token);
        // A whole number is read as an integer, and "-0" as an integer is zero.
        if (integral && n == 0)
            return 0.0;
        return n;
    }

    const char16_t* m_at;
    const char16_t* const m_end;
    std::vector<Frame> m_stack;
    std::array<QString, 64> m_keys;
};

// Copies the runs between escapes whole, as the Lua writer does.
void appendQuoted(QString& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += u'"';
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const bool plain = c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c);
        if (plain)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        out.append(text.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case u'"':
            out += u"\\\"";
            continue;
        case u'\\':
            out += u"\\\\";
            continue;
        case u'\b':
            out += u"\\b";
            continue;
        case u'\f':
            out += u"\\f";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        default:
            break;
        }
        // Control characters, and surrogates that are not part of a pair.
        out += u"\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(hex[(c >> shift) & 0xF]);
    }
    out.append(text.constData() + run, n - run);
    out += u'"';
}

void write(QString& out, const Value& value, int depth) {
    if (depth > maxNestingDepth)
        throw Error(QStringLiteral("JSON troppo annidato"));
    switch (value.kind()) {
    case Value::Kind::Absent:
        out += u"null";
        return;
    case Value::Kind::Boolean:
        out += value.toBool() ? u"true" : u"false";
        return;
    case Value::Kind::Number:
        out +=
            std::isfinite(value.toNumber()) ? numberText(value.toNumber()) : QStringLiteral("null");
        return;
    case Value::Kind::Text:
        appendQuoted(out, value.toText());
        return;
    case Value::Kind::List: {
        out += u'[';
        bool first = true;
        for (const Value& item : value.toList()) {
            if (!first)
                out += u',';
            first = false;
            write(out, item, depth + 1);
        }
        out += u']';
        return;
    }
    case Value::Kind::Record: {
        out += u'{';
        bool first = true;
        for (const auto& [key, member] : value.toRecord()) {
            if (member.isAbsent())
                continue;
            if (!first)
                out += u',';
            first = false;
            appendQuoted(out, key);
            out += u':';
            write(out, member, depth + 1);
        }
        out += u'}';
        return;
    }
    }
}

} // namespace

Value parseJson(QByteArrayView bytes) {
    return Reader(decodeUtf8(bytes)).read();
}

QString toJson(const Value& value) {
    QString out;
    write(out, value, 0);
    return out;
}

} // namespace mondrivak
