/*
 * Reads the text of a saved variables file into a Record by parsing it as data, so no Lua is ever
 * run. A lexer hands out one token at a time from the source, and a recursive parser with one
 * token of lookahead builds values from them. Names and plain strings stay views into the source
 * until they are copied into a value, so the source text must outlive both. Tables become lists or
 * records by the keys they hold. When the grammar or the depth check fails, the rest of the text
 * is still read for tokens, because a token fault further on is the one to report.
 */
#include "addon_data/lua_reader.h"

#include "addon_data/texts.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

// ASCII digits only: readNumber and readEscape turn what passes here into numbers by its code, so
// digits of other scripts must not pass.
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool isNameChar(char16_t c) {
    return isNameStart(c) || isDigit(c);
}
// The mask keeps the top five bits, which are the same for the whole range 0xD800 to 0xDFFF:
// 0xDE00 & 0xF800 is 0xD800.
bool isSurrogate(char16_t c) {
    return (c & 0xF800) == 0xD800;
}

// Characters that end the quick scan of a string: the quotes, the backslash, the line feed.
// Surrogates are tested apart.
struct StringStops {
    // Indexed by character code, so a caller must first check that the code is below 128.
    bool stop[128] = {};
    constexpr StringStops() { stop[u'"'] = stop[u'\''] = stop[u'\\'] = stop[u'\n'] = true; }
};
constexpr StringStops stringStops;

enum class Tk : std::uint8_t { Name, Number, String, Punct, Eof };

// One token is filled again and again, and the lexer sets just the fields that belong to the new
// kind. The others keep values from earlier tokens, so check `kind` before reading any of them.
struct Token {
    Tk kind = Tk::Eof;
    char16_t punct = 0;
    bool owned = false; // a String whose text is in `decoded` rather than in the source
    double number = 0;
    QStringView source; // Name: the name; String: the text when not `owned`
    QString decoded;

    // For String tokens only. `owned` is not reset for a Name, so after an escaped string this
    // would return the old decoded text; names are read from `source`.
    QStringView text() const { return owned ? QStringView(decoded) : source; }
    bool is(char16_t c) const { return kind == Tk::Punct && punct == c; }
};

