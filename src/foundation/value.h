#pragma once

#include <QString>
#include <iterator>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace mondrivak {

class Record;

// One value of six kinds: absent, boolean, number, text, list, keyed record. Lists and records
// are shared and immutable once inside a Value, so copies are cheap.
class Value {
public:
    enum class Kind { Absent, Boolean, Number, Text, List, Record };
    using List = std::vector<Value>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b)
        : m_data(b) {}
    Value(double n)
        : m_data(n) {}
    Value(int n)
        : m_data(double(n)) {}
    Value(qint64 n)
        : m_data(double(n)) {}
    Value(QString text)
        : m_data(std::move(text)) {}
    Value(const char* text)
        : m_data(QString::fromUtf8(text)) {}
    Value(List list)
        : m_data(std::make_shared<const List>(std::move(list))) {}
    Value(mondrivak::Record record);

    Kind kind() const { return Kind(m_data.index()); }
    bool isAbsent() const { return kind() == Kind::Absent; }
    bool isBool() const { return kind() == Kind::Boolean; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isRecord() const { return kind() == Kind::Record; }

    // Accessors for a known kind; a wrong kind gives the kind's empty value.
    bool toBool() const;
    double toNumber() const;
    const QString& toText() const;
    const List& toList() const;
    const mondrivak::Record& toRecord() const;

    // Member of a record value, or absent.
    const Value& operator[](QStringView key) const;

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, double, QString, std::shared_ptr<const List>,
                 std::shared_ptr<const mondrivak::Record>>
        m_data;
};

// A keyed record: keys that are array indexes ("0" … "4294967294", no sign, no leading zero)
// come first in ascending order, every other key follows in first-insertion order. Setting a
// present key replaces its value in place.
class Record {
public:
    using Entry = std::pair<QString, Value>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator(const Record* record, std::size_t at)
            : m_record(record)
            , m_at(at) {}
        reference operator*() const { return m_record->entryAt(m_at); }
        pointer operator->() const { return &m_record->entryAt(m_at); }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const Record* m_record;
        std::size_t m_at;
    };

    Record() = default;
    // The record that setting the entries one after another makes, built at its size at once.
    explicit Record(std::vector<Entry> entries);

    bool isEmpty() const { return size() == 0; }
    std::size_t size() const { return m_indexed.size() + m_named.size(); }

    void set(const QString& key, Value value);
    const Value* find(QStringView key) const;
    // The value at the key, or an absent value.
    const Value& get(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    void remove(QStringView key);

    // Entries in key order.
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const Record& a, const Record& b);

private:
    struct Indexed {
        qint64 index;
        Entry entry;
    };
    const Entry& entryAt(std::size_t at) const;
    Value* findNamed(QStringView key);
    void indexNamed(std::size_t at);
    void resetLookup();
    void rebuildLookup();
    bool indexDistinctNamed();

    std::vector<Indexed> m_indexed; // array-index keys, ascending
    std::vector<Entry> m_named;     // every other key, in first-insertion order
    // An open-addressing index into m_named (position + 1; 0 is free), built once the record
    // grows past a handful of named keys, so that large tables read in linear time. Four bytes a
    // slot keep big saved-variables files small in memory.
    std::vector<quint32> m_lookup;
};

inline Value::Value(Record record)
    : m_data(std::make_shared<const Record>(std::move(record))) {}

// The array-index number of a key, or -1 when the key is no array index.
qint64 arrayIndexOf(QStringView key);

// The shortest text that reads back as the same double, written as a browser writes numbers
// ("1e+21", "1.5e-7", "123456789012345680000"; both zeros give "0"). Not for NaN or infinity.
QString numberText(double n);

// numberText as ASCII into `out`, which has room for maxNumberTextLength bytes; returns the end
// of what it wrote. For texts that hold many numbers, each written where it goes.
inline constexpr qsizetype maxNumberTextLength = 32;
char* writeNumberText(double n, char* out);

} // namespace mondrivak
