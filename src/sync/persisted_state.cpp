/*
 * Turns settings, activity log and event titles into the JSON text of state.json and back. Reading
 * parses the text into a value tree and hands each section to a reader of its own, which starts
 * from defaults and takes over only members of the right shape. Writing builds one record from the
 * state, mends texts that UTF-8 cannot hold and serialises it. Reader and writer meet only in the
 * member names, so a name changed on one side alone loses that member at the next start.
 */
#include "sync/persisted_state.h"

#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <algorithm>
#include <cmath>

namespace mondrivak {

namespace {

// Starts from the defaults and overwrites what it can read, so one damaged member leaves its
// neighbours alone. A list such as ["a", 5, "b"] still gives the two roots "a" and "b", in that
// order.
Settings readSettings(const Value& value) {
    Settings settings;
    if (!isPlainObject(value))
        return settings;
    const Value& roots = value[u"manualRoots"];
    if (roots.isList()) {
        for (const Value& root : roots.toList()) {
            if (root.isText())
                settings.manualRoots << root.toText();
        }
    }
    const Value& overrides = value[u"addonOverrides"];
    if (isPlainObject(overrides)) {
        // Dropping a non-boolean member here means the installation counts as having no override,
        // rather than as switched off.
        for (const auto& [key, member] : overrides.toRecord()) {
            if (member.isBool())
                settings.addonOverrides.set(key, member);
        }
    }
    // Only the literal true counts: a damaged file must not switch anything on.
    settings.trayHintShown = value[u"trayHintShown"] == Value(true);
    settings.autostartApplied = value[u"autostartApplied"] == Value(true);
    return settings;
}

// An entry needs its key, text and time; without one of them it is refused whole. The tone is
// optional and falls back to an empty text.
std::optional<ActivityEntry> readEntry(const Value& value) {
    if (!isPlainObject(value))
        return std::nullopt;
    const Value& key = value[u"key"];
    const Value& text = value[u"text"];
    const Value& at = value[u"at"];
    if (!key.isText() || !text.isText() || !at.isNumber() || !std::isfinite(at.toNumber()))
        return std::nullopt;
    const Value& tone = value[u"tone"];
    // The whole record goes along as the last member, so members not looked at here are carried
    // too.
    return ActivityEntry{key.toText(), at.toNumber(), tone.isText() ? tone.toText() : QString(),
                         text.toText(), value.toRecord()};
}

ActivityLog readActivity(const Value& value) {
    ActivityLog log;
    if (!value.isList())
        return log;
    for (const Value& item : value.toList()) {
        // Counts the entries kept, not the items seen: damaged items take up no place, and once
        // the limit is reached the rest of the list is left unread.
        if (log.size() >= activityLogLimit)
            break;
        if (auto entry = readEntry(item))
            log.push_back(std::move(*entry));
    }
    return log;
}

// Texts with a lone surrogate, which UTF-8 cannot hold, get U+FFFD in its place: escaped, it
// would make the whole file unreadable at the next start.
QString wellFormed(const QString& text) {
    if (QStringView(text).isValidUtf16())
        return text;
    // The trip through UTF-8 does the replacing. A leading U+FEFF belongs to the text here, hence
    // Keep.
    return decodeUtf8(encodeUtf8(text), ByteOrderMark::Keep);
}

// Looks through lists and records to any depth and stops at the first lone surrogate. Record keys
// count as much as values, since both end up in the JSON text.
bool isWellFormed(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Text:
        return QStringView(value.toText()).isValidUtf16();
    case Value::Kind::List:
        return std::all_of(value.toList().begin(), value.toList().end(),
                           [](const Value& item) { return isWellFormed(item); });
    case Value::Kind::Record:
        return std::all_of(value.toRecord().begin(), value.toRecord().end(), [](const auto& entry) {
            return QStringView(entry.first).isValidUtf16() && isWellFormed(entry.second);
        });
    default:
        return true;
    }
}

// Only a value that holds a lone surrogate is made again: most never do.
Value wellFormed(const Value& value) {
    // Asked again at every level of the recursion, so inside a damaged tree the intact branches
    // are still returned as they are.
    if (isWellFormed(value))
        return value;
    switch (value.kind()) {
    case Value::Kind::Text:
        return wellFormed(value.toText());
    case Value::Kind::List: {
        Value::List items;
        items.reserve(value.toList().size());
        for (const Value& item : value.toList())
            items.push_back(wellFormed(item));
        return items;
    }
    case Value::Kind::Record: {
        Record record;
        for (const auto& [key, member] : value.toRecord())
            record.set(wellFormed(key), wellFormed(member));
        return record;
    }
    default:
        return value;
    }
}

// Titles that are not text are dropped one by one; a value that is no record gives no titles.
Record readTitles(const Value& value) {
    Record titles;
    if (!isPlainObject(value))
        return titles;
    for (const auto& [key, member] : value.toRecord()) {
        if (member.isText())
            titles.set(key, member);
    }
    return titles;
}

} // namespace

// Has three answers: true, false, or nothing when the player has not decided. The key is looked up
// as given, so the caller must pass it lower-cased already.
std::optional<bool> Settings::overrideFor(const QString& key) const {
    const Value* value = addonOverrides.find(key);
    // addonOverrides is a plain public record that other code can fill, so the kind is checked
    // again before toBool().
    if (!value || !value->isBool())
        return std::nullopt;
    return value->toBool();
}

bool isPlainObject(const Value& value) {
    return value.isRecord();
}

// An absent or empty text, as at a first start, takes the same way out as one that does not parse:
// the defaults. Only Error is caught; other exceptions pass through.
PersistedState parsePersistedState(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return defaultPersistedState();
    Value root;
    try {
        root = parseJson(encodeUtf8(*text));
    } catch (const Error&) {
        return defaultPersistedState();
    }
    return persistedStateFromValue(root);
}

// The sections are read independently: an activity member that is no list gives an empty log,
// while settings and titles are still taken over.
PersistedState persistedStateFromValue(const Value& root) {
    if (!isPlainObject(root))
        return defaultPersistedState();
    PersistedState state;
    state.settings = readSettings(root[u"settings"]);
    state.activity = readActivity(root[u"activity"]);
    state.eventTitles = readTitles(root[u"eventTitles"]);
    return state;
}

Value settingsToValue(const Settings& settings) {
    Value::List roots;
    for (const QString& root : settings.manualRoots)
        roots.emplace_back(root);
    Record record;
    record.set(QStringLiteral("manualRoots"), std::move(roots));
    record.set(QStringLiteral("addonOverrides"), settings.addonOverrides);
    record.set(QStringLiteral("trayHintShown"), settings.trayHintShown);
    record.set(QStringLiteral("autostartApplied"), settings.autostartApplied);
    return record;
}

QString persistedStateText(const PersistedState& state) {
    Value::List activity;
    activity.reserve(state.activity.size());
    for (const ActivityEntry& entry : state.activity)
        activity.push_back(entry.toValue());
    Record root;
    root.set(QStringLiteral("settings"), settingsToValue(state.settings));
    root.set(QStringLiteral("activity"), std::move(activity));
    root.set(QStringLiteral("eventTitles"), state.eventTitles);
    // Mended once over the finished tree, because roots, override keys, activity texts and titles
    // can all bring in a lone surrogate.
    return toJson(wellFormed(Value(std::move(root))));
}

} // namespace mondrivak
