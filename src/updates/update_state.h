#pragma once

#include "foundation/value.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace mondrivak {

// One line of an update's notes.
struct ReleaseNote {
    std::optional<QString> scope; // "App", "Addon" or none
    QString text;                 // never empty

    friend bool operator==(const ReleaseNote&, const ReleaseNote&) = default;
};

// What the program knows about its own updates: one immutable snapshot selected by kind.
struct UpdateState {
    // Nothing to show.
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    // A check the player asked for is waiting for its answer.
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    // An update is offered; hidden once the player put it off.
    struct Available {
        QString version;
        QList<ReleaseNote> notes;
        bool hidden = false;
        friend bool operator==(const Available&, const Available&) = default;
    };
    // A check the player asked for found no update.
    struct Latest {
        friend bool operator==(const Latest&, const Latest&) = default;
    };
    // The update is being downloaded and installed; no percent until the size is known.
    struct Installing {
        QString version;
        std::optional<int> percent;
        friend bool operator==(const Installing&, const Installing&) = default;
    };
    // A check the player asked for failed (no version), or an install failed.
    struct Failed {
        QString message;
        std::optional<QString> version;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    using Variant = std::variant<Idle, Checking, Available, Latest, Installing, Failed>;

    UpdateState() = default;
    template <typename T>
    requires std::is_constructible_v<Variant, T> UpdateState(T alternative)
        : value(std::move(alternative)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T* as() const { return std::get_if<T>(&value); }
    // "idle", "checking", "available", "latest", "installing" or "failed".
    QString kind() const;

    friend bool operator==(const UpdateState&, const UpdateState&) = default;

    Variant value;
};

// The snapshot as the page receives it: `kind` and the kind's members, notes as records with
// `scope` and `text`, members without a value left out.
Value updateStateToValue(const UpdateState& state);

} // namespace mondrivak
