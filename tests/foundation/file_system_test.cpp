#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "foundation/paths.h"
#include "foundation/ports.h"
#include "foundation/texts.h"
#include "support/faulty_file_system.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace mondrivak;
using namespace mondrivak::test;
using Op = FaultyFileSystem::Op;

namespace {

// The same contract holds for the program's port and for the test port that wraps it.
class FileSystemContract : public ::testing::TestWithParam<bool> {
protected:
    FileSystemContract()
        : scope(std::make_shared<FileScope>())
        , native(scope)
        , faulty(native) {
        scope->grant(dir.path());
    }

    FileSystemPort& fs() { return GetParam() ? static_cast<FileSystemPort&>(faulty) : native; }

    TempDir dir;
    std::shared_ptr<FileScope> scope;
    NativeFileSystem native;
    FaultyFileSystem faulty;
};

QStringList names(const QList<DirEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.name + (e.isLink        ? QStringLiteral("@")
                         : e.isDirectory ? QStringLiteral("/")
                                         : QString());
    out.sort();
    return out;
}

// The port's disk calls in their order, each with the path it concerns: a descriptor is known by
// the path it was opened for. The calls come from the port's worker threads.
class RecordingDiskCalls final : public DiskCalls {
public:
    struct Call {
        QString kind; // "write", "flush" or "rename"
        QString path;
        QString to;
    };

    int open(const char* path, int flags, mode_t mode) const override {
        const int fd = DiskCalls::open(path, flags, mode);
        const int error = errno;
        if (fd >= 0) {
            const QMutexLocker lock(&m_mutex);
            m_paths[fd] = QFile::decodeName(path);
        }
        errno = error;
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) const override {
        return record({QStringLiteral("write"), pathOf(fd), {}}, DiskCalls::write(fd, data, size));
    }
    int fsync(int fd) const override {
        return record({QStringLiteral("flush"), pathOf(fd), {}}, DiskCalls::fsync(fd));
    }
    int rename(const char* from, const char* to) const override {
        return record({QStringLiteral("rename"), QFile::decodeName(from), QFile::decodeName(to)},
                      DiskCalls::rename(from, to));
    }

    std::vector<Call> calls() const {
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    QString pathOf(int fd) const {
        const QMutexLocker lock(&m_mutex);
        return m_paths[fd];
    }
    template <typename R> R record(Call call, R result) const {
        const int error = errno;
        const QMutexLocker lock(&m_mutex);
        m_calls.push_back(std::move(call));
        errno = error;
        return result;
    }

    mutable QMutex m_mutex;
    mutable std::map<int, QString> m_paths;
    mutable std::vector<Call> m_calls;
};

bool isUnder(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

// What a power cut may not undo: each rename puts in place only what is on the disk already
// (every file written under what moves flushed after its last write, and every folder between
// that file and what moves), and the folder it lands in is flushed before anything else is
// written or moved. Gives what is missing, one line each.
QStringList unflushedRenames(const std::vector<RecordingDiskCalls::Call>& calls) {
    QStringList missing;
    const auto flushedBetween = [&](const QString& path, std::size_t after, std::size_t before) {
        for (std::size_t at = after + 1; at < before; ++at) {
            if (calls[at].kind == u"flush" && calls[at].path == path)
                return true;
        }
        return false;
    };
    for (std::size_t rename = 0; rename < calls.size(); ++rename) {
        if (calls[rename].kind != u"rename")
            continue;
        const QString& from = calls[rename].path;
        const QString& to = calls[rename].to;
        std::map<QString, std::size_t> lastWrites;
        for (std::size_t at = 0; at < rename; ++at) {
            if (calls[at].kind == u"write" && isUnder(calls[at].path, from))
                lastWrites[calls[at].path] = at;
        }
        for (const auto& [file, written] : lastWrites) {
            for (QString path = file; isUnder(path, from); path = parentPath(path)) {
                if (!flushedBetween(path, written, rename))
                    missing << QStringLiteral("not flushed before %1 moved: %2").arg(from, path);
            }
        }
        std::size_t next = rename + 1;
        while (next < calls.size() && calls[next].kind == u"flush")
            ++next;
        if (!flushedBetween(parentPath(to), rename, next))
            missing << QStringLiteral("folder not flushed after %1 moved in: %2")
                           .arg(to, parentPath(to));
    }
    return missing;
}

// Stops whoever opens the folder until `meanwhile` has run on the gate's own thread, once: a
// fanotify permission event, which only root may ask for. Nothing is slept: the opener waits for
// the answer.
class OpenGate {
public:
    OpenGate(const QString& folder, std::function<void()> meanwhile)
        : m_meanwhile(std::move(meanwhile))
        , m_fanotify(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC))
        , m_stop(::eventfd(0, EFD_CLOEXEC)) {
        m_set = m_fanotify >= 0 &&
                ::fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                                QFile::encodeName(folder).constData()) == 0;
        if (m_set)
            m_thread = std::thread([this] { answer(); });
    }
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;
    ~OpenGate() {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_fanotify >= 0)
            ::close(m_fanotify);
        ::close(m_stop);
    }

