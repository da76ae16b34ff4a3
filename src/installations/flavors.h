#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace mondrivak {

// What the program knows about one game flavour.
struct Flavor {
    QString label;       // shown to the player
    bool defaultEnabled; // whether the addon is managed there until the player chooses
};

struct FlavorRow {
    QString id; // as `.flavor.info` names it; compared exactly, case included
    Flavor flavor;
};

// The known flavours, in the order in which their installations are listed.
inline const QList<FlavorRow> flavorTable{
    {QStringLiteral("wow"), {QStringLiteral("Retail"), true}},
    {QStringLiteral("wow_classic_era"), {QStringLiteral("Classic Era"), true}},
    {QStringLiteral("wow_classic"), {QStringLiteral("Classic (MoP)"), false}},
    {QStringLiteral("wow_anniversary"), {QStringLiteral("Anniversary"), false}},
};

// The flavour's row in flavorTable; every unknown id sorts after the table.
qsizetype flavorPosition(const QString& id);

// The flavour of an id: the table's row, or the id itself as label and off by default.
Flavor flavorOf(const QString& id);

// The flavour id in the text of a `.flavor.info` file: its second non-blank line, trimmed.
std::optional<QString> readFlavorId(const QString& text);

} // namespace mondrivak