// Writes one code point as one to four bytes: U+20AC becomes E2 82 AC. Surrogates are not checked
// here; the callers pair or replace them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A decimal literal that from_chars found out of range: tiny ones round to zero, the rest are
// too large for a double.
bool overflows(std::string_view literal) {
    const std::size_t ePos = literal.find_first_of("eE");
    const std::string_view mantissa = literal.substr(0, ePos);
    long long exponent = 0;
    if (ePos != std::string_view::npos) {
        std::size_t i = ePos + 1;
        const bool negative = i < literal.size() && literal[i] == '-';
        if (i < literal.size() && (literal[i] == '-' || literal[i] == '+'))
            ++i;
        // The cap keeps a very long exponent from overflowing the integer while leaving it far
        // beyond a double's range.
        for (; i < literal.size(); ++i)
            exponent = std::min(exponent * 10 + (literal[i] - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    long long digitsBeforePoint = 0;
    long long firstSignificant = -1;
    long long index = 0;
    bool afterPoint = false;
    for (char c : mantissa) {
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint)
            ++digitsBeforePoint;
        // Position of the first nonzero digit, counted without the point. A mantissa of zeros
        // alone leaves it at -1, and so is never too large.
        if (c != '0' && firstSignificant < 0)
            firstSignificant = index;
        ++index;
    }
    // The sum places the leading digit relative to the point. "0.001e400" gives 1 - 3 + 400 = 398,
    // too large; "1e-400" gives 1 - 0 - 400 = -399, which rounds to zero.
    return firstSignificant >= 0 && digitsBeforePoint - firstSignificant + exponent > 0;
}

// Makes one forward pass over the text. `m_p` stands at the first character not yet consumed, and
// each read method starts there and leaves it just past what it took.
class Lexer {
public:
    explicit Lexer(QStringView text)
        : m_begin(text.utf16())
        , m_p(m_begin)
        , m_end(m_begin + text.size()) {}

    // Tells a token fault from a fault of the grammar, which the parser throws without touching
    // this flag.
    bool failed() const { return m_failed; }

    // Skips blanks and comments, then fills `token` with what follows. At the end of the text it
    // gives Eof, and does so again on every further call.
    void next(Token& token) {
        for (;;) {
            if (m_p == m_end) {
                token.kind = Tk::Eof;
                return;
            }
            const char16_t c = *m_p;
            switch (c) {
            case u' ':
            case u'\t':
            case u'\r':
            case u'\n':
            // A byte-order mark counts as a blank between any two tokens, not just at the start of
            // the text.
            case 0xFEFF:
                ++m_p;
                continue;
            case u'-':
                if (m_p + 1 < m_end && m_p[1] == u'-') {
                    skipComment();
                    continue;
                }
                [[fallthrough]];
            case u'=':
            case u'{':
            case u'}':
            case u'[':
            case u']':
            case u',':
            case u';':
                // Each mark is a token of its own, so "[[" gives two brackets rather than opening
                // a long string, and a minus stays apart from its number until readValue joins
                // them.
                token.kind = Tk::Punct;
                token.punct = c;
                ++m_p;
                return;
            case u'"':
            case u'\'':
                readString(token);
                return;
            case u'.':
                // A point starts a number only with a digit after it, as in ".5"; a lone point is
                // an unexpected character.
                if (m_p + 1 < m_end && isDigit(m_p[1])) {
                    readNumber(token);
                    return;
                }
                break;
            default:
                if (isNameStart(c)) {
                    const char16_t* start = m_p++;
                    while (m_p < m_end && isNameChar(*m_p))
                        ++m_p;
                    // `true`, `false` and `nil` come out as names too; readNamedValue tells them
                    // apart.
                    token.kind = Tk::Name;
                    token.source = QStringView(start, m_p);
                    return;
                }
                if (isDigit(c)) {
                    readNumber(token);
                    return;
                }
                break;
            }
            // A surrogate cannot stand alone in the message's UTF-8: the replacement character
            // takes its place.
            const QChar shown = isSurrogate(c) ? QChar(QChar::ReplacementCharacter) : QChar(c);
            fail(texts::unexpectedCharacter(shown), m_p);
        }
    }

    // Reads the tokens after the last one given, for a token fault that outranks a grammar
    // fault met before it.
    void drain() {
        // A separate token, since the results are thrown away: the loop ends either at Eof or with
        // the exception of the first fault it meets.
        Token token;
        do
            next(token);
        while (token.kind != Tk::Eof);
    }

private:
    // The position is the offset in UTF-16 units from the start of the text. The flag is set
    // before the throw so that the parser does not go on lexing from the faulty place.
    [[noreturn]] void fail(const QString& message, const char16_t* at) {
        m_failed = true;
        throw LuaParseError(texts::atPosition(message, at - m_begin));
    }

    void skipComment() {
        const char16_t* start = m_p;
        const char16_t* open = m_p + 2;
        if (open < m_end && *open == u'[') {
            // The opening bracket must fit in the 64 characters that start at the "--".
            const char16_t* limit = m_end - start > 64 ? start + 64 : m_end;
            const char16_t* r = open + 1;
            while (r < limit && *r == u'=')
                ++r;
            if (r < limit && *r == u'[') {
                // Number of "=" signs, which the closing bracket must match: "--[==[" has level 2
                // and ends at "]==]". The 64-character limit keeps the level at 60 or less, so
                // `closing` has room for it and both brackets.
                const qsizetype level = r - (open + 1);
                char16_t closing[64];
                closing[0] = u']';
                std::fill_n(closing + 1, level, u'=');
                closing[level + 1] = u']';
                const QStringView rest(r + 1, m_end);
                const qsizetype at = rest.indexOf(QStringView(closing, level + 2));
                if (at < 0)
                    fail(texts::unclosedComment(), start);
                m_p = r + 1 + at + level + 2;
                return;
            }
        }
        // Reached also when the bracket opens no long comment, as in "--[=x": the comment then
        // runs to the line's end. The line feed is left for next() to skip.
        m_p = open;
        while (m_p < m_end && *m_p != u'\n')
            ++m_p;
    }

    void readNumber(Token& token) {
        const char16_t* start = m_p;
        // Needs a hex digit after the "x". Without one, as in "0xg", the number is just "0" and
        // "xg" becomes the next token.
        if (*m_p == u'0' && m_p + 2 < m_end && (m_p[1] == u'x' || m_p[1] == u'X') &&
            isHexDigit(m_p[2])) {
            const char16_t* digits = m_p + 2;
            m_p = digits;
            while (m_p < m_end && isHexDigit(*m_p))
                ++m_p;
            // Passes the digits without their "0x", which from_chars does not accept.
            convert(token, start, digits, m_p, std::chars_format::hex);
            return;
        }
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
        if (m_p < m_end && *m_p == u'.') {
            ++m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == u'e' || *m_p == u'E')) {
            const char16_t* r = m_p + 1;
            if (r < m_end && (*r == u'+' || *r == u'-'))
                ++r;
            // An exponent is taken only with at least one digit. In "1e+" the number ends after
            // "1", and the "e" is left as a name.
            if (r < m_end && isDigit(*r)) {
                while (r < m_end && isDigit(*r))
                    ++r;
                m_p = r;
            }
        }
        convert(token, start, start, m_p, std::chars_format::general);
    }

    void convert(Token& token, const char16_t* start, const char16_t* from, const char16_t* to,
                 std::chars_format format) {
        m_ascii.assign(from, to); // every character is ASCII here
        double value = 0;
        // from_chars ignores the locale, so the decimal point is read alike on every system.
        const auto [end, error] =
            std::from_chars(m_ascii.data(), m_ascii.data() + m_ascii.size(), value, format);
        if (error == std::errc::result_out_of_range) {
            // Hex literals here are whole numbers, so one out of range can only be too large. A
            // decimal one may also be too small, which overflows() tells apart.
            if (format == std::chars_format::hex || overflows(m_ascii))
                fail(texts::invalidNumber(), start);
            value = 0;
        } else if (error != std::errc() || end != m_ascii.data() + m_ascii.size()) {
            fail(texts::invalidNumber(), start);
        }
        token.kind = Tk::Number;
        token.number = value;
    }

    void readString(Token& token) {
        const char16_t quote = *m_p;
        const char16_t* first = m_p + 1;
        const char16_t* q = first;
        // Most strings hold neither escapes nor surrogates: their text is the source itself.
        for (; q < m_end; ++q) {
            const char16_t c = *q;
            if (c < 128 ? stringStops.stop[c] : isSurrogate(c)) {
                // The other kind of quote stops the scan too: "it's" leaves the quick path at the
                // apostrophe, and readEscapedString then takes it as an ordinary character.
                if (c != quote)
                    break;
                QStringView text(first, q);
                if (!text.isEmpty() && text.front() == QChar(0xFEFF))
                    text = text.mid(1); // a byte-order mark at the very start is dropped
                token.kind = Tk::String;
                token.owned = false;
                token.source = text;
                m_p = q + 1;
                return;
            }
        }
        // Starts over in UTF-8 bytes with the part already scanned, which holds no surrogate. If
        // the scan ran to the end of the text, readEscapedString fails at once for the missing
        // quote.
        m_bytes.clear();
        for (const char16_t* c = first; c < q; ++c)
            appendUtf8(m_bytes, *c);
        m_p = q;
        readEscapedString(quote);
        token.kind = Tk::String;
        token.owned = true;
        // Decoded only when all bytes are there, because one character may be spread over several
        // escapes: "\195\169" is the two bytes of "é".
        token.decoded = decodeUtf8(QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())));
    }

    // Collects the string's bytes from m_p up to and past the closing quote.
    void readEscapedString(char16_t quote) {
        for (;;) {
            if (m_p == m_end)
                fail(texts::unclosedString(), m_end);
            const char16_t c = *m_p;
            if (c == quote) {
                ++m_p;
                return;
            }
            // Only a bare line feed fails; one after a backslash is consumed by readEscape and
            // never gets here.
            if (c == u'\n')
                fail(texts::lineBreakInString(), m_p);
            if (c == u'\\') {
                readEscape();
                continue;
            }
            // A full pair becomes one code point of four bytes: D83D DE00 is U+1F600, written F0
            // 9F 98 80. A half without its partner falls through to the replacement character.
            if (QChar::isHighSurrogate(c) && m_p + 1 < m_end && QChar::isLowSurrogate(m_p[1])) {
                appendUtf8(m_bytes, QChar::surrogateToUcs4(c, m_p[1]));
                m_p += 2;
                continue;
            }
            appendUtf8(m_bytes, isSurrogate(c) ? char32_t(QChar::ReplacementCharacter) : c);
            ++m_p;
        }
    }

    // Starts with `m_p` on the backslash and leaves it past the whole escape, adding exactly one
    // byte to the string.
    void readEscape() {
        const char16_t* backslash = m_p;
        if (m_p + 1 == m_end)
            fail(texts::invalidEscape(), backslash);
        const char16_t d = m_p[1];
        if (isDigit(d)) {
            int value = 0;
            const char16_t* r = m_p + 1;
            // Takes at most three digits, so "\0651" is byte 65, "A", followed by the character
            // "1".
            for (int n = 0; n < 3 && r < m_end && isDigit(*r); ++n, ++r)
                value = value * 10 + (*r - u'0');
            if (value > 255)
                fail(texts::escapeOutOfRange(), backslash);
            m_bytes += char(value);
            m_p = r;
            return;
        }
        // A backslash before a Windows line end covers three characters and stands for a single
        // line feed.
        if (d == u'\r' && m_p + 2 < m_end && m_p[2] == u'\n') {
            m_bytes += '\n';
            m_p += 3;
            return;
        }
        char byte = 0;
        switch (d) {
        case u'n':
        case u'\n':
            byte = 10;
            break;
        case u'r':
            byte = 13;
            break;
        case u't':
            byte = 9;
            break;
        case u'a':
            byte = 7;
            break;
        case u'b':
            byte = 8;
            break;
        case u'f':
            byte = 12;
            break;
        case u'v':
            byte = 11;
            break;
        case u'\\':
        case u'"':
        case u'\'':
            byte = char(d);
            break;
        default:
            // Any other character after the backslash is refused rather than taken as itself.
            fail(texts::invalidEscape(), backslash);
        }
        m_bytes += byte;
        m_p += 2;
    }

    const char16_t* m_begin;
    const char16_t* m_p;
    const char16_t* m_end;
    bool m_failed = false;
    // Scratch buffers, kept as members so that their memory is reused from one token to the next.
    std::string m_bytes;
    std::string m_ascii;
};

