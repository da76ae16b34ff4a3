/*
 * Turns short text entries into real files under a temporary folder and reads the folder back into
 * the same notation, so a test can compare the state before and after an operation as string
 * lists. lay() parses each entry and writes it through the TempDir; read() classifies what is on
 * disk and returns sorted entries, which treeMatches() then compares with the expected ones. Link
 * entries read back without a look behind the link, so linkTargetsIntact() checks their targets
 * separately.
 */
#include "installations/addon_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace mondrivak::test {

namespace {

// Must stay in sorted order and in step with layCopy(): read() compares it directly with the
// sorted result of filesUnder().
const QStringList standardFiles{QStringLiteral("Locales/itIT.lua"), QStringLiteral("Mondrivak.lua"),
                                QStringLiteral("Mondrivak.toc")};
const QString linkedVersion = QStringLiteral("9.9.9-dev");

// Returns sorted paths relative to the folder, such as "Locales/itIT.lua". Only files are listed,
// so an empty subfolder leaves no trace in the result.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Yields "-" when no version line matches, the same mark that makes layCopy() omit the line, so
// "Name=-" survives laying and reading back.
QString tocVersion(const QByteArray& toc) {
    static const QRegularExpression line(QStringLiteral("^## Version:\\s*(\\S+)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(toc));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("-");
}

} // namespace

// Keeps only the address of dir, so the TempDir must outlive this object.
AddonTree::AddonTree(const TempDir& dir, QString folder)
    : m_dir(&dir)
    , m_folder(std::move(folder)) {}

void AddonTree::layCopy(const TempDir& dir, const QString& relative, const QString& version) {
    QByteArray toc = "## Interface: 110105\n## Title: Mondrivak\n";
    if (version != u"-")
        toc += "## Version: " + version.toUtf8() + "\n";
    toc += "\nMondrivak.lua\n";
    dir.write(relative + QStringLiteral("/Mondrivak.toc"), toc);
    dir.write(relative + QStringLiteral("/Mondrivak.lua"), "-- " + version.toUtf8() + "\n");
    dir.write(relative + QStringLiteral("/Locales/itIT.lua"), "-- it\n");
}

void AddonTree::lay(const QStringList& entries) const {
    static const QRegularExpression shape(
        QStringLiteral("^([^=@!{]+)(?:=(.+)|\\{(.*)\\}|(!)|(@))$"));
    // Entries are written as they are parsed, so a malformed one throws after the earlier ones are
    // already on disk.
    for (const QString& entry : entries) {
        const auto match = shape.match(entry);
        if (!match.hasMatch())
            throw std::invalid_argument("bad tree entry " + entry.toStdString());
        const QString name = match.captured(1);
        const QString path = m_folder + u'/' + name;
        if (match.hasCaptured(2)) {
            layCopy(*m_dir, path, match.captured(2));
        } else if (match.hasCaptured(3)) {
            // The folder is made before its files because "Name{}" splits into no files and would
            // otherwise create nothing.
            m_dir->mkdir(path);
            for (const QString& file : match.captured(3).split(u',', Qt::SkipEmptyParts))
                m_dir->write(path + u'/' + file, "x\n");
        } else if (match.hasCaptured(4)) {
            m_dir->write(path, "not a folder\n");
        } else {
            // The target lies beside the tree, not in it, so read() does not list it as an entry.
            // For folder "AddOns" and entry "A@" it is "AddOns.links/A".
            const QString target = linkTargets() + u'/' + name;
            layCopy(*m_dir, target, linkedVersion);
            m_dir->write(target + QStringLiteral("/mine.txt"), "a developer's own file\n");
            m_dir->symlink((*m_dir)(target), path);
        }
    }
}

QStringList AddonTree::read() const {
    QStringList out;
    const QDir folder((*m_dir)(m_folder));
    if (!folder.exists())
        return out;
    for (const QFileInfo& info : folder.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be read as a folder.
        if (info.isSymLink()) {
            out << name + u'@';
        } else if (!info.isDir()) {
            out << name + u'!';
        } else {
            const QStringList files = filesUnder(info.filePath());
            // Names alone decide what a standard copy is. Laying
            // "A{Locales/itIT.lua,Mondrivak.lua,Mondrivak.toc}" therefore reads back as "A=-",
            // since its toc holds just "x".
            if (files == standardFiles)
                out << name + u'=' +
                           tocVersion(m_dir->read(m_folder + u'/' + name +
                                                  QStringLiteral("/Mondrivak.toc")));
            else
                out << name + u'{' + files.join(u',') + u'}';
        }
    }
    out.sort();
    return out;
}

QString AddonTree::linkTargets() const {
    return m_folder + QStringLiteral(".links");
}

bool AddonTree::linkTargetsIntact() const {
    const QDir targets((*m_dir)(linkTargets()));
    // Without any link entry laid, this folder does not exist and there is nothing to violate.
    if (!targets.exists())
        return true;
    for (const QFileInfo& target :
         targets.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A target holds the standard files plus the mine.txt that lay() adds; an extra or missing
        // file makes the lists differ.
        QStringList expected = standardFiles;
        expected << QStringLiteral("mine.txt");
        expected.sort();
        if (filesUnder(target.filePath()) != expected)
            return false;
        const QByteArray toc = m_dir->read(linkTargets() + u'/' + target.fileName() +
                                           QStringLiteral("/Mondrivak.toc"));
        if (tocVersion(toc) != linkedVersion)
            return false;
    }
    return true;
}

// Pairs entries by position, so actual must already be sorted, as read() returns it; expected may
// come in any order.
bool treeMatches(const QStringList& actual, const QStringList& expected) {
    QStringList wanted = expected;
    wanted.sort();
    if (actual.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const QString& want = wanted[i];
        if (want.endsWith(u'*')) {
            const QString name = want.chopped(1);
            // The "=" or "{" after the name keeps "A*" from accepting "AB=1.0", while "A=1.0" and
            // "A{x}" pass.
            if (actual[i] != name && !actual[i].startsWith(name + u'=') &&
                !actual[i].startsWith(name + u'{'))
                return false;
        } else if (actual[i] != want) {
            return false;
        }
    }
    return true;
}

} // namespace mondrivak::test
