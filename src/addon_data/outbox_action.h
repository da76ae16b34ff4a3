#pragma once

#include "foundation/value.h"

#include <QString>
#include <optional>

namespace mondrivak {

// One signup action queued by the game addon, as it leaves validation.
struct OutboxAction {
    QString id;
    QString eventId;
    QString kind; // "SET" or "CLEAR"
    std::optional<QString> status;
    std::optional<QString> characterId;
    std::optional<QString> note;
    std::optional<Record> answers;
    double queuedAt = 0;

    // The action as a record, members in the order the portal receives them.
    Value toValue() const {
        Record record;
        record.set(QStringLiteral("id"), id);
        record.set(QStringLiteral("eventId"), eventId);
        record.set(QStringLiteral("kind"), kind);
        if (status)
            record.set(QStringLiteral("status"), *status);
        if (characterId)
            record.set(QStringLiteral("characterId"), *characterId);
        if (note)
            record.set(QStringLiteral("note"), *note);
        if (answers)
            record.set(QStringLiteral("answers"), *answers);
        record.set(QStringLiteral("queuedAt"), queuedAt);
        return record;
    }

    friend bool operator==(const OutboxAction&, const OutboxAction&) = default;
};

} // namespace mondrivak
