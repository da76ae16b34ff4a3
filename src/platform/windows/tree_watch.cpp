#include "platform/windows/tree_watch.h"

#include "platform/windows/system_error.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <windows.h>

namespace mondrivak::platform::win32 {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Names made, removed and renamed, and files written: the game writes its files in place or by
// replacing them.
constexpr DWORD changesRead = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                              FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                              FILE_NOTIFY_CHANGE_CREATION;
// Folders made, removed and renamed: a link's target is a folder, a junction or a link to one.
constexpr DWORD namesRead = FILE_NOTIFY_CHANGE_DIR_NAME;
// The most that a read on a network share takes.
constexpr std::size_t bufferBytes = 64 * 1024;

std::wstring withSeparators(std::wstring path, wchar_t separator) {
    std::replace(path.begin(), path.end(), separator == L'\\' ? L'/' : L'\\', separator);
    return path;
}

std::wstring native(const std::wstring& path) {
    return withSeparators(path, L'\\');
}

std::wstring reported(const std::wstring& path) {
    return withSeparators(path, L'/');
}

std::wstring withoutTrailingSeparator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// A drive named without its root ("C:") is the drive's current folder to the system.
std::wstring openable(const std::wstring& path) {
    return path.size() == 2 && path[1] == L':' ? path + L'\\' : path;
}

// Windows compares names ignoring case.
bool sameNames(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), int(a.size()), b.data(),
                                                        int(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether `path` is `folder` or a path below it.
bool isAtOrBelow(std::wstring_view path, std::wstring_view folder) {
    if (path.size() < folder.size() || !sameNames(path.substr(0, folder.size()), folder))
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' ||
           path[folder.size()] == L'/';
}

// ReadDirectoryChangesW may name a file by its short (8.3) name, which has a "~"; while the file
// is there, its long name is known.
std::wstring longNamed(const std::wstring& path) {
    if (path.find(L'~') == std::wstring::npos)
        return path;
    std::wstring out(GetLongPathNameW(path.c_str(), nullptr, 0), L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), out.data(), DWORD(out.size()));
    if (length == 0 || length >= out.size())
        return path;
    out.resize(length);
    return out;
}

struct Folder {
    FileIdentity identity;
    // The system's final path of it, "\" separators, as the watch's events name what is below.
    std::wstring real;
};

std::optional<Folder> folderOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    std::wstring real(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, real.data(), DWORD(real.size()), 0);
        if (length == 0)
            return std::nullopt;
        if (length < real.size()) {
            real.resize(length);
            break;
        }
        real.resize(length);
    }
    const FileIdentity identity{information.dwVolumeSerialNumber,
                                (std::uint64_t(information.nFileIndexHigh) << 32) |
                                    information.nFileIndexLow};
    return Folder{identity, withoutTrailingSeparator(std::move(real))};
}

// The folder that holds a real path, "\\?\C:\" for "\\?\C:\WTF"; nothing for a volume's root.
std::optional<std::wstring> holderOf(const std::wstring& real) {
    const std::size_t at = real.find_last_of(L'\\');
    if (at == std::wstring::npos || at == 0 || real.compare(0, at, L"\\\\?") == 0)
        return std::nullopt;
    std::wstring holder = real.substr(0, at);
    // "C:" is the drive's current folder to the system.
    return holder.back() == L':' ? holder + L'\\' : holder;
}

// The folder at the path, links followed; nothing when no folder is there.
std::optional<Folder> folderAt(const std::wstring& path) {
    const HANDLE handle = CreateFileW(openable(native(path)).c_str(), 0, shareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    auto folder = folderOf(handle);
    CloseHandle(handle);
    return folder;
}

} // namespace

// One held handle with its read.
struct TreeWatch::Reader {
    // The path whose folder it stands for, which may lead through links.
    std::wstring path;
    FileIdentity identity;
    // Where the folder is, as the events name what is below it.
    std::wstring real;
    Hold hold = Hold::tree;
    // Read for its names: the real paths of the folders in it that the watch awaits.
    std::vector<std::wstring> awaited;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool reading = false;
    // FILE_NOTIFY_INFORMATION records are aligned on DWORDs.
    std::vector<DWORD> buffer = std::vector<DWORD>(bufferBytes / sizeof(DWORD));
};

TreeWatch::TreeWatch(std::wstring path, std::wstring top, ReadWaits& waits, const DiskCalls& calls)
    : m_path(withoutTrailingSeparator(native(path)))
    , m_reported(reported(m_path))
    , m_waits(waits)
    , m_calls(calls) {
    const std::wstring topPath = withoutTrailingSeparator(native(top));
    // A top that is not above the path leaves the path as the highest folder held.
    if (topPath.empty() || !isAtOrBelow(m_path, topPath)) {
        m_top = m_path;
        return;
    }
    m_top = topPath;
    if (m_path.size() > topPath.size())
        m_fromTop = m_path.substr(topPath.size() + 1);
}

