/*
 * Implements a keyed record, access to and comparison of variant values, and the text form of
 * doubles. arrayIndexOf sorts a record's keys into two vectors: array indexes in ascending order,
 * the rest in insertion order. A hash table of positions speeds up searches in the second, so
 * whatever changes that vector's keys or positions must bring the table in step. A get that finds
 * nothing and an accessor of the wrong kind return shared empty statics, so nested lookups chain
 * without checks.
 */
#include "foundation/value.h"

#include <QHashFunctions>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace mondrivak {

namespace {

const Value& absentValue() {
    static const Value absent;
    return absent;
}

} // namespace

qint64 arrayIndexOf(QStringView key) {
    if (key.isEmpty() || key.size() > 10 || (key.size() > 1 && key[0] == u'0'))
        return -1;
    // At most ten digits get here, so the sum cannot overflow. The largest index is 2^32 - 2;
    // "4294967295" gives -1 and is kept as a named key.
    qint64 n = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= 4294967294LL ? n : -1;
}

constexpr std::size_t lookupThreshold = 8;

const Record::Entry& Record::entryAt(std::size_t at) const {
    return at < m_indexed.size() ? m_indexed[at].entry : m_named[at - m_indexed.size()];
}

// Needs a table with a free slot, or the probe would never end. It does not look for duplicates:
// the key must be new to the table.
void Record::indexNamed(std::size_t at) {
    const std::size_t mask = m_lookup.size() - 1;
    std::size_t slot = qHash(QStringView(m_named[at].first)) & mask;
    while (m_lookup[slot] != 0)
        slot = (slot + 1) & mask;
    m_lookup[slot] = quint32(at + 1);
}

// An empty lookup of the size that the named keys need, or none for a handful of them.
void Record::resetLookup() {
    m_lookup.clear();
    if (m_named.size() <= lookupThreshold)
        return;
    // The capacity is a power of two because probes mask the hash with size - 1, and at least
    // twice the key count: 9 keys get 32 slots, 17 get 64.
    std::size_t capacity = 32;
    while (capacity < m_named.size() * 2)
        capacity *= 2;
    m_lookup.assign(capacity, 0);
}

void Record::rebuildLookup() {
    resetLookup();
    if (m_lookup.empty())
        return;
    for (std::size_t i = 0; i < m_named.size(); ++i)
        indexNamed(i);
}

// Indexes named keys that may repeat; false at the first key met twice.
bool Record::indexDistinctNamed() {
    resetLookup();
    for (std::size_t i = 0; i < m_named.size(); ++i) {
        const QString& key = m_named[i].first;
        if (m_lookup.empty()) {
            // Without a table findNamed would scan all of m_named and meet the key itself, so only
            // the entries before it are compared.
            const auto earlier = m_named.begin() + std::ptrdiff_t(i);
            if (std::any_of(m_named.begin(), earlier,
                            [&key](const Entry& entry) { return entry.first == key; }))
                return false;
            continue;
        }
        // The table holds just the entries before i at this point, so a hit is a true repeat.
        if (findNamed(key))
            return false;
        indexNamed(i);
    }
    return true;
}

Record::Record(std::vector<Entry> entries) {
    // A record read from a text usually has named keys only, none of them twice: the entries are
    // then its named part as they stand.
    if (std::none_of(entries.begin(), entries.end(),
                     [](const Entry& entry) { return arrayIndexOf(entry.first) >= 0; })) {
        m_named = std::move(entries);
        if (indexDistinctNamed())
            return;
        // The entries are replayed through set from an empty record: a repeated key keeps its
        // first place and takes its last value.
        entries = std::move(m_named);
        m_named.clear();
        m_lookup.clear();
    }
    for (Entry& entry : entries)
        set(entry.first, std::move(entry.second));
}