    bool isSet() const { return m_set; }
    bool opened() const { return m_opened; }

private:
    void answer() {
        pollfd waits[] = {{m_fanotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
        while (::poll(waits, 2, -1) > 0 && !(waits[1].revents & POLLIN)) {
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t length = ::read(m_fanotify, buffer, sizeof buffer);
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                 FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                if (!m_opened.exchange(true)) {
                    m_meanwhile();
                    ::fanotify_mark(m_fanotify, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
                }
                const fanotify_response response{event->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t written =
                    ::write(m_fanotify, &response, sizeof response);
                ::close(event->fd);
            }
        }
    }

    std::function<void()> m_meanwhile;
    int m_fanotify;
    int m_stop;
    bool m_set = false;
    std::atomic<bool> m_opened = false;
    std::thread m_thread;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Ports, FileSystemContract, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Faulty" : "Native"; });

TEST_P(FileSystemContract, WriteCreatesParentsReplacesAndReadsBack) {
    run(fs().writeText(dir("a/b/c.txt"), QStringLiteral("première")));
    run(fs().writeText(dir("a/b/c.txt"), QStringLiteral("x\ny")));
    EXPECT_EQ(dir.read(QStringLiteral("a/b/c.txt")), QByteArray("x\ny"));
    EXPECT_EQ(run(fs().readText(dir("a/b/c.txt"))), QStringLiteral("x\ny"));
    EXPECT_TRUE(run(fs().exists(dir("a/b"))));
    EXPECT_FALSE(run(fs().exists(dir("a/nope"))));
}

TEST_P(FileSystemContract, ReadDropsTheByteOrderMarkAndReplacesBadBytes) {
    dir.write(QStringLiteral("bom.txt"), QByteArray("\xEF\xBB\xBFok\xFF"));
    EXPECT_EQ(run(fs().readText(dir("bom.txt"))), QStringLiteral("ok\uFFFD"));
    EXPECT_THROW(run(fs().readText(dir("missing.txt"))), Error);
}

TEST_P(FileSystemContract, ReadsOnlyRegularFilesUpToTheBound) {
    // What is not a regular file fails at once, also behind a link; a pipe without a writer would
    // block a read for ever.
    dir.fifo(QStringLiteral("pipe"));
    dir.symlink(dir("pipe"), QStringLiteral("pipe-link"));
    dir.symlink(QStringLiteral("/dev/zero"), QStringLiteral("zero-link"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir("socket"));
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"pipe", "pipe-link", "zero-link", "socket"}) {
        const QString path = dir(QString::fromLatin1(name));
        try {
            run(fs().readText(path));
            ADD_FAILURE() << name << " was read";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), foundationTexts::notRegularFile(path));
        }
    }
    ::close(listener);

    dir.write(QStringLiteral("at-bound"), QByteArray(maxTextFileBytes, 'a'));
    EXPECT_EQ(run(fs().readText(dir("at-bound"))).size(), maxTextFileBytes);
    dir.write(QStringLiteral("past-bound"), QByteArray(maxTextFileBytes + 1, 'a'));
    try {
        run(fs().readText(dir("past-bound")));
        ADD_FAILURE() << "a file past the bound was read";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), foundationTexts::fileTooLarge(maxTextFileBytes, dir("past-bound")));
    }
}