TreeWatch::~TreeWatch() {
    for (const auto& reader : m_readers)
        closeReader(*reader);
}

void TreeWatch::start() {
    renew(false);
    m_started = true;
}

void TreeWatch::check() {
    renew(false);
}

// Lets go of each handle that no longer stands for what its path opens to, then walks every
// tree from the path: the folders reached without a link first, then each link's target that
// no tree holds yet, each watched by the first handle whose folder holds it, or by a handle of
// its own. Handles that serve no tree, nor await one's name, then go. A tree taken up after the
// start is new: its files are reported, as is the name of a tree that went.
void TreeWatch::renew(bool everyFile) {
    for (auto& reader : m_readers) {
        if (fileIdentity(openable(native(reader->path))) != reader->identity) {
            closeReader(*reader);
            reader.reset();
        }
    }
    std::erase(m_readers, nullptr);
    const bool hasTop = std::any_of(m_readers.begin(), m_readers.end(),
                                    [](const auto& reader) { return reader->hold == Hold::top; }) ||
                        openReader(m_top, m_top, Hold::top);
    if (hasTop) {
        // Wine reads a recursive watch's changes in a folder that was there before the watch
        // began only once the folder has been opened since (the walk below opens every folder
        // in the trees): the folders on the way are opened for it. Windows needs none of this.
        for (std::size_t at = m_fromTop.find(L'\\'); at != std::wstring::npos;
             at = m_fromTop.find(L'\\', at + 1))
            folderAt(m_top + L'\\' + m_fromTop.substr(0, at));
    }

    std::vector<Tree> trees;
    if (const auto root = folderAt(m_path))
        trees.push_back(Tree{root->identity, root->real, m_reported});
    std::vector<const Reader*> serving;
    for (std::size_t at = 0; at < trees.size(); ++at) {
        const Tree tree = trees[at];
        // Opened before the walk, so that nothing made during it goes unseen; on the folder
        // itself, never on a link on the way to it.
        const Reader* reader = readerCovering(tree.real);
        if (!reader)
            reader = openReader(tree.real, tree.reached, Hold::tree);
        if (reader)
            serving.push_back(reader);
        const bool isNew = std::none_of(m_trees.begin(), m_trees.end(), [&](const Tree& known) {
            return known.identity == tree.identity && sameNames(known.real, tree.real) &&
                   sameNames(known.reached, tree.reached);
        });
        if (m_started && isNew)
            note(tree.reached);
        walk(tree.reached, tree.real, everyFile || (m_started && isNew), trees);
    }
    for (const Tree& known : m_trees) {
        const bool gone = std::none_of(trees.begin(), trees.end(), [&](const Tree& tree) {
            return sameNames(known.reached, tree.reached);
        });
        if (gone)
            note(known.reached);
    }
    awaitNames(trees, serving);
    m_trees = std::move(trees);

    for (auto& reader : m_readers) {
        if (reader->hold != Hold::top &&
            std::find(serving.begin(), serving.end(), reader.get()) == serving.end()) {
            closeReader(*reader);
            reader.reset();
        }
    }
    std::erase(m_readers, nullptr);
}

// Reads the folder that holds each tree's folder out of the top's tree for that folder's name,
// and, while the path's folder is missing, the folder it would be made in for its name, unless a
// recursive read sees them: nothing else tells of such a folder renamed away, removed, or made
// anew.
void TreeWatch::awaitNames(const std::vector<Tree>& trees, std::vector<const Reader*>& serving) {
    const auto topAt = std::find_if(m_readers.begin(), m_readers.end(),
                                    [](const auto& reader) { return reader->hold == Hold::top; });
    const Reader* const top = topAt != m_readers.end() ? topAt->get() : nullptr;
    std::vector<std::wstring> awaited;
    for (const Tree& tree : trees)
        awaited.push_back(tree.real);
    if (trees.empty() && !m_fromTop.empty()) {
        const std::size_t at = m_path.find_last_of(L'\\');
        if (const auto holder = folderAt(m_path.substr(0, at)))
            awaited.push_back(holder->real + m_path.substr(at));
    }
    // A name that a recursive read sees already: one within the top's tree (the top's own too,
    // whose folder above is never held), or one in a folder that a tree's read covers.
    const auto seen = [&](const std::wstring& real, const std::wstring& holder) {
        return (top && isAtOrBelow(real, top->real)) ||
               std::any_of(serving.begin(), serving.end(), [&](const Reader* reader) {
                   return reader->hold == Hold::tree && isAtOrBelow(holder, reader->real);
               });
    };
    for (auto& reader : m_readers)
        reader->awaited.clear();
    for (const std::wstring& real : awaited) {
        const auto holder = holderOf(real);
        if (!holder || seen(real, *holder))
            continue;
        const auto at = std::find_if(m_readers.begin(), m_readers.end(), [&](const auto& reader) {
            return reader->hold == Hold::names &&
                   sameNames(reader->real, withoutTrailingSeparator(*holder));
        });
        Reader* reader = at != m_readers.end() ? at->get() : nullptr;
        if (!reader)
            reader = openReader(*holder, *holder, Hold::names);
        if (!reader)
            continue;
        reader->awaited.push_back(real);
        serving.push_back(reader);
    }
}

