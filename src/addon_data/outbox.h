#pragma once

#include "addon_data/outbox_action.h"
#include "foundation/value.h"

#include <QString>
#include <optional>

namespace mondrivak {

// The queued values of one saved-variables text (MondrivakDB.outbox), not yet validated.
// Fails with LuaParseError as the reader does.
Value::List readOutbox(const QString& text);

// The outcome of validating one queued value: the action, or the field that broke a rule.
struct OutboxValidation {
    std::optional<OutboxAction> action;
    QString field;   // set on failure
    QString message; // set on failure

    bool ok() const { return action.has_value(); }
};

// The rules of an OutboxAction. Validation never throws.
class OutboxActionSchema {
public:
    OutboxValidation validate(const Value& value) const noexcept;
};

inline constexpr OutboxActionSchema outboxActionSchema;

} // namespace mondrivak