// Shares one copy of short texts that repeat, as table keys and many values do thousands of
// times in a large file. A fixed table of recent texts keeps this cheaper than a full map; it
// grows with the text up to its full size, so that a small file, as a player's saved variables
// usually are, does not pay for a table hundreds of times larger than itself.
class TextCache {
public:
    // The slot count must be a power of two for the mask in get(); bit_ceil and both bounds ensure
    // it. A text of 1000 characters gives 62, rounded up to 64 slots; an empty one gets 16.
    explicit TextCache(qsizetype textLength)
        : m_slots(
              std::clamp(std::bit_ceil(std::size_t(textLength) / 16), std::size_t(16), maxSlots)) {}

    // Returns the slot's string when it is the same text, and otherwise replaces it. Strings
    // handed out before are unaffected, since a QString shares its data by reference count.
    QString get(QStringView text) {
        if (text.size() > maxLength)
            return text.toString();
        // Unsigned arithmetic wraps around, as the hash needs. Different texts can land in one
        // slot, so the text itself is compared below.
        std::uint32_t hash = 2166136261u;
        for (const QChar c : text)
            hash = (hash ^ c.unicode()) * 16777619u;
        QString& slot = m_slots[hash & (m_slots.size() - 1)];
        if (slot.size() != text.size() || slot != text)
            slot = text.toString();
        return slot;
    }

private:
    static constexpr qsizetype maxLength = 48;
    static constexpr std::size_t maxSlots = 4096;
    std::vector<QString> m_slots;
};