TreeWatch::Reader* TreeWatch::openReader(const std::wstring& folder, const std::wstring& path,
                                         Hold hold) {
    const HANDLE handle =
        m_calls.createFile(openable(native(folder)).c_str(), FILE_LIST_DIRECTORY, shareAll,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    const auto opened = folderOf(handle);
    const HANDLE event = opened ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (!event) {
        CloseHandle(handle);
        return nullptr;
    }
    auto reader = std::make_unique<Reader>();
    reader->path = path;
    reader->identity = opened->identity;
    reader->real = opened->real;
    reader->hold = hold;
    reader->handle = handle;
    reader->overlapped.hEvent = event;
    if (!startRead(*reader)) {
        CloseHandle(handle);
        CloseHandle(event);
        return nullptr;
    }
    m_waits.waitFor(event);
    m_readers.push_back(std::move(reader));
    return m_readers.back().get();
}

void TreeWatch::closeReader(Reader& reader) {
    m_waits.stopWaiting(reader.overlapped.hEvent);
    if (reader.reading) {
        // The buffer is the system's until the read has ended.
        CancelIoEx(reader.handle, &reader.overlapped);
        DWORD bytes = 0;
        GetOverlappedResult(reader.handle, &reader.overlapped, &bytes, TRUE);
    }
    CloseHandle(reader.handle);
    CloseHandle(reader.overlapped.hEvent);
}

bool TreeWatch::startRead(Reader& reader) {
    const HANDLE event = reader.overlapped.hEvent;
    reader.overlapped = OVERLAPPED{};
    reader.overlapped.hEvent = event;
    const bool names = reader.hold == Hold::names;
    reader.reading = ReadDirectoryChangesW(reader.handle, reader.buffer.data(), DWORD(bufferBytes),
                                           !names, names ? namesRead : changesRead, nullptr,
                                           &reader.overlapped, nullptr);
    return reader.reading;
}

// The recursive read that sees what happens at the real path.
const TreeWatch::Reader* TreeWatch::readerCovering(const std::wstring& real) const {
    for (const auto& reader : m_readers) {
        if (reader->hold != Hold::names && isAtOrBelow(real, reader->real))
            return reader.get();
    }
    return nullptr;
}

// The tree that a real path is in, the innermost where trees hold one another.
const TreeWatch::Tree* TreeWatch::treeCovering(const std::wstring& real) const {
    const Tree* found = nullptr;
    for (const Tree& tree : m_trees) {
        if (isAtOrBelow(real, tree.real) && (!found || tree.real.size() > found->real.size()))
            found = &tree;
    }
    return found;
}

// Lists the folder and those below it, noting their files when asked. A folder that is a tree
// of its own is left to it; a link to a folder that no tree holds is appended to `trees`. Links
// to files are passed over: the game replaces its files rather than writing through them.
void TreeWatch::walk(const std::wstring& reached, const std::wstring& real, bool noteFiles,
                     std::vector<Tree>& trees) {
    std::vector<FolderEntry> entries;
    try {
        entries = listFolder(native(reached));
    } catch (const SystemError&) {
        return; // gone meanwhile; its removal is noted as it comes
    }
    for (const FolderEntry& entry : entries) {
        const std::wstring childReached = reached + L'/' + entry.name;
        const std::wstring childReal = real + L'\\' + entry.name;
        const auto target = entry.isLink ? folderAt(childReached) : std::nullopt;
        if (entry.isLink && !target)
            continue;
        // A reparse point that leads to itself (a cloud file's placeholder, say) is no link.
        if (target && !sameNames(target->real, childReal)) {
            const bool held = std::any_of(trees.begin(), trees.end(), [&](const Tree& tree) {
                return isAtOrBelow(target->real, tree.real);
            });
            if (!held)
                trees.push_back(Tree{target->identity, target->real, childReached});
            continue;
        }
        if (entry.isDirectory || target) {
            const bool own = std::any_of(trees.begin(), trees.end(), [&](const Tree& tree) {
                return sameNames(tree.real, childReal);
            });
            if (!own)
                walk(childReached, childReal, noteFiles, trees);
            continue;
        }
        if (noteFiles)
            note(childReached);
    }
}

void TreeWatch::readDone(void* event) {
    const auto at = std::find_if(m_readers.begin(), m_readers.end(), [&](const auto& reader) {
        return reader->overlapped.hEvent == event;
    });
    if (at == m_readers.end() || !(*at)->reading)
        return;
    Reader& reader = **at;
    DWORD bytes = 0;
    const bool done = GetOverlappedResult(reader.handle, &reader.overlapped, &bytes, FALSE);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_IO_INCOMPLETE)
        return;
    reader.reading = false;
    // No entries, or ERROR_NOTIFY_ENUM_DIR: more changed than the buffer holds. A read of names
    // lost none of the trees' changes: renewing takes up an awaited folder made anew.
    const bool overflowed = (done && bytes == 0) || error == ERROR_NOTIFY_ENUM_DIR;
    const bool everyFile = overflowed && reader.hold != Hold::names;
    const Found found = done && bytes > 0 ? take(reader, reader.buffer.data(), bytes)
                        : overflowed      ? Found::trees
                                          : Found::nothing;
    // Wine goes on naming what changes in a folder renamed away by the path that it had, but not
    // for a handle opened after the rename: on a change of a folder on the way, the top's handle
    // is opened anew. Windows names each change by the path it has.
    //
    // Any other failure is the folder's own (removed, say): the handle goes, and renewing takes
    // up what is at its path now.
    if ((!done && !overflowed) || found == Found::way || !startRead(reader)) {
        closeReader(reader);
        m_readers.erase(at);
        renew(everyFile);
    } else if (found != Found::nothing) {
        renew(everyFile);
    }
}