TEST_P(FileSystemContract, WritesReplaceAPipeInsteadOfWaitingForAReader) {
    dir.fifo(QStringLiteral("Feed.lua.tmp"));
    dir.fifo(QStringLiteral("copy"));
    run(writeAtomic(fs(), dir("Feed.lua"), QStringLiteral("feed")));
    EXPECT_EQ(dir.read(QStringLiteral("Feed.lua")), QByteArray("feed"));
    run(fs().copyFile(dir("Feed.lua"), dir("copy")));
    EXPECT_EQ(dir.read(QStringLiteral("copy")), QByteArray("feed"));
}

TEST_P(FileSystemContract, ListsEntriesWithFlagsAndMissingFoldersEmpty) {
    dir.write(QStringLiteral("d/file"), "1");
    dir.mkdir(QStringLiteral("d/sub"));
    dir.symlink(dir("d/sub"), QStringLiteral("d/link"));
    dir.symlink(dir("nowhere"), QStringLiteral("d/broken"));
    EXPECT_EQ(names(run(fs().listDir(dir("d")))),
              (QStringList{"broken@", "file", "link@", "sub/"}));
    EXPECT_TRUE(run(fs().listDir(dir("none"))).isEmpty());
    // Listing goes through a link; a dangling one is nothing there.
    dir.write(QStringLiteral("d/sub/inner"), "2");
    EXPECT_EQ(names(run(fs().listDir(dir("d/link")))), QStringList{"inner"});
    EXPECT_TRUE(run(fs().listDir(dir("d/broken"))).isEmpty());
    dir.mkdir(QStringLiteral("empty"));
    EXPECT_TRUE(run(fs().listDir(dir("empty"))).isEmpty());
    EXPECT_THROW(run(fs().listDir(dir("d/file"))), Error);
}

TEST_P(FileSystemContract, RemoveIsRecursiveAndNeverFollowsLinks) {
    dir.write(QStringLiteral("target/keep.txt"), "keep");
    dir.write(QStringLiteral("tree/a/b.txt"), "b");
    dir.symlink(dir("target"), QStringLiteral("tree/link"));
    dir.symlink(dir("target"), QStringLiteral("toplink"));
    dir.symlink(dir("gone"), QStringLiteral("broken"));

    // Presence follows links; removal takes the link itself, dangling or not.
    EXPECT_TRUE(run(fs().exists(dir("toplink"))));
    EXPECT_FALSE(run(fs().exists(dir("broken"))));
    run(fs().remove(dir("tree")));
    run(fs().remove(dir("toplink")));
    run(fs().remove(dir("broken")));
    run(fs().remove(dir("nothing/here")));

    EXPECT_FALSE(dir.exists(QStringLiteral("tree")));
    EXPECT_FALSE(dir.exists(QStringLiteral("toplink")));
    EXPECT_FALSE(dir.exists(QStringLiteral("broken")));
    EXPECT_EQ(dir.read(QStringLiteral("target/keep.txt")), QByteArray("keep"));
}

TEST_P(FileSystemContract, RenameAndCopyReplaceTheTarget) {
    dir.write(QStringLiteral("a.txt"), "new");
    dir.write(QStringLiteral("b.txt"), "old");
    run(fs().rename(dir("a.txt"), dir("b.txt")));
    EXPECT_EQ(dir.read(QStringLiteral("b.txt")), QByteArray("new"));
    EXPECT_FALSE(dir.exists(QStringLiteral("a.txt")));

    dir.write(QStringLiteral("c.txt"), "older and longer");
    run(fs().copyFile(dir("b.txt"), dir("c.txt")));
    EXPECT_EQ(dir.read(QStringLiteral("c.txt")), QByteArray("new"));

    // A link at the target is replaced, never written through.
    dir.write(QStringLiteral("victim.txt"), "safe");
    dir.symlink(dir("victim.txt"), QStringLiteral("out.txt"));
    run(fs().copyFile(dir("b.txt"), dir("out.txt")));
    dir.symlink(dir("victim.txt"), QStringLiteral("victim-link.tmp"));
    run(fs().writeText(dir("victim-link.tmp"), QString()));
    EXPECT_EQ(dir.read(QStringLiteral("victim-link.tmp")), QByteArray());
    EXPECT_EQ(dir.read(QStringLiteral("victim.txt")), QByteArray("safe"));
    EXPECT_EQ(dir.read(QStringLiteral("out.txt")), QByteArray("new"));
}