Value* Record::findNamed(QStringView key) {
    if (m_lookup.empty()) {
        for (Entry& entry : m_named) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    const std::size_t mask = m_lookup.size() - 1;
    // A free slot ends the search, since indexNamed would have put the key there at the latest.
    // Other keys in the same run are passed over by comparison.
    for (std::size_t slot = qHash(key) & mask; m_lookup[slot] != 0; slot = (slot + 1) & mask) {
        Entry& entry = m_named[m_lookup[slot] - 1];
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

void Record::set(const QString& key, Value value) {
    const qint64 index = arrayIndexOf(key);
    if (index < 0) {
        if (Value* present = findNamed(key)) {
            *present = std::move(value);
            return;
        }
        m_named.emplace_back(key, std::move(value));
        // An empty table has size 0, so this also holds for the first keys, where rebuildLookup
        // returns without a table until the ninth. A table of 32 slots is rebuilt at the 17th key,
        // before it gets more than half full.
        if (m_named.size() * 2 > m_lookup.size())
            rebuildLookup();
        else
            indexNamed(m_named.size() - 1);
        return;
    }
    // Tables usually come in ascending order, so look at the end first.
    auto at = m_indexed.end();
    if (!m_indexed.empty() && m_indexed.back().index >= index) {
        // The last index is not below the wanted one, so the search cannot return the end and
        // at->index can be read.
        at = std::lower_bound(m_indexed.begin(), m_indexed.end(), index,
                              [](const Indexed& e, qint64 n) { return e.index < n; });
        if (at->index == index) {
            at->entry.second = std::move(value);
            return;
        }
    }
    m_indexed.insert(at, Indexed{index, Entry(key, std::move(value))});
}

// The pointer leads into the record's own vectors, so a later set or remove can leave it dangling.
// findNamed changes nothing, which the const_cast relies on.
const Value* Record::find(QStringView key) const {
    const qint64 index = arrayIndexOf(key);
    if (index < 0)
        return const_cast<Record*>(this)->findNamed(key);
    const auto at = std::lower_bound(m_indexed.begin(), m_indexed.end(), index,
                                     [](const Indexed& e, qint64 n) { return e.index < n; });
    return at != m_indexed.end() && at->index == index ? &at->entry.second : nullptr;
}

const Value& Record::get(QStringView key) const {
    const Value* value = find(key);
    return value ? *value : absentValue();
}

void Record::remove(QStringView key) {
    const qint64 index = arrayIndexOf(key);
    if (index >= 0) {
        std::erase_if(m_indexed, [index](const Indexed& e) { return e.index == index; });
        return;
    }
    const auto before = m_named.size();
    std::erase_if(m_named, [key](const Entry& e) { return e.first == key; });
    // Erasing shifts the later positions that the table stores, and freeing a single slot could
    // cut a probe run short, so the table is built anew.
    if (m_named.size() != before)
        rebuildLookup();
}

// Order counts: the same named keys inserted in another order make an unequal record, while index
// keys are sorted in both.
bool operator==(const Record& a, const Record& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool Value::toBool() const {
    return isBool() && std::get<bool>(m_data);
}

double Value::toNumber() const {
    return isNumber() ? std::get<double>(m_data) : 0.0;
}

const QString& Value::toText() const {
    static const QString empty;
    return isText() ? std::get<QString>(m_data) : empty;
}

const Value::List& Value::toList() const {
    static const List empty;
    return isList() ? *std::get<std::shared_ptr<const List>>(m_data) : empty;
}

const Record& Value::toRecord() const {
    static const Record empty;
    return isRecord() ? *std::get<std::shared_ptr<const Record>>(m_data) : empty;
}

const Value& Value::operator[](QStringView key) const {
    return toRecord().get(key);
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::Absent:
        return true;
    case Value::Kind::Boolean:
        return a.toBool() == b.toBool();
    case Value::Kind::Number:
        return a.toNumber() == b.toNumber();
    case Value::Kind::Text:
        return a.toText() == b.toText();
    case Value::Kind::List:
        return a.toList() == b.toList();
    case Value::Kind::Record:
        return a.toRecord() == b.toRecord();
    }
    return false;
}

QString numberText(double n) {
    char buffer[maxNumberTextLength];
    return QString::fromLatin1(buffer, writeNumberText(n, buffer) - buffer);
}

char* writeNumberText(double n, char* out) {
    if (n == 0) {
        *out = '0';
        return out + 1;
    }
    // Whole numbers that a double holds exactly, the most common by far (times, counts), are
    // their integer digits.
    if (std::fabs(n) < 9007199254740992.0 && n == std::trunc(n))
        return std::to_chars(out, out + maxNumberTextLength, qint64(n)).ptr;
    if (n < 0) {
        *out = '-';
        return writeNumberText(-n, out + 1);
    }

    // to_chars gives the shortest round-trip digits (ties to even) as d.ddde±x.
    char scientific[maxNumberTextLength];
    const std::string_view text(
        scientific,
        std::to_chars(scientific, scientific + sizeof scientific, n, std::chars_format::scientific)
                .ptr -
            scientific);
    // A finite number in scientific form always has an e, with the digits before it and a signed
    // exponent after it.
    const std::size_t ePos = text.find('e');
    char digits[maxNumberTextLength];
    int k = 0;
    for (char c : text.substr(0, ePos)) {
        if (c != '.')
            digits[k++] = c;
    }
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so "e+" is skipped whole and "e-" only up to
    // its sign.
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    const int e = exponent + 1; // 0.d1…dk × 10^e

    const auto put = [&out](const char* from, int count) { out = std::copy_n(from, count, out); };
    const auto zeros = [&out](int count) { out = std::fill_n(out, count, '0'); };
    // Whole numbers: 123456789012345680000 has k = 17 and e = 21, so four zeros follow its digits.
    if (k <= e && e <= 21) {
        put(digits, k);
        zeros(e - k);
    } else if (0 < e && e <= 21) {
        // Here k > e, so digits are left for after the point: 12.5 has the digits 125 and e = 2.
        put(digits, e);
        *out++ = '.';
        put(digits + e, k - e);
    } else if (-6 < e && e <= 0) {
        // 0.000015 has the digits 15 and e = -4, so four zeros follow the point.
        put("0.", 2);
        zeros(-e);
        put(digits, k);
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            put(digits + 1, k - 1);
        }
        // 1.5e-7 has e = -6 and comes here. The exponent e - 1 is never 0, since e = 1 is taken by
        // a branch above.
        put(e - 1 > 0 ? "e+" : "e-", 2);
        out = std::to_chars(out, out + 4, std::abs(e - 1)).ptr;
    }
    return out;
}

} // namespace mondrivak