// Notes what the read's records name within the trees, and gives what must be walked again: a
// folder on the way to the path, or the path's own, was made, removed or renamed; or a tree's
// folder went, or a link appeared or went; or an awaited folder was made, removed or renamed.
TreeWatch::Found TreeWatch::take(const Reader& reader, const void* data, unsigned long size) {
    const bool top = reader.hold == Hold::top;
    const std::wstring expected =
        top && !m_fromTop.empty() ? reader.real + L'\\' + m_fromTop : reader.real;
    bool onTheWay = false;
    bool renewing = false;
    const auto* bytes = static_cast<const char*>(data);
    for (unsigned long offset = 0; offset < size;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + offset);
        offset = record->NextEntryOffset == 0 ? size : offset + record->NextEntryOffset;
        const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
        const std::wstring real = longNamed(reader.real + L'\\' + name);
        const DWORD action = record->Action;
        const bool removal =
            action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME;
        const bool addition = action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME;
        if (top && (removal || addition) && isAtOrBelow(expected, real))
            onTheWay = true;
        if (reader.hold == Hold::names) {
            renewing = renewing || std::any_of(reader.awaited.begin(), reader.awaited.end(),
                                               [&](const std::wstring& awaited) {
                                                   return sameNames(awaited, real);
                                               });
            continue;
        }
        if (removal) {
            renewing = renewing || std::any_of(m_trees.begin(), m_trees.end(), [&](const Tree& t) {
                           return isAtOrBelow(t.real, real);
                       });
        }
        const Tree* tree = treeCovering(real);
        if (!tree)
            continue;
        const std::wstring reached = tree->reached + reported(real.substr(tree->real.size()));
        note(reached);
        if (removal) {
            renewing = renewing || std::any_of(m_trees.begin(), m_trees.end(), [&](const Tree& t) {
                           return &t != tree && isAtOrBelow(t.reached, reached);
                       });
        } else if (addition) {
            const DWORD attributes = GetFileAttributesW(native(reached).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                // A folder made, or renamed in with what it holds: its files may have been
                // written before the system noted them.
                std::vector<Tree> trees = m_trees;
                if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    walk(reached, real, true, trees);
                renewing = renewing || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                           trees.size() != m_trees.size();
            }
        }
    }
    return onTheWay ? Found::way : renewing ? Found::trees : Found::nothing;
}

void TreeWatch::note(const std::wstring& path) {
    if (m_changeSet.insert(path).second)
        m_changes.push_back(path);
}

std::vector<std::wstring> TreeWatch::takeChanges() {
    m_changeSet.clear();
    return std::exchange(m_changes, {});
}

} // namespace mondrivak::platform::win32
