#include "foundation/json.h"

#include "foundation/error.h"
#include "foundation/utf8.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace mondrivak {

namespace {

// Builds a Value from nlohmann's SAX events with an explicit stack, so that deep input costs
// heap, not call stack.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Value result;

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t n) override { return add(Value(double(n))); }
    bool number_unsigned(number_unsigned_t n) override { return add(Value(double(n))); }
    bool number_float(number_float_t n, const string_t&) override { return add(Value(n)); }
    bool string(string_t& s) override { return add(Value(QString::fromUtf8(s))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Frame{true, {}, {}, {}}); }
    bool key(string_t& k) override {
        m_stack.back().key = QString::fromUtf8(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Frame{false, {}, {}, {}}); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    bool tooDeep = false;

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
};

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
    const QByteArray clean = encodeUtf8(decodeUtf8(bytes));
    ValueBuilder builder;
    const bool ok = nlohmann::json::sax_parse(clean.constData(), clean.constData() + clean.size(),
                                              &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (builder.tooDeep)
        throw Error(QStringLiteral("JSON troppo annidato"));
    if (!ok)
        throw Error(QStringLiteral("JSON non valido"));
    return builder.result;
}

QString toJson(const Value& value) {
    QString out;
    write(out, value, 0);
    return out;
}

} // namespace mondrivak
