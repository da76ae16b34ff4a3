#include "foundation/json.h"

#include "foundation/error.h"
#include "foundation/utf8.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mondrivak {

namespace {

// nlohmann's error for a number beyond the range of a double.
constexpr int numberOverflowError = 406;

// Infinities by the index of their number among all numbers of a text, in text order.
using Infinities = std::vector<std::pair<std::size_t, double>>;

// A piece of the text is decoded without dropping a leading U+FEFF: only the whole text's
// byte-order mark is no character.
QString textOf(const std::string& utf8) {
    return decodeUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())), ByteOrderMark::Keep);
}

// Builds a Value from nlohmann's SAX events with an explicit stack, so that deep input costs
// heap, not call stack.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(const Infinities& infinities)
        : m_infinities(infinities) {}

    Value result;

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t n) override { return number(double(n)); }
    bool number_unsigned(number_unsigned_t n) override { return number(double(n)); }
    bool number_float(number_float_t n, const string_t&) override { return number(n); }
    bool string(string_t& s) override { return add(Value(textOf(s))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Frame{true, {}, {}, {}}); }
    bool key(string_t& k) override {
        m_stack.back().key = textOf(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Frame{false, {}, {}, {}}); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        numberOverflow = error.id == numberOverflowError;
        return false;
    }

    bool tooDeep = false;
    bool numberOverflow = false;

private:
    struct Frame {
        bool isObject;
        Record record;
        Value::List list;
        QString key;
    };

    bool open(Frame frame) {
        if (m_stack.size() >= std::size_t(maxNestingDepth)) {
            tooDeep = true;
            return false;
        }
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close() {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        return add(frame.isObject ? Value(std::move(frame.record)) : Value(std::move(frame.list)));
    }

    bool number(double n) {
        if (m_nextInfinity < m_infinities.size() &&
            m_infinities[m_nextInfinity].first == m_numbers) {
            n = m_infinities[m_nextInfinity].second;
            ++m_nextInfinity;
        }
        ++m_numbers;
        return add(Value(n));
    }

    bool add(Value value) {
        if (m_stack.empty()) {
            result = std::move(value);
            return true;
        }
        Frame& top = m_stack.back();
        if (top.isObject)
            top.record.set(top.key, std::move(value));
        else
            top.list.push_back(std::move(value));
        return true;
    }

    std::vector<Frame> m_stack;
    const Infinities& m_infinities;
    std::size_t m_nextInfinity = 0;
    std::size_t m_numbers = 0;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the JSON number at the start of `text`, or 0 when it does not start with one.
std::size_t numberLength(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (i == text.size() || !isDigit(text[i]) || digits() == 0)
        return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return 0;
    }
    return i;
}

// ±infinity for a JSON number beyond the range of a double, as a browser reads it; nothing for
// every other number.
std::optional<double> overflowOf(std::string_view number) {
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec !=
        std::errc::result_out_of_range)
        return std::nullopt;
    // Out of range is too large or too small; the decimal exponent of the first significant
    // digit tells the two apart.
    const bool negative = number.front() == '-';
    std::size_t i = negative ? 1 : 0;
    long long magnitude = -1;
    if (number[i] != '0') {
        while (i < number.size() && isDigit(number[i])) {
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
            if (isDigit(number[k]))
                exponent = std::min(exponent * 10 + (number[k] - '0'), 1000000LL);
        }
        magnitude += down ? -exponent : exponent;
    }
    if (magnitude < 0)
        return std::nullopt;
    const double infinity = std::numeric_limits<double>::infinity();
    return negative ? -infinity : infinity;
}

// Replaces every number beyond the range of a double by 0, which nlohmann accepts, and gives
// the infinities to put back in their place.
Infinities takeInfinities(QByteArray& text) {
    Infinities infinities;
    QByteArray out;
    out.reserve(text.size());
    const std::string_view in(text.constData(), std::size_t(text.size()));
    std::size_t numbers = 0;
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < in.size() && in[end] != '"')
                end += in[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, in.size());
            out.append(in.data() + i, qsizetype(end - i));
            i = end;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            out.append(c);
            ++i;
            continue;
        }
        // The whole run of number characters, so that a number is never cut out of a longer,
        // malformed token.
        const std::size_t length =
            std::min(in.find_first_not_of("0123456789+-.eE", i), in.size()) - i;
        const std::string_view token = in.substr(i, length);
        const auto infinity = numberLength(token) == length ? overflowOf(token) : std::nullopt;
        if (infinity) {
            infinities.emplace_back(numbers, *infinity);
            out.append('0');
        } else {
            out.append(token.data(), qsizetype(length));
        }
        ++numbers;
        i += length;
    }
    text = std::move(out);
    return infinities;
}

// One pass of nlohmann's parser; nullopt when a number was beyond the range of a double.
std::optional<Value> parseClean(const QByteArray& clean, const Infinities& infinities) {
    ValueBuilder builder(infinities);
    const bool ok = nlohmann::json::sax_parse(clean.constData(), clean.constData() + clean.size(),
                                              &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (builder.tooDeep)
        throw Error(QStringLiteral("JSON troppo annidato"));
    if (builder.numberOverflow)
        return std::nullopt;
    if (!ok)
        throw Error(QStringLiteral("JSON non valido"));
    return std::move(builder.result);
}

void appendQuoted(QString& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += u'"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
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
        bool escape = c < 0x20;
        if (QChar::isHighSurrogate(c))
            escape = !(i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()));
        else if (QChar::isLowSurrogate(c))
            escape = !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()));
        if (!escape) {
            out += QChar(c);
            continue;
        }
        out += u"\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(hex[(c >> shift) & 0xF]);
    }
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
    QByteArray clean = encodeUtf8(decodeUtf8(bytes));
    if (auto value = parseClean(clean, {}))
        return std::move(*value);
    // nlohmann refuses numbers beyond the range of a double, which a browser reads as
    // infinities: the rare text that holds one is read again with them put back.
    const Infinities infinities = takeInfinities(clean);
    if (auto value = parseClean(clean, infinities))
        return std::move(*value);
    throw Error(QStringLiteral("JSON non valido"));
}

QString toJson(const Value& value) {
    QString out;
    write(out, value, 0);
    return out;
}

} // namespace mondrivak