TEST_P(FileSystemContract, FailuresCarryTheWindowsCode) {
    dir.write(QStringLiteral("full"), "x");
    dir.write(QStringLiteral("folder/x"), "x");
    try {
        run(fs().mkdir(dir("full/sub")));
        FAIL() << "mkdir below a file succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(describeError(e), QStringLiteral("cartella non trovata"));
    }
    dir.mkdir(QStringLiteral("other/y"));
    try {
        run(fs().rename(dir("folder"), dir("other")));
        FAIL() << "rename over a non-empty folder succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(describeError(e), QStringLiteral("la cartella non è vuota"));
    }
}

TEST_P(FileSystemContract, StorageLoadsAbsentSavesAtomically) {
    auto storage = makeFileStorage(fs(), dir("data/state.json"));
    EXPECT_EQ(run(storage->load()), std::nullopt);
    run(storage->save(QStringLiteral("{\"a\":1}")));
    run(storage->save(QStringLiteral("{}")));
    EXPECT_EQ(run(storage->load()), std::optional<QString>(QStringLiteral("{}")));
    EXPECT_FALSE(dir.exists(QStringLiteral("data/state.json.tmp")));
}

// What the program puts in place by a rename (state.json and the feed through a temporary file,
// the addon through a staging folder swapped in) survives a power cut at any moment.
TEST(NativeFileSystem, PutsInPlaceOnlyWhatIsOnTheDisk) {
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    auto recorder = std::make_shared<RecordingDiskCalls>();
    NativeFileSystem fs(scope, recorder);
    dir.write(QStringLiteral("shipped/Mondrivak.toc"), "## Version: 2");
    dir.write(QStringLiteral("shipped/Libs/Lib.lua"), "lib");
    dir.write(QStringLiteral("AddOns/Mondrivak/Mondrivak.toc"), "## Version: 1");
    // A folder that players link into the game from elsewhere.
    dir.mkdir(QStringLiteral("Elsewhere"));
    dir.symlink(dir("Elsewhere"), QStringLiteral("Linked"));

    run(writeAtomic(fs, dir("state.json"), QStringLiteral("{}")));
    run(writeAtomic(fs, dir("Linked/Feed.lua"), QStringLiteral("Feed = {}")));
    run(copyDir(fs, dir("shipped"), dir("AddOns/.mondrivak-staging")));
    run(fs.rename(dir("AddOns/Mondrivak"), dir("AddOns/.mondrivak-old")));
    run(fs.rename(dir("AddOns/.mondrivak-staging"), dir("AddOns/Mondrivak")));
    EXPECT_EQ(dir.read(QStringLiteral("AddOns/Mondrivak/Libs/Lib.lua")), QByteArray("lib"));

    const auto calls = recorder->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& call) { return call.kind == u"rename"; }),
              4);
    for (const QString& line : unflushedRenames(calls))
        ADD_FAILURE() << line.toStdString();
}