// Recursive descent over the lexer's tokens. Each read method expects `m_cur` to be the first
// token of what it reads and leaves it on the first token after that.
class Parser {
public:
    explicit Parser(QStringView text)
        : m_lexer(text)
        , m_texts(text.size()) {}

    Record parseFile() {
        Record result;
        advance();
        while (m_cur.kind != Tk::Eof) {
            if (m_cur.kind != Tk::Name)
                throw LuaParseError(texts::expectedVariableName());
            // Copied before advance(), which overwrites the current token.
            const QString name = m_texts.get(m_cur.source);
            advance();
            if (!m_cur.is(u'='))
                throw LuaParseError(texts::expectedEquals());
            advance();
            result.set(name, readValue(0));
            // One semicolon may follow an assignment; a second would be met where a variable name
            // is expected.
            if (m_cur.is(u';'))
                advance();
        }
        return result;
    }

    // After a failure of the grammar or of the depth: a token fault later in the text wins.
    void reportLaterTokenFault() {
        // If the lexer has failed, its fault is the one being reported already. Otherwise the
        // current and the peeked token were read without fault, so going on from the lexer's
        // position misses nothing.
        if (!m_lexer.failed())
            m_lexer.drain();
    }

private:
    void advance() {
        if (m_hasAhead) {
            // The token moved out into `m_ahead` is stale; the next peek() overwrites it.
            std::swap(m_cur, m_ahead);
            m_hasAhead = false;
            return;
        }
        m_lexer.next(m_cur);
    }

