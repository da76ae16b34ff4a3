#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mondrivak::platform {

// One entry of a folder listing. A reparse point (a symbolic link or a junction) is a link and
// never a folder, whatever it leads to.
struct FolderEntry {
    std::wstring name;
    bool isDirectory = false;
    bool isLink = false;
};

// The file operations of the program's file port on Win32. Paths may use "/" or "\". Failures
// throw SystemError "<operation> <path>: <system message> (os error N)" with the Windows code,
// except a file refused for what it is, which throws FileRefused.
namespace win32 {

// The system calls by which the file operations put bytes and names on the disk, by which the
// folder watch (tree_watch.h) opens the folders it holds, and the pause between two tries at a
// file that another program holds. They go through this class so that a test can watch them in
// their order and wait on time of its own; the program uses it as it is. Handles are HANDLE and
// numbers DWORD, spelled here without windows.h.
class DiskCalls {
public:
    virtual ~DiskCalls() = default;
    // CreateFileW, without security attributes or template.
    virtual void* createFile(const wchar_t* path, unsigned long access, unsigned long share,
                             unsigned long disposition, unsigned long flags) const;
    virtual bool writeFile(void* file, const void* data, unsigned long size,
                           unsigned long* written) const;
    virtual bool flushFileBuffers(void* file) const;
    virtual bool moveFileEx(const wchar_t* from, const wchar_t* to, unsigned long flags) const;
    // Sleep, on the thread that runs the operation.
    virtual void wait(unsigned long milliseconds) const;
};

// How long one operation waits in all for a file or folder that another program holds open for a
// moment (an antivirus or the search indexer reading a file just written, a backup or sync
// client, the game at "/reload"): when Windows answers a sharing violation (32), a lock violation
// (33) or "access denied" (5) that may be such a hold, the call is tried again after 10 ms, then
// after steps that double up to 100 ms, until this much time has been waited. Past it the
// operation fails as the last try failed.
constexpr unsigned long heldFileWaitMs = 500;

// The calls as the system makes them.
const DiskCalls& systemDiskCalls();

enum class Refusal {
    // A device, a pipe or anything else that is no file on a disk.
    notRegularFile,
    // A file past the bound of the read.
    tooLarge,
};

// A file that an operation does not touch for what it is; the program words the text.
class FileRefused : public std::exception {
public:
    FileRefused(Refusal reason, std::wstring path)
        : m_reason(reason)
        , m_path(std::move(path)) {}

    Refusal reason() const noexcept { return m_reason; }
    // The path as the caller gave it.
    const std::wstring& path() const noexcept { return m_path; }
    const char* what() const noexcept override { return "file refused"; }

private:
    Refusal m_reason;
    std::wstring m_path;
};

// The path with "\" for every "/", as Windows' own programs take it.
std::wstring nativePath(const std::wstring& path);
// A file or folder is there, following reparse points: a link that leads nowhere is absent.
bool exists(const std::wstring& path);
// What tells a file or folder from another that takes its path later.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of what is at the path, following reparse points; nothing when nothing can be
// opened there.
std::optional<FileIdentity> fileIdentity(const std::wstring& path);
// Whether the file or folder at the path, a reparse point itself and not what it leads to, is
// owned by the user this process runs as: its owner is the user's security identifier
// (currentUserSid). False when its owner cannot be read.
bool ownedByCurrentUser(const std::wstring& path);
// The bytes of a regular file of at most `maxBytes`, following reparse points. A device (one of
// the names Windows keeps for devices, such as NUL or CON, or a path of the device namespace
// "\\.\") is refused without being opened; whatever else an open reaches that is no
// file on a disk is refused too, as is a larger file, unread. A folder fails as Windows fails
// opening one as a file (access denied).
std::string readFile(const std::wstring& path, std::uint64_t maxBytes);
// Creates or replaces the file and flushes it to the disk before it returns. A reparse point at
// the path is replaced by the file, never written through. A device name is refused (Windows
// cannot put a file in its place). The folder must exist. A file that another program holds is
// waited for (heldFileWaitMs). The file at the path is the program's own, often what a write that
// failed left: a read-only mark on it, which a copy tool or sync client may have set, comes off
// first, the file itself opened for it and never what a link leads to; a hidden or system file,
// which Windows does not let a plain file replace, is refused at once.
void writeFile(const std::wstring& path, std::string_view bytes,
               const DiskCalls& calls = systemDiskCalls());
// The entries of a folder in the system's order, without "." and "..".
std::vector<FolderEntry> listFolder(const std::wstring& path);
// Creates the folder and its missing parents; an existing folder is no failure.
void makeFolders(const std::wstring& path);
// Removes a file, or a folder with everything in it, and nothing outside it, whatever is renamed
// or linked while it runs. Only the path itself is looked up by name: each folder is held open
// while it is emptied, without delete sharing so that nobody can rename or remove it meanwhile,
// what is in it is opened through its handle, each entry itself and never what a reparse point
// leads to, and each entry is deleted through its own handle. A reparse point (a symbolic link or
// a junction) goes itself and is never entered; where the system opens what one leads to although
// asked for the point itself, as Wine 8 does, it stays and the removal fails with
// ERROR_NOT_A_REPARSE_POINT. Nothing at the path is no failure. What it removes is the program's
// own, so a file or folder marked read-only loses the mark first (a reparse point keeps its mark).
// What other programs hold is waited for (heldFileWaitMs, for the whole tree): a folder that
// another program holds without letting it be deleted before anything in it goes, and a folder
// that still lists a file removed while another program held it open, where the file system keeps
// the name until that program lets go (FAT, Wine 8; NTFS takes it away at once).
void removeTree(const std::wstring& path, const DiskCalls& calls = systemDiskCalls());
// Moves a file or folder, replacing a file at the target, so that a power cut leaves the old or
// the new one there, whole: a folder is flushed first with every folder below it (its files were
// flushed as they were written), the move is written through, and the folder it lands in is
// flushed after. A folder that the file system cannot flush is moved all the same. What it
// replaces is the program's own, so a read-only file at the target loses the mark first, and
// gets it back if the move fails. A source or target that another program holds is waited for
// (heldFileWaitMs); a folder at the target is refused at once.
void rename(const std::wstring& from, const std::wstring& to,
            const DiskCalls& calls = systemDiskCalls());
// Copies a file's bytes; the target is replaced and flushed as writeFile replaces and flushes it,
// and waited for as writeFile waits.
void copyFile(const std::wstring& from, const std::wstring& to,
              const DiskCalls& calls = systemDiskCalls());

// A new folder named by `pattern` with its trailing "XXXXXX" made unique, whose access list,
// not inherited from the folder above, lets in only the current user and the system (the
// Windows Installer service reads a package from it as the system); gives its path in the
// pattern's form. The folder above must exist.
std::wstring createPrivateFolder(const std::wstring& pattern);
// Writes a file that must not exist yet, with the private folder's access list, flushed to the
// disk. Whatever is at the path, a reparse point included, fails the write.
void writeNewFile(const std::wstring& path, std::string_view bytes);

} // namespace win32

} // namespace mondrivak::platform
