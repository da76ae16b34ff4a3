/*
 * Checks how the add-on writer turns the shipped table of contents and a feed value into
 * Mondrivak_Feed.toc and Feed.lua. The first tests call the text functions directly and compare
 * their results with golden files. The fixture then runs writeFeedAddon in a temporary directory,
 * through a file system that records its calls and fails where a test tells it to. The last test
 * depends on the order of the writer's steps, because it checks after each failure which files are
 * still old and which are new.
 */
#include "addon_data/feed_addon.h"
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "test_values.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>

namespace mondrivak {
namespace {

using test::FaultyFileSystem;
using test::json;
using test::run;
using Op = FaultyFileSystem::Op;

// Opened without text mode, so line ends reach the comparison as they are on disk. A file that
// cannot be opened is reported here by name, and the empty result then fails the comparison too.
QByteArray golden(const QString& name) {
    QFile file(QStringLiteral(MONDRIVAK_ADDON_DATA_TEST_DIR "/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The golden Feed.lua is the written form of this feed, so the two change together. The key `end`
// is a reserved word in Lua and cannot stand as a bare name; `tags` covers an empty list.
const char* exampleFeed =
    "{\"schema\":1,\"events\":[{\"id\":\"7\",\"title\":\"Raid\",\"tags\":[]}],"
    "\"flags\":{\"end\":true}}";

TEST(ReadTocInterface, TakesTheFirstInterfaceLine) {
    // CR, U+2028 and U+2029 end a line as LF does, and the marker counts only at the start of a
    // line. Blanks around the value are dropped, even across empty lines and for U+00A0, U+3000
    // and U+FEFF, while those inside it stay, as in "110002, 40400".
    const std::pair<QString, QString> cases[] = {
        {u"## Interface: 110002\n## Title: x"_qs, u"110002"_qs},
        {u"## Interface:110002"_qs, u"110002"_qs},
        {u"## Interface: 110002\r\n## Version: 0.2.1\r\n"_qs, u"110002"_qs},
        {u"## Title: a\r## Interface: 5"_qs, u"5"_qs},
        {u"## Title: a\u2028## Interface: 6\u2029x"_qs, u"6"_qs},
        {u"## Interface: 1\n## Interface: 2\n"_qs, u"1"_qs},
        {u"x## Interface: 1\n## Interface: 2"_qs, u"2"_qs},
        {u"## Interface:   \n\n  110002 \t\n"_qs, u"110002"_qs},
        {u"## Interface: 110002, 40400 "_qs, u"110002, 40400"_qs},
        {u"## Interface:\u00A0\u3000 7 beta\uFEFF"_qs, u"7 beta"_qs},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(readTocInterface(text), value) << text.toStdString();

    // The marker must match exactly: one blank after ##, the capital I, nothing before it and the
    // colon right after the word. A marker with no value after it is refused like a missing one.
    const QString refused[] = {u""_qs,
                               u"##Interface: 1"_qs,
                               u"## interface: 1"_qs,
                               u" ## Interface: 1"_qs,
                               u"## Interface: "_qs,
                               u"## Interface :1"_qs};
    for (const QString& text : refused) {
        try {
            readTocInterface(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.text(), u"Mondrivak.toc non ha una riga ## Interface"_qs);
        }
    }
}

TEST(FeedTexts, MatchTheGoldenFilesByteForByte) {
    EXPECT_EQ(feedTocText(u"110002"_qs).toUtf8(), golden(u"Mondrivak_Feed.toc"_qs));
    EXPECT_EQ(feedLuaText(json(exampleFeed)), golden(u"Feed.lua"_qs));
    // A different interface number must not change the number of lines.
    EXPECT_EQ(feedTocText(u"1"_qs).count(u'\n'), 6);
    EXPECT_THROW(feedLuaText(Value(std::numeric_limits<double>::infinity())), Error);
}

TEST(FeedTexts, AKeptTextFailsForEveryInstallationThatAsks) {
    // The constructor must accept a feed that cannot be written; only text() throws, and it must
    // do so again on the second call instead of handing out an empty text.
    FeedLua refused(Value(std::numeric_limits<double>::infinity()));
    EXPECT_THROW(refused.text(), Error);
    EXPECT_THROW(refused.text(), Error);
    FeedLua kept(json(exampleFeed));
    EXPECT_EQ(kept.text().utf8(), golden(u"Feed.lua"_qs));
}

// A temporary directory holds both the shipped add-on, under shipped/, and the game installation,
// under wow/_retail_.
class WriteFeedAddonTest : public ::testing::Test {
protected:
    WriteFeedAddonTest()
        : scope(std::make_shared<FileScope>())
        , native(scope)
        , fs(native) {
        // native already shares this scope, so a grant made after its construction reaches it too.
        scope->grant(dir.path());
        // CR LF on purpose: the interface number must be read without the CR, and no CR may pass
        // into the files written.
        dir.write(u"shipped/Mondrivak/Mondrivak.toc"_qs,
                  "## Interface: 110002\r\n## Title: Mondrivak\r\n## Version: 0.2.1\r\n");
    }

    // Relative to the temporary directory. An empty name gives the feed folder with a trailing
    // slash, which callers chop off where they need the bare folder.
    QString feedFile(const QString& name) const {
        return u"wow/_retail_/Interface/AddOns/Mondrivak_Feed/"_qs + name;
    }
    // A new FeedLua for each call, so that no text or refusal kept from an earlier feed can affect
    // the next one.
    void write(const Value& feed) {
        FeedLua lua(feed);
        run(writeFeedAddon(fs, installation, lua, bundle));
    }
    QString failure(const Value& feed) {
        try {
            write(feed);
        } catch (const std::exception& error) {
            return describeError(error);
        }
        ADD_FAILURE() << "no failure";
        return {};
    }
    void writeOldFiles() const {
        dir.write(feedFile(u"Mondrivak_Feed.toc"_qs), "old toc");
        dir.write(feedFile(u"Feed.lua"_qs), "old feed");
    }

    // Members are built in this order: native needs scope, fs needs native, and installation and
    // bundle take their paths from dir.
    test::TempDir dir;
    std::shared_ptr<FileScope> scope;
    NativeFileSystem native;
    FaultyFileSystem fs;
    Installation installation{dir(u"wow/_retail_"_qs), u"_retail_"_qs, u"Retail"_qs, true};
    AddonBundle bundle{dir(u"shipped/Mondrivak"_qs), u"0.2.1"_qs};
};

TEST_F(WriteFeedAddonTest, CreatesTheFeedAddonAndRewritesItIdentically) {
    // Only the installation folder exists beforehand; Interface, AddOns and the feed folder must
    // come from the writer.
    dir.mkdir(u"wow/_retail_"_qs);
    write(json(exampleFeed));
    EXPECT_EQ(dir.read(feedFile(u"Mondrivak_Feed.toc"_qs)), golden(u"Mondrivak_Feed.toc"_qs));
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), golden(u"Feed.lua"_qs));

    dir.write(feedFile(u"notes.txt"_qs), "kept");
    // Forgets the first run, so that the list below holds the calls of the rewrite alone.
    fs.clearCalls();
    write(json(exampleFeed));
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), golden(u"Feed.lua"_qs));
    EXPECT_EQ(dir.read(feedFile(u"notes.txt"_qs)), QByteArray("kept"));
    EXPECT_FALSE(dir.exists(feedFile(u"Feed.lua.tmp"_qs)));

    const QString feedDir = dir(feedFile(QString()).chopped(1));
    // The shipped file is read before anything changes, and each file is written under a .tmp name
    // and then renamed over the old one. The table of contents comes before Feed.lua.
    EXPECT_EQ(fs.calls(),
              (QStringList{
                  u"readText "_qs + bundle.dir + u"/Mondrivak.toc"_qs,
                  u"mkdir "_qs + feedDir,
                  u"writeText "_qs + feedDir + u"/Mondrivak_Feed.toc.tmp"_qs,
                  u"rename "_qs + feedDir + u"/Mondrivak_Feed.toc.tmp "_qs + feedDir +
                      u"/Mondrivak_Feed.toc"_qs,
                  u"writeText "_qs + feedDir + u"/Feed.lua.tmp"_qs,
                  u"rename "_qs + feedDir + u"/Feed.lua.tmp "_qs + feedDir + u"/Feed.lua"_qs,
              }));
}

TEST_F(WriteFeedAddonTest, WritesUtf8WithLineFeedsOnly) {
    write(json("{\"user\":{\"battleTag\":\"Pippo#1234\"},\"events\":[{\"id\":\"e\",\"title\":"
               "\"Notte \\\"è\\\"\\r\\n😀\"}]}"));
    const QByteArray lua = dir.read(feedFile(u"Feed.lua"_qs));
    EXPECT_FALSE(lua.contains('\r'));
    EXPECT_FALSE(lua.startsWith("\xEF\xBB\xBF"));
    // Quotes and line ends inside a text become Lua escapes, while è and the emoji stay as their
    // raw UTF-8 bytes.
    EXPECT_TRUE(lua.contains("title = \"Notte \\\"\xC3\xA8\\\"\\r\\n\xF0\x9F\x98\x80\","));
    EXPECT_FALSE(dir.read(feedFile(u"Mondrivak_Feed.toc"_qs)).contains('\r'));
}

TEST_F(WriteFeedAddonTest, StopsAtTheFirstFailureLeavingWhatCameBefore) {
    const QString feedDir = dir(feedFile(QString()).chopped(1));

    // The shipped table of contents cannot be read: nothing changes.
    dir.write(u"shipped/Other/x"_qs, "");
    bundle.dir = dir(u"shipped/Other"_qs);
    EXPECT_EQ(failure(json(exampleFeed)), u"file non trovato"_qs);
    EXPECT_FALSE(dir.exists(feedFile(QString())));
    bundle.dir = dir(u"shipped/Mondrivak"_qs);

    // The feed folder cannot be created: no file is written.
    fs.failOn(Op::Mkdir, feedDir, 5, 1);
    EXPECT_EQ(
        failure(json(exampleFeed)),
        u"accesso negato: chiudi i programmi che usano la cartella o controlla i permessi"_qs);
    EXPECT_FALSE(dir.exists(feedFile(QString())));

    // No Interface line: the folder exists, both files unchanged.
    dir.write(u"shipped/Bare/Mondrivak.toc"_qs, "## Title: Mondrivak\n");
    bundle.dir = dir(u"shipped/Bare"_qs);
    EXPECT_EQ(failure(json(exampleFeed)), u"Mondrivak.toc non ha una riga ## Interface"_qs);
    // The folder is made before the Interface line is looked for, so it exists here although
    // neither file does.
    EXPECT_TRUE(dir.exists(feedFile(QString())));
    EXPECT_FALSE(dir.exists(feedFile(u"Feed.lua"_qs)));
    writeOldFiles();
    EXPECT_EQ(failure(json(exampleFeed)), u"Mondrivak.toc non ha una riga ## Interface"_qs);
    EXPECT_EQ(dir.read(feedFile(u"Mondrivak_Feed.toc"_qs)), QByteArray("old toc"));
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), QByteArray("old feed"));
    bundle.dir = dir(u"shipped/Mondrivak"_qs);

