#pragma once

#include "support/temp_dir.h"

#include <QStringList>

namespace mondrivak::test {

// A folder of real files described one entry per text, the same way for laying it out and
// for reading it back:
//   "Name=1.0"      an addon copy whose Mondrivak.toc says "## Version: 1.0", with the
//                   standard files; "Name=-" has a table of contents without a version line
//   "Name{a,b/c}"   a folder holding exactly these files ("Name{}" is empty)
//   "Name!"         a plain file
//   "Name@"         a link to a folder beside the tree, whose files must never change
// Reading back gives the entries sorted; a folder that is no standard copy reads as "Name{…}".
class AddonTree {
public:
    AddonTree(const TempDir& dir, QString folder);

    // Creates the entries; nothing (not even the folder) for an empty list.
    void lay(const QStringList& entries) const;
    QStringList read() const;

    // Lays out an addon copy of the given version anywhere under the temporary folder.
    static void layCopy(const TempDir& dir, const QString& relative, const QString& version);

    // The folders that links point to, and whether their content is still as laid.
    bool linkTargetsIntact() const;

private:
    QString linkTargets() const;

    const TempDir* m_dir;
    QString m_folder;
};

// Whether the tree matches the expected entries; "Name*" matches any entry of that name.
bool treeMatches(const QStringList& actual, const QStringList& expected);

} // namespace mondrivak::test
