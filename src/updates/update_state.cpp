/*
 * Turns an update snapshot into its kind name and into a record for the page. updateStateToValue()
 * writes the name from kind() first, then the members of the alternative held; Idle, Checking and
 * Latest have none, so their record is the kind alone.
 */
#include "updates/update_state.h"

namespace mondrivak {

namespace {

// std::visit needs an overload for each alternative, so a new kind without one does not compile.
// The branches in updateStateToValue() have no such check and must be extended by hand.
struct KindName {
    QString operator()(const UpdateState::Idle&) const { return QStringLiteral("idle"); }
    QString operator()(const UpdateState::Checking&) const { return QStringLiteral("checking"); }
    QString operator()(const UpdateState::Available&) const { return QStringLiteral("available"); }
    QString operator()(const UpdateState::Latest&) const { return QStringLiteral("latest"); }
    QString operator()(const UpdateState::Installing&) const {
        return QStringLiteral("installing");
    }
    QString operator()(const UpdateState::Failed&) const { return QStringLiteral("failed"); }
};

Value noteToValue(const ReleaseNote& note) {
    Record record;
    if (note.scope)
        record.set(QStringLiteral("scope"), *note.scope);
    record.set(QStringLiteral("text"), note.text);
    return record;
}

} // namespace

QString UpdateState::kind() const {
    return std::visit(KindName{}, value);
}

Value updateStateToValue(const UpdateState& state) {
    Record record;
    record.set(QStringLiteral("kind"), state.kind());
    if (const auto* available = state.as<UpdateState::Available>()) {
        // An update without notes gives an empty list, not a missing member.
        Value::List notes;
        for (const ReleaseNote& note : available->notes)
            notes.push_back(noteToValue(note));
        record.set(QStringLiteral("version"), available->version);
        record.set(QStringLiteral("notes"), std::move(notes));
        record.set(QStringLiteral("hidden"), available->hidden);
    } else if (const auto* installing = state.as<UpdateState::Installing>()) {
        record.set(QStringLiteral("version"), installing->version);
        // Tests for presence, not for zero: a known 0 percent is written.
        if (installing->percent)
            record.set(QStringLiteral("percent"), *installing->percent);
    } else if (const auto* failed = state.as<UpdateState::Failed>()) {
        record.set(QStringLiteral("message"), failed->message);
        if (failed->version)
            record.set(QStringLiteral("version"), *failed->version);
    }
    return record;
}

} // namespace mondrivak