    // Writing the table of contents fails: both files unchanged.
    fs.failOn(Op::Rename, feedDir + u"/Mondrivak_Feed.toc.tmp"_qs, 32, 1);
    EXPECT_EQ(failure(json(exampleFeed)),
              u"file in uso da un altro programma (WoW, un antivirus o Esplora file)"_qs);
    EXPECT_EQ(dir.read(feedFile(u"Mondrivak_Feed.toc"_qs)), QByteArray("old toc"));
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), QByteArray("old feed"));

    // A number that Lua cannot hold: the new table of contents, the previous feed.
    writeOldFiles();
    // The feed's text is asked for only after the table of contents is in place, which is why that
    // file is new here.
    EXPECT_EQ(failure(Value::List{Value(-std::numeric_limits<double>::infinity())}),
              u"Numero non rappresentabile in Lua: -Infinity"_qs);
    EXPECT_EQ(dir.read(feedFile(u"Mondrivak_Feed.toc"_qs)), golden(u"Mondrivak_Feed.toc"_qs));
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), QByteArray("old feed"));

    // A feed that the game's Lua could not load is never written: the previous feed stays.
    writeOldFiles();
    // 301 lists inside each other, the first one and 300 around it.
    Value deep = Value::List{};
    for (int i = 0; i < 300; ++i)
        deep = Value::List{deep};
    EXPECT_EQ(failure(deep), u"il gioco non potrebbe caricarli: troppi livelli annidati"_qs);
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), QByteArray("old feed"));
    EXPECT_FALSE(dir.exists(feedFile(u"Feed.lua.tmp"_qs)));

    // Writing Feed.lua fails: the new table of contents, the previous feed.
    writeOldFiles();
    fs.failOn(Op::WriteText, feedDir + u"/Feed.lua.tmp"_qs, 112, 1);
    EXPECT_EQ(failure(json(exampleFeed)), u"disco pieno"_qs);
    EXPECT_EQ(dir.read(feedFile(u"Mondrivak_Feed.toc"_qs)), golden(u"Mondrivak_Feed.toc"_qs));
    EXPECT_EQ(dir.read(feedFile(u"Feed.lua"_qs)), QByteArray("old feed"));
}

} // namespace
} // namespace mondrivak