    // Looks one token past `m_cur` without changing it. Repeated calls return the same token until
    // advance() takes it.
    const Token& peek() {
        if (!m_hasAhead) {
            m_lexer.next(m_ahead);
            m_hasAhead = true;
        }
        return m_ahead;
    }

    // Does not advance: the caller must do that after the text is taken.
    QString takeText() { return m_texts.get(m_cur.text()); }

    // `depth` is the number of tables open around the value; it grows only on entering another
    // table.
    Value readValue(int depth) {
        switch (m_cur.kind) {
        case Tk::String: {
            Value value(takeText());
            advance();
            return value;
        }
        case Tk::Number: {
            const double n = m_cur.number;
            advance();
            return n;
        }
        case Tk::Name:
            return readNamedValue();
        case Tk::Punct:
            if (m_cur.punct == u'-') {
                advance();
                // Accepts one minus and only before a number, so "- -5" fails here, and "--5"
                // never arrives because the lexer takes it for a comment.
                if (m_cur.kind != Tk::Number)
                    throw LuaParseError(texts::minusOnlyBeforeNumber());
                const double n = -m_cur.number;
                advance();
                return n;
            }
            if (m_cur.punct == u'{')
                return readTable(depth + 1);
            break;
        case Tk::Eof:
            break;
        }
        throw LuaParseError(texts::valueNotAllowed());
    }

    Value readNamedValue() {
        const QStringView name = m_cur.source;
        // Stays as constructed for `nil`, which readTable then sees as absent.
        Value value;
        if (name == u"true")
            value = true;
        else if (name == u"false")
            value = false;
        else if (name != u"nil")
            throw LuaParseError(texts::referenceNotAllowed(name.toString()));
        advance();
        return value;
    }

    QString readBracketedKey(int depth) {
        advance(); // past "["
        QString key;
        if (m_cur.kind == Tk::String) {
            key = m_texts.get(m_cur.text());
            advance();
        } else {
            // Reads any value, so negative numbers work as keys. Booleans, nil and tables are read
            // in full and then refused. A number is kept by its text, so all keys of a record are
            // texts.
            const Value value = readValue(depth);
            if (value.isText())
                key = value.toText();
            else if (value.isNumber())
                key = numberText(value.toNumber());
            else
                throw LuaParseError(texts::keyNotAllowed());
        }
        if (!m_cur.is(u']'))
            throw LuaParseError(texts::expectedCloseBracket());
        advance();
        if (!m_cur.is(u'='))
            throw LuaParseError(texts::expectedEquals());
        advance();
        return key;
    }

