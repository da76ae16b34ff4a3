/*
 * Stores and looks up HTTP headers by a linear, case-insensitive search.
 */
#include "portal/http_transport.h"

namespace mondrivak {

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    for (auto& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The first spelling and position stay: setting accept after Accept changes only the
            // value.
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(name, value);
}

QByteArray HttpHeaders::value(const QByteArray& name) const {
    const auto* entry = find(name);
    // An empty value looks like an absent header; contains() tells them apart.
    return entry ? entry->second : QByteArray();
}

const std::pair<QByteArray, QByteArray>* HttpHeaders::find(const QByteArray& name) const {
    for (const auto& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace mondrivak
