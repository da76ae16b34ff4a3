#pragma once

#include "platform/windows/win32_files.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace mondrivak::platform::win32 {

// Where the owner of a TreeWatch waits for its reads. Each read has an event of its own (a
// HANDLE), set by the system when the read is done; the owner then hands it to
// `TreeWatch::readDone`. The watch says so before an event is first waited for and before it is
// closed.
class ReadWaits {
public:
    virtual ~ReadWaits() = default;
    virtual void waitFor(void* event) = 0;
    virtual void stopWaiting(void* event) = 0;
};

// The watch of a folder path and everything below it that holds no handle on a folder below
// `top`, a folder above the path, nor above it: a handle on a folder keeps every folder above it
// from being renamed, and players rename the folders between the game's folder and the path. One
// recursive ReadDirectoryChangesW on `top` sees the path's tree and the folders on the way to it;
// a link to a folder (a symbolic link or a junction) in the tree is watched where it leads, by a
// recursive read on its target, unless the folder it leads to is watched already. The folder that
// holds a target out of the top's tree, and the one out of it that the path's folder would be
// made in while it is missing (`WTF` a junction, say), are read for the names of their folders
// alone: a target renamed away or removed is let go of at once, and the path's folder made anew
// there is taken up at once. Such a handle keeps the folders above it from being renamed, as the
// target's own handle does while the target is there. Where a link that leads nowhere would lead
// is not read: its target made anew is taken up at the next check. The watch keeps to the path,
// not to the folder there: renamed away or removed, the folder is let go of, and the one made or
// renamed in its place is taken up, the files found in it reported.
//
// Paths may use "/" or "\"; what changed is named as reached from `path`, with "/". Not thread
// safe: made, used and destroyed on one thread, where the owner waits.
class TreeWatch {
public:
    TreeWatch(std::wstring path, std::wstring top, ReadWaits& waits,
              const DiskCalls& calls = systemDiskCalls());
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;
    ~TreeWatch();

    // Opens what is there to watch. Nothing is reported.
    void start();
    // Makes sure that each handle still stands for what its path opens to now, and that the
    // links lead where they are followed to; renews whatever does not, and takes up a top folder
    // that was missing.
    void check();
    // Reads what the system noted for the read whose event was set, and starts the next read.
    // A buffer that overflowed counts as a change of every file below the path.
    void readDone(void* event);

    // What changed since the last call, each path once, in the order noted.
    std::vector<std::wstring> takeChanges();
    // The handles held: the top's, one for each link target watched apart, and one for each
    // folder read for its names.
    std::size_t handleCount() const { return m_readers.size(); }

private:
    // What a handle is held for.
    enum class Hold {
        // The top folder, read with everything below it.
        top,
        // A tree's folder, read with everything below it.
        tree,
        // A folder read for the names of the folders in it that the watch awaits.
        names,
    };
    struct Reader;
    // A folder watched with everything below it, reached from the path by `reached`.
    struct Tree {
        FileIdentity identity;
        // Where the folder really is: the system's final path, "\" separators.
        std::wstring real;
        std::wstring reached;
    };

    void renew(bool everyFile);
    // A handle on `folder` that stands for what `path` opens to.
    Reader* openReader(const std::wstring& folder, const std::wstring& path, Hold hold);
    void awaitNames(const std::vector<Tree>& trees, std::vector<const Reader*>& serving);
    void closeReader(Reader& reader);
    bool startRead(Reader& reader);
    const Reader* readerCovering(const std::wstring& real) const;
    const Tree* treeCovering(const std::wstring& real) const;
    void walk(const std::wstring& reached, const std::wstring& real, bool noteFiles,
              std::vector<Tree>& trees);
    // What a read's records call for.
    enum class Found {
        nothing,
        // The trees walked again.
        trees,
        // A folder on the way to the path, or the path's own, made, removed or renamed.
        way,
    };
    Found take(const Reader& reader, const void* data, unsigned long size);
    void note(const std::wstring& path);

    const std::wstring m_path;
    // The path as reports name it.
    const std::wstring m_reported;
    std::wstring m_top;
    // From the top to the path, "\" separators; empty when the top is the path.
    std::wstring m_fromTop;
    ReadWaits& m_waits;
    const DiskCalls& m_calls;
    bool m_started = false;
    std::vector<std::unique_ptr<Reader>> m_readers;
    // The path's own tree first, then the link targets in the order they were found.
    std::vector<Tree> m_trees;
    std::vector<std::wstring> m_changes;
    std::unordered_set<std::wstring> m_changeSet;
};

} // namespace mondrivak::platform::win32