    Value readTable(int depth) {
        // Checked before anything inside the table is read, which bounds the recursion of
        // readValue and readTable on deeply nested input.
        if (depth > maxNestingDepth)
            throw Error(texts::nestedTooDeep());
        advance(); // past "{"
        // Entries stay in a plain list for as long as they are positional and present, which
        // is how the game writes its arrays.
        Value::List list;
        // Takes over from `list` at the first entry that has a key or is nil.
        Record record;
        bool listOnly = true;
        // Counts positional entries, nil ones included, so a gap keeps its place: {1, nil, 3}
        // gives the keys "1" and "3", and stays a record.
        qint64 counter = 0;
        // A table left open cannot loop forever: Eof is no value and no separator, so one of the
        // checks inside throws.
        while (!m_cur.is(u'}')) {
            QString key;
            bool positional = false;
            if (m_cur.is(u'[')) {
                key = readBracketedKey(depth);
            } else if (m_cur.kind == Tk::Name && peek().is(u'=')) {
                // Only a name followed by "=" is a key. In {true} the peek finds "}", and the name
                // is read as a positional value instead.
                key = m_texts.get(m_cur.source);
                advance();
                advance();
            } else {
                positional = true;
                ++counter;
            }
            Value value = readValue(depth);
            if (listOnly && positional && !value.isAbsent()) {
                list.push_back(std::move(value));
            } else {
                // Done once per table. Until now every entry was positional and present, so item i
                // of the list belongs to key i + 1.
                if (listOnly) {
                    for (std::size_t i = 0; i < list.size(); ++i)
                        record.set(QString::number(i + 1), std::move(list[i]));
                    list.clear();
                    listOnly = false;
                }
                if (!value.isAbsent())
                    record.set(positional ? QString::number(counter) : key, std::move(value));
            }
            // One separator may follow an entry, the last included; in "{1,,2}" the second comma
            // fails as a value.
            if (m_cur.is(u',') || m_cur.is(u';'))
                advance();
            else if (!m_cur.is(u'}'))
                throw LuaParseError(texts::expectedCommaOrBrace());
        }
        advance(); // past "}"
        // Written keys can still form an array: {[1] = "a", [2] = "b"} becomes a list here.
        if (!listOnly)
            return finishLuaTable(std::move(record));
        // An empty table becomes an empty record, as finishLuaTable also leaves one, so "{}" and
        // "{nil}" read the same.
        if (list.empty())
            return Record();
        // Gives back the spare room from growing, since the list lives on in the result.
        list.shrink_to_fit();
        return list;
    }

    Lexer m_lexer;
    Token m_cur;
    Token m_ahead;
    bool m_hasAhead = false;
    TextCache m_texts;
};

// Copies the text out, because the lexer's token is refilled and its views depend on the source.
LuaToken publicToken(const Token& token) {
    switch (token.kind) {
    case Tk::Name:
        return {LuaToken::Kind::Name, token.source.toString()};
    case Tk::Number:
        return {LuaToken::Kind::Number, token.number};
    case Tk::String:
        return {LuaToken::Kind::String, token.text().toString()};
    case Tk::Punct:
        return {LuaToken::Kind::Punct, QString(QChar(token.punct))};
    case Tk::Eof:
        break;
    }
    return {LuaToken::Kind::Eof, Value()};
}

} // namespace

// The list ends with an Eof token, even for an empty text. A token fault throws, and no partial
// list is returned.
QList<LuaToken> tokenizeLua(const QString& text) {
    Lexer lexer(text);
    QList<LuaToken> tokens;
    Token token;
    do {
        lexer.next(token);
        tokens.append(publicToken(token));
    } while (token.kind != Tk::Eof);
    return tokens;
}

Record parseSavedVariables(const QString& text) {
    Parser parser(text);
    try {
        return parser.parseFile();
    } catch (const Error&) {
        // Throws itself when it finds a later token fault, which then replaces the first error.
        // With a missing "=" early on and an unclosed string further down, the string is reported;
        // the rethrow below runs only when the rest has no token fault.
        parser.reportLaterTokenFault();
        throw;
    }
}

Value finishLuaTable(Record entries) {
    if (entries.isEmpty())
        return entries;
    // Array-index keys come first and ascending, so "1" … "m" can only be the whole walk.
    qint64 expected = 1;
    for (const auto& entry : entries) {
        // The first key out of step keeps the whole table a record: "1", "2", "x" stops at "x",
        // and "2", "3" stops at once.
        if (arrayIndexOf(entry.first) != expected)
            return entries;
        ++expected;
    }
    Value::List list;
    list.reserve(entries.size());
    for (const auto& entry : entries)
        list.push_back(entry.second);
    return list;
}

} // namespace mondrivak