// The removal holds each folder of the tree open while it empties it and removes relative to it:
// a folder renamed away and replaced by a link to a folder outside, as the removal opens it,
// cannot lead it there.
TEST(NativeFileSystem, ARemovalNeverLeavesTheTreeItWasGiven) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "stopping a removal as it opens a folder needs root";
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem fs(scope);
    dir.write(QStringLiteral("tree/sub/a"), "a");
    dir.write(QStringLiteral("tree/sub/Docs/notes.txt"), "notes");
    dir.write(QStringLiteral("Elsewhere/Docs/precious.txt"), "precious");
    const QByteArray sub = QFile::encodeName(dir("tree/sub"));
    const QByteArray away = QFile::encodeName(dir("away"));
    const QByteArray elsewhere = QFile::encodeName(dir("Elsewhere"));
    std::atomic<bool> swapped = false;
    const OpenGate gate(dir("tree/sub"), [&] {
        swapped = ::rename(sub.constData(), away.constData()) == 0 &&
                  ::symlink(elsewhere.constData(), sub.constData()) == 0;
    });
    if (!gate.isSet())
        GTEST_SKIP() << "fanotify refused: " << std::strerror(errno);

    // The folder is emptied through the descriptor held open, wherever it went meanwhile. What
    // is found under its name after, the link, is never entered: GCC 12's remove_all stops there
    // ("Not a directory"), and the next removal takes the link itself.
    try {
        run(fs.remove(dir("tree")));
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("(os error 3)"))) << e.text().toStdString();
    }
    EXPECT_TRUE(gate.opened());
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(QDir(dir("away")).isEmpty());
    run(fs.remove(dir("tree")));
    EXPECT_FALSE(dir.exists(QStringLiteral("tree")));
    EXPECT_EQ(dir.read(QStringLiteral("Elsewhere/Docs/precious.txt")), QByteArray("precious"));
}

TEST(CopyDir, CopiesDepthFirstSkipsLinksAndKeepsOtherFiles) {
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem native(scope);
    FaultyFileSystem fs(native);

    dir.write(QStringLiteral("src/a.toc"), "toc");
    dir.write(QStringLiteral("src/sub/deep/x.lua"), "x");
    dir.symlink(dir("src/sub"), QStringLiteral("src/linked"));
    dir.write(QStringLiteral("dst/a.toc"), "old");
    dir.write(QStringLiteral("dst/extra"), "stays");

    run(copyDir(fs, dir("src"), dir("dst")));
    EXPECT_EQ(dir.read(QStringLiteral("dst/a.toc")), QByteArray("toc"));
    EXPECT_EQ(dir.read(QStringLiteral("dst/sub/deep/x.lua")), QByteArray("x"));
    EXPECT_EQ(dir.read(QStringLiteral("dst/extra")), QByteArray("stays"));
    EXPECT_FALSE(dir.exists(QStringLiteral("dst/linked")));

    run(copyDir(fs, dir("missing"), dir("empty-target")));
    EXPECT_TRUE(dir.exists(QStringLiteral("empty-target")));

    fs.failOn(Op::CopyFile, dir("src/sub/deep/x.lua"), 5);
    try {
        run(copyDir(fs, dir("src"), dir("dst2")));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("(os error 5)")));
    }
}

TEST(WriteAtomic, ReplacesThroughTheTemporaryFileAndKeepsTheOldTextOnFailure) {
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem native(scope);
    FaultyFileSystem fs(native);
    const QString file = dir("Feed.lua");

    dir.write(QStringLiteral("Feed.lua"), "old");
    run(writeAtomic(fs, file, QStringLiteral("new")));
    EXPECT_EQ(fs.calls(),
              (QStringList{QStringLiteral("writeText ") + file + QStringLiteral(".tmp"),
                           QStringLiteral("rename ") + file + QStringLiteral(".tmp ") + file}));
    EXPECT_EQ(dir.read(QStringLiteral("Feed.lua")), QByteArray("new"));
    EXPECT_FALSE(dir.exists(QStringLiteral("Feed.lua.tmp")));

    // A write that fails part-way leaves its part in the temporary file, a rename that fails the
    // whole new text; either way the old text stays, and the next write replaces what was left.
    const QString temporary = file + QStringLiteral(".tmp");
    fs.failOn(Op::WriteText, temporary, 112, 1, FaultyFileSystem::When::After);
    fs.failOn(Op::Rename, temporary, 32, 1);
    for (const char* failing : {"writeText", "rename"}) {
        SCOPED_TRACE(failing);
        fs.clearCalls();
        EXPECT_THROW(run(writeAtomic(fs, file, QStringLiteral("newer"))), Error);
        EXPECT_EQ(fs.calls().constLast().section(u' ', 0, 0), QString::fromLatin1(failing));
        EXPECT_EQ(dir.read(QStringLiteral("Feed.lua")), QByteArray("new"));
        EXPECT_EQ(dir.read(QStringLiteral("Feed.lua.tmp")), QByteArray("newer"));
    }
    run(writeAtomic(fs, file, QStringLiteral("newest")));
    EXPECT_EQ(dir.read(QStringLiteral("Feed.lua")), QByteArray("newest"));
    EXPECT_FALSE(dir.exists(QStringLiteral("Feed.lua.tmp")));
}

