#include "foundation/json.h"

#include "foundation/error.h"
#include "foundation/sse2.h"
#include "foundation/texts.h"
#include "foundation/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

namespace mondrivak {

namespace {

[[noreturn]] void malformed() {
    throw Error(foundationTexts::jsonInvalid);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first byte from `at` on that ends a string's plain run: a double quote, a backslash or a
// control character below 0x20 (bytes of multibyte characters are plain); `end` when there is
// none. `wide` tells whether a byte before it is not ASCII. Scanned a block at a time: a feed is
// megabytes of texts.
const char* nextSpecial(const char* at, const char* end, bool& wide) {
    wide = false;
#ifdef MONDRIVAK_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A byte at most 0x1F saturates to zero when 0x1F is taken away.
        const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(bytes, lastControl), zero);
        const __m128i hit = _mm_or_si128(
            control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        const unsigned high = unsigned(_mm_movemask_epi8(bytes));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hit))) {
            const int first = std::countr_zero(mask);
            wide = wide || (high & ((1u << first) - 1)) != 0;
            return at + first;
        }
        wide = wide || high != 0;
        at += 16;
    }
#endif
    for (; at != end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == '"' || c == '\\')
            return at;
        wide = wide || c >= 0x80;
    }
    return end;
}

// An ASCII run is its own text, made at its size; any other is decoded.
QString decoded(QByteArrayView bytes, bool wide) {
    return wide ? decodeUtf8(bytes, ByteOrderMark::Keep) : QString::fromLatin1(bytes);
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

// The keys of the records in a list repeat in every one of them, and so do short texts such as
// a role or a state: one met a moment ago is shared, not decoded and made again.
class RecentTexts {
public:
    static constexpr qsizetype shortText = 16;

    QString text(QByteArrayView bytes, bool wide) {
        const std::size_t slot =
            (std::size_t(bytes.size()) * 31 + (bytes.isEmpty() ? 0 : std::uint8_t(bytes.back()))) %
            m_kept.size();
        Kept& kept = m_kept[slot];
        const std::string_view raw(bytes.data(), std::size_t(bytes.size()));
        // Equal bytes decode to equal texts. A slot not used yet holds a null text, which is not
        // the empty text that "" reads as.
        if (kept.bytes != raw || kept.text.isNull()) {
            kept.bytes = raw;
            kept.text = decoded(bytes, wide);
        }
        return kept.text;
    }

private:
    struct Kept {
        std::string bytes;
        QString text;
    };
    std::array<Kept, 64> m_kept;
};

// Reads the UTF-8 bytes in one pass, straight into Values: outside strings JSON is ASCII, and
// each string's bytes are decoded on their own, which gives what decoding the whole text first
// would, since an invalid sequence never takes in an ASCII byte. Containers wait on an explicit
// stack, so that deep input costs heap, not call stack, and their members wait on one scratch
// stack shared by all open containers, each moved out at its exact size once it closes.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_at(bytes.data())
        , m_end(m_at + bytes.size()) {
        // Only the whole text's byte-order mark goes; anywhere else it is a character.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            m_at += 3;
    }

    Value read() {
        for (;;) {
            skipSpace();
            if (m_at == m_end)
                malformed();
            Value value;
            const char c = *m_at;
            if (c == '{' || c == '[') {
                ++m_at;
                const bool isObject = c == '{';
                open(isObject);
                skipSpace();
                if (m_at == m_end || *m_at != (isObject ? '}' : ']')) {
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
                const char next = *m_at++;
                if (next == ',') {
                    if (isObject)
                        readKey();
                    break;
                }
                if (next != (isObject ? '}' : ']'))
                    malformed();
                value = closeTop();
            }
        }
    }

private:
    struct Frame {
        bool isObject;
        std::size_t first; // the container's first waiting member or item
    };

    void skipSpace() {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    void open(bool isObject) {
        if (m_stack.size() >= std::size_t(maxNestingDepth))
            throw Error(foundationTexts::jsonTooDeep);
        m_stack.push_back(Frame{isObject, isObject ? m_members.size() : m_items.size()});
    }

    Value closeTop() {
        const Frame frame = m_stack.back();
        m_stack.pop_back();
        if (frame.isObject)
            return Record(takeFrom(m_members, frame.first));
        return takeFrom(m_items, frame.first);
    }

    template <typename T>
    static std::vector<T> takeFrom(std::vector<T>& waiting, std::size_t first) {
        const auto from = waiting.begin() + std::ptrdiff_t(first);
        std::vector<T> taken(std::make_move_iterator(from), std::make_move_iterator(waiting.end()));
        waiting.erase(from, waiting.end());
        return taken;
    }

    void add(Value value) {
        if (m_stack.back().isObject)
            m_members.back().second = std::move(value);
        else
            m_items.push_back(std::move(value));
    }

    // The key waits with the member until its value comes.
    void readKey() {
        skipSpace();
        if (m_at == m_end || *m_at != '"')
            malformed();
        m_members.emplace_back(string(Role::Key), Value());
        skipSpace();
        if (m_at == m_end || *m_at != ':')
            malformed();
        ++m_at;
    }

    Value scalar() {
        switch (*m_at) {
        case '"':
            return string(Role::Value);
        case 't':
            literal("true");
            return true;
        case 'f':
            literal("false");
            return false;
        case 'n':
            literal("null");
            return Value();
        default:
            return number();
        }
    }

    void literal(std::string_view word) {
        if (std::size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            malformed();
        m_at += word.size();
    }

    enum class Role { Key, Value };

    // The runs between escapes are decoded whole.
    QString string(Role role) {
        ++m_at;
        QString out;
        const char* run = m_at;
        bool wide = false;
        for (;;) {
            m_at = nextSpecial(m_at, m_end, wide);
            if (m_at == m_end)
                malformed();
            const char c = *m_at;
            const QByteArrayView plain(run, m_at - run);
            if (c == '"') {
                ++m_at;
                // Most texts hold no escape: made once, at their size.
                if (out.isEmpty()) {
                    if (role == Role::Key)
                        return m_keys.text(plain, wide);
                    return plain.size() <= RecentTexts::shortText ? m_shortTexts.text(plain, wide)
                                                                  : decoded(plain, wide);
                }
                out += decoded(plain, wide);
                return out;
            }
            if (c != '\\')
                malformed();
            out += decoded(plain, wide);
            ++m_at;
            if (m_at == m_end)
                malformed();
            switch (*m_at++) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u':
                escapedUnit(out);
                break;
            default:
                malformed();
            }
            run = m_at;
        }
    }

    char16_t hexUnit() {
        if (m_end - m_at < 4)
            malformed();
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *m_at++;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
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
        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
            malformed();
        m_at += 2;
        const char16_t low = hexUnit();
        if (!QChar::isLowSurrogate(low))
            malformed();
        out += QChar(low);
    }

    Value number() {
        const char* const start = m_at;
        auto digits = [this] {
            const char* const from = m_at;
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
            if (m_at == from)
                malformed();
        };
        if (*m_at == '-')
            ++m_at;
        if (m_at != m_end && *m_at == '0')
            ++m_at;
        else
            digits();
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            integral = false;
            ++m_at;
            digits();
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            digits();
        }
        double n = 0;
        if (std::from_chars(start, m_at, n).ec == std::errc::result_out_of_range)
            return outOfRange(std::string_view(start, std::size_t(m_at - start)));
        // A whole number is read as an integer, and "-0" as an integer is zero.
        if (integral && n == 0)
            return 0.0;
        return n;
    }

    const char* m_at;
    const char* const m_end;
    std::vector<Frame> m_stack;
    std::vector<Record::Entry> m_members;
    Value::List m_items;
    RecentTexts m_keys;
    RecentTexts m_shortTexts;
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
        throw Error(foundationTexts::jsonTooDeep);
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
    return Reader(bytes).read();
}

QString toJson(const Value& value) {
    QString out;
    write(out, value, 0);
    return out;
}

} // namespace mondrivak