// A write that failed leaves its temporary file, which a copy or a restore from a backup may leave
// without the right to write it: the program's own file is given the right, never what a link in
// its place leads to, nor another account's file.
TEST(WriteAtomic, WritesOverALeftoverTemporaryFileWithoutTheRightToWrite) {
    TempDir dir;
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem fs(scope);
    const auto modeOf = [&](const char* name) {
        struct stat st {};
        ::lstat(QFile::encodeName(dir(QString::fromLatin1(name))).constData(), &st);
        return st.st_mode & 07777;
    };
    const auto readOnly = [&](const char* name) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir(QString::fromLatin1(name))).constData(), 0444), 0);
    };

    dir.write(QStringLiteral("Feed.lua.tmp"), "part");
    readOnly("Feed.lua.tmp");
    run(writeAtomic(fs, dir("Feed.lua"), QStringLiteral("feed")));
    EXPECT_EQ(dir.read(QStringLiteral("Feed.lua")), QByteArray("feed"));
    // Root writes whatever the mode says: that the right was given shows in the mode.
    EXPECT_EQ(modeOf("Feed.lua"), 0644u);

    dir.write(QStringLiteral("victim"), "safe");
    readOnly("victim");
    dir.symlink(dir("victim"), QStringLiteral("state.json.tmp"));
    run(writeAtomic(fs, dir("state.json"), QStringLiteral("{}")));
    EXPECT_EQ(dir.read(QStringLiteral("state.json")), QByteArray("{}"));
    EXPECT_EQ(dir.read(QStringLiteral("victim")), QByteArray("safe"));
    EXPECT_EQ(modeOf("victim"), 0444u);

    if (::geteuid() != 0)
        return; // giving a file to another account needs root
    dir.write(QStringLiteral("theirs"), "theirs");
    readOnly("theirs");
    ASSERT_EQ(::chown(QFile::encodeName(dir("theirs")).constData(), 65534, 65534), 0);
    run(fs.writeText(dir("theirs"), QStringLiteral("root's")));
    EXPECT_EQ(modeOf("theirs"), 0444u);
}

// A small file system of its own, mounted for the test; only root may mount one.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& path)
        : m_path(QFile::encodeName(path)) {
        if (::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0700") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const char* error() const { return m_error; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    const char* m_error = "";
};

TEST(WriteAtomic, AFullDiskKeepsTheOldText) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    TempDir dir;
    dir.mkdir(QStringLiteral("small"));
    SmallFileSystem small(dir("small"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system: " << small.error();
    auto scope = std::make_shared<FileScope>();
    scope->grant(dir.path());
    NativeFileSystem fs(scope);

    run(writeAtomic(fs, dir("small/Feed.lua"), QStringLiteral("old")));
    // Larger than the whole file system: the write stops part-way, and its part stays.
    try {
        run(writeAtomic(fs, dir("small/Feed.lua"), QString(200 * 1024, u'x')));
        FAIL() << "a file larger than the disk was written";
    } catch (const Error& e) {
        EXPECT_EQ(describeError(e), QStringLiteral("disco pieno"));
    }
    EXPECT_EQ(dir.read(QStringLiteral("small/Feed.lua")), QByteArray("old"));
    EXPECT_TRUE(dir.exists(QStringLiteral("small/Feed.lua.tmp")));

    // The part is the one file that this path leaves: the next write, which fits, replaces it.
    run(writeAtomic(fs, dir("small/Feed.lua"), QString(16 * 1024, u'y')));
    EXPECT_EQ(dir.read(QStringLiteral("small/Feed.lua")), QByteArray(16 * 1024, 'y'));
    EXPECT_FALSE(dir.exists(QStringLiteral("small/Feed.lua.tmp")));
}
