#include "platform/windows/win32_files.h"

#include "platform/windows/system_error.h"
#include "platform/windows/user_sid.h"

#include <algorithm>
#include <random>
#include <utility>
// aclapi.h, sddl.h and winternl.h need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>
// clang-format on

namespace mondrivak::platform::win32 {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void fail(const wchar_t* operation, const std::wstring& path,
                       DWORD code = GetLastError()) {
    throwSystemError(operation, path, code);
}

// Closes the handle on every path out, failures included.
class Handle {
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle) {}
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    void close() {
        if (isOpen())
            CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE m_handle;
};

// Attributes of the path itself, a reparse point not followed; INVALID_FILE_ATTRIBUTES when
// nothing is there.
DWORD ownAttributes(const std::wstring& path) {
    return GetFileAttributesW(nativePath(path).c_str());
}

bool isMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The waits of one operation for what other programs hold open for a moment, heldFileWaitMs in
// all.
class Patience {
public:
    explicit Patience(const DiskCalls& calls)
        : m_calls(calls) {}

    // Waits before the next try; false, without waiting, once the bound has been waited.
    bool wait() {
        if (m_waited >= heldFileWaitMs)
            return false;
        const unsigned long step = std::min(m_step, heldFileWaitMs - m_waited);
        m_calls.wait(step);
        m_waited += step;
        m_step = std::min(2 * m_step, maxStepMs);
        return true;
    }

private:
    static constexpr unsigned long maxStepMs = 100;

    const DiskCalls& m_calls;
    unsigned long m_waited = 0;
    unsigned long m_step = 10;
};

// Whether a refusal may be another program's hold that ends soon. A sharing or lock violation
// always may. "Access denied" may where something is at the target without any of the `lasting`
// attributes, which make the refusal last: a file that another program holds without letting it
// be deleted is refused its replacement so, and so is every open of a file being deleted while
// another program still holds it, which even refuses its attributes.
bool heldForAMoment(DWORD code, const std::wstring& target, DWORD lasting) {
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return true;
    if (code != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_ACCESS_DENIED;
    return !(attributes & lasting);
}

DWORD withoutReadOnly(DWORD attributes) {
    const DWORD rest = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    return rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL;
}

// The attributes of what the handle holds, a reparse point itself where it was opened on one;
// INVALID_FILE_ATTRIBUTES when they cannot be read.
DWORD attributesOf(const Handle& file) {
    FILE_ATTRIBUTE_TAG_INFO information{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &information,
                                      sizeof information))
        return INVALID_FILE_ATTRIBUTES;
    return information.FileAttributes;
}

// Takes a read-only mark off through the handle, which was opened to write attributes, keeping
// the other marks that SetFileAttributesW can set. A mark that cannot be taken off shows in what
// fails next.
void takeOffReadOnly(const Handle& file, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return;
    constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    // Times of zero leave the times as they are.
    FILE_BASIC_INFO information{};
    information.FileAttributes = withoutReadOnly(attributes & settable);
    SetFileInformationByHandle(file.get(), FileBasicInfo, &information, sizeof information);
}

// The parent folder's part of a path, or empty at a root.
std::wstring parentOf(const std::wstring& path) {
    const std::size_t slash = nativePath(path).find_last_of(L'\\');
    if (slash == std::wstring::npos || slash == 0)
        return {};
    return path.substr(0, slash);
}

// Whether the path names a device rather than a file in a folder. Windows keeps NUL, CON, COM1
// and the other device names (before Windows 11 and under Wine in every folder, whatever their
// extension) and gives their full path in the device namespace "\\.\", as it gives a path
// written there; nothing is opened, since opening a device can act on it.
bool namesDevice(const std::wstring& path) {
    const std::wstring target = nativePath(path);
    const DWORD size = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return false; // the open that follows reports what is wrong with the path
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(target.c_str(), size, full.data(), nullptr);
    return length > 0 && length < size && full.starts_with(L"\\\\.\\");
}

// The file at the target is the program's own, left by a write that failed or marked by a copy
// tool or sync client: a read-only mark, which would refuse every later write, comes off. The file
// itself is opened for it, never what a link leads to; a hidden or system file keeps its marks.
void takeOffTargetsReadOnly(const std::wstring& target) {
    const Handle file(CreateFileW(
        target.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, shareAll, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.isOpen())
        return;
    const DWORD attributes = attributesOf(file);
    constexpr DWORD kept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & kept))
        takeOffReadOnly(file, attributes);
}

Handle openForWriting(const DiskCalls& calls, const std::wstring& path, const wchar_t* operation) {
    if (namesDevice(path))
        throw FileRefused(Refusal::notRegularFile, path);
    const std::wstring target = nativePath(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // A reparse point at the target is removed so that the file takes its place.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        takeOffTargetsReadOnly(target);
    Patience patience(calls);
    for (;;) {
        Handle file(calls.createFile(target.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
        if (file.isOpen())
            return file;
        const DWORD code = GetLastError();
        // A folder, and a file whose marks this open would drop (hidden, system, or a read-only
        // mark that could not be taken off), are refused for good.
        constexpr DWORD lasting = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (!heldForAMoment(code, target, lasting) || !patience.wait())
            fail(operation, path, code);
    }
}

void writeAll(const DiskCalls& calls, const Handle& file, const char* data, std::size_t size,
              const wchar_t* operation, const std::wstring& path) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!calls.writeFile(file.get(), data, chunk, &written))
            fail(operation, path);
        data += written;
        size -= written;
    }
}

// Flushed before the handle closes, so that a rename that follows can never expose an empty
// file after a power cut.
void finishWriting(const DiskCalls& calls, const Handle& file, const wchar_t* operation,
                   const std::wstring& path) {
    if (!calls.flushFileBuffers(file.get()))
        fail(operation, path);
}

// A folder's entries flushed to the disk. A folder that cannot be opened for it, or a file system
// that cannot flush one, is passed over: there is nothing more to be had from that disk.
void flushFolder(const DiskCalls& calls, const std::wstring& path) {
    const Handle folder(calls.createFile(nativePath(path).c_str(), GENERIC_WRITE, shareAll,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (folder.isOpen())
        calls.flushFileBuffers(folder.get());
}

// The folder and every folder below it, reparse points not followed.
void flushTree(const DiskCalls& calls, const std::wstring& path) {
    flushFolder(calls, path);
    std::vector<FolderEntry> entries;
    try {
        entries = listFolder(path);
    } catch (const SystemError&) {
        return;
    }
    for (const FolderEntry& entry : entries) {
        if (entry.isDirectory)
            flushTree(calls, path + L'\\' + entry.name);
    }
}

// What only the current user and the system may open: an access list that takes nothing from the
// folder above, with full access for both, passed on to everything created inside. The system
// is in it because the Windows Installer service reads the update package as the system.
class PrivateSecurity {
public:
    PrivateSecurity(const wchar_t* operation, const std::wstring& path) {
        const std::wstring sid = currentUserSid();
        const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + sid + L')';
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &m_descriptor, nullptr))
            fail(operation, path);
        m_attributes.lpSecurityDescriptor = m_descriptor;
    }
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;
    ~PrivateSecurity() { LocalFree(m_descriptor); }

    SECURITY_ATTRIBUTES* attributes() { return &m_attributes; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// What a removal saw at a name before it opened it.
enum class Listed { file, folder, link };

Listed listedAs(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Listed::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Listed::folder : Listed::file;
}

// A removal opens each entry to take its read-only mark off and to delete it, and a folder to
// list it too. A folder is held without delete sharing, so that nobody can rename or remove it
// while it is emptied: what is opened in it stays in the tree. A file or link shares as
// DeleteFileW shares.
DWORD removalAccess(Listed listed) {
    const DWORD access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    return listed == Listed::folder ? access | FILE_LIST_DIRECTORY : access;
}

DWORD removalSharing(Listed listed) {
    return listed == Listed::folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : shareAll;
}

// Opens the entry itself, never what a reparse point leads to: by its path at the top of a
// removal, below it by its name in the held `folder` (NtOpenFile relative to the folder's handle,
// as openat opens relative to a descriptor), so that no renamed folder above can lead the open
// elsewhere. Gives the Windows code, 0 once open.
DWORD openEntry(const Handle* folder, const std::wstring& name, Listed listed, HANDLE& opened) {
    if (!folder) {
        opened = CreateFileW(nativePath(name).c_str(), removalAccess(listed),
                             removalSharing(listed), nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        return opened == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = USHORT(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder->get(), nullptr);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = NtOpenFile(
        &opened, removalAccess(listed), &attributes, &status, removalSharing(listed),
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
    if (NT_SUCCESS(result))
        return 0;
    opened = INVALID_HANDLE_VALUE;
    return RtlNtStatusToDosError(result);
}

// The entry opened for its removal, tried again while another program holds it; not open when
// nothing is there any more.
Handle openForRemoval(const Handle* folder, const std::wstring& name, const std::wstring& path,
                      Listed listed, Patience& patience) {
    for (;;) {
        HANDLE opened = INVALID_HANDLE_VALUE;
        const DWORD code = openEntry(folder, name, listed, opened);
        if (code == 0)
            return Handle(opened);
        if (isMissing(code))
            return Handle(INVALID_HANDLE_VALUE);
        if (!heldForAMoment(code, nativePath(path), 0) || !patience.wait())
            fail(L"remove", path, code);
    }
}

// The names and attributes of what a held folder holds, read through its handle.
std::vector<std::pair<std::wstring, DWORD>> entriesOf(const Handle& folder,
                                                      const std::wstring& path) {
    std::vector<std::pair<std::wstring, DWORD>> entries;
    alignas(LONGLONG) unsigned char buffer[64 * 1024];
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
         kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(folder.get(), kind, buffer, sizeof buffer)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_FILES)
                return entries;
            fail(L"list folder", path, code);
        }
        for (const unsigned char* at = buffer;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.emplace_back(std::move(name), entry->FileAttributes);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

// FileDispositionInfoEx, which mingw-w64's headers leave out.
constexpr auto fileDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);

// Marks what the handle holds for deletion, which happens as the handle closes: the entry itself,
// a link and never what it leads to. Its name goes then even where another program still holds it
// open, as DeleteFileW does where the system and the file system can (NTFS on Windows 10 1709
// and later); elsewhere (FAT, Wine 8) the name stays until that program lets go. Tried again while
// another program holds it.
void deleteThrough(const Handle& entry, const std::wstring& path, Patience& patience) {
    for (;;) {
        FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE |
                                       FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
        if (SetFileInformationByHandle(entry.get(), fileDispositionInfoEx, &posix, sizeof posix))
            return;
        DWORD code = GetLastError();
        if (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
            code == ERROR_INVALID_FUNCTION) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            if (SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                           sizeof disposition))
                return;
            code = GetLastError();
        }
        if (!heldForAMoment(code, nativePath(path), 0) || !patience.wait())
            fail(L"remove", path, code);
    }
}

// Deletes a folder that this removal has emptied. Where a name stays until the last program lets
// go, the folder may still list a file that another program held open, with deletion allowed,
// when it was deleted: it is waited for until it lists nothing. Its deletion is then asked once,
// as Wine 8 answers a second ask on the same handle as if the folder were empty, and keeps it.
void deleteEmptied(const Handle& folder, const std::wstring& path, Patience& patience) {
    while (!entriesOf(folder, path).empty()) {
        if (!patience.wait())
            fail(L"remove", path, ERROR_DIR_NOT_EMPTY);
    }
    deleteThrough(folder, path, patience);
}

// Removes the entry `name` of the held `folder` (or the path `name` when there is no folder),
// whose path `path` names it in failures. What the open shows decides what is done, not what the
// listing showed: a folder is emptied through its handle, which stays open until the folder is
// deleted; anything else goes itself.
void removeEntry(const Handle* folder, const std::wstring& name, const std::wstring& path,
                 Listed listed, Patience& patience) {
    Handle entry = openForRemoval(folder, name, path, listed, patience);
    if (!entry.isOpen())
        return; // removed meanwhile
    const DWORD attributes = attributesOf(entry);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        fail(L"remove", path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Opened on the link itself: only the link goes, whatever it leads to.
        deleteThrough(entry, path, patience);
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // What goes is the program's own; Windows refuses to delete what is marked read-only.
        takeOffReadOnly(entry, attributes);
        deleteThrough(entry, path, patience);
        return;
    }
    if (listed == Listed::link) {
        // The system opened what the link leads to although asked for the link itself, as Wine 8
        // does: nothing here can remove the link without reaching what it leads to.
        fail(L"remove", path, ERROR_NOT_A_REPARSE_POINT);
    }
    if (listed == Listed::file) {
        // A folder took the file's place since the listing: it is opened again as a folder, to
        // be held while it is emptied.
        entry.close();
        removeEntry(folder, name, path, Listed::folder, patience);
        return;
    }
    takeOffReadOnly(entry, attributes);
    for (const auto& [childName, childAttributes] : entriesOf(entry, path))
        removeEntry(&entry, childName, path + L'\\' + childName, listedAs(childAttributes),
                    patience);
    deleteEmptied(entry, path, patience);
}

} // namespace

std::wstring nativePath(const std::wstring& path) {
    std::wstring out = path;
    for (wchar_t& c : out) {
        if (c == L'/')
            c = L'\\';
    }
    return out;
}

void* DiskCalls::createFile(const wchar_t* path, unsigned long access, unsigned long share,
                            unsigned long disposition, unsigned long flags) const {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

bool DiskCalls::writeFile(void* file, const void* data, unsigned long size,
                          unsigned long* written) const {
    return WriteFile(file, data, size, written, nullptr);
}

bool DiskCalls::flushFileBuffers(void* file) const {
    return FlushFileBuffers(file);
}

bool DiskCalls::moveFileEx(const wchar_t* from, const wchar_t* to, unsigned long flags) const {
    return MoveFileExW(from, to, flags);
}

void DiskCalls::wait(unsigned long milliseconds) const {
    Sleep(milliseconds);
}

const DiskCalls& systemDiskCalls() {
    static const DiskCalls calls;
    return calls;
}

bool exists(const std::wstring& path) {
    const DWORD attributes = ownAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // Only opening a reparse point shows whether it leads anywhere.
    const Handle target(CreateFileW(nativePath(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return target.isOpen();
}

std::optional<FileIdentity> fileIdentity(const std::wstring& path) {
    const Handle file(CreateFileW(nativePath(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isOpen() || !GetFileInformationByHandle(file.get(), &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t(information.nFileIndexHigh) << 32) |
                            information.nFileIndexLow};
}

bool ownedByCurrentUser(const std::wstring& path) {
    const Handle file(
        CreateFileW(nativePath(path).c_str(), READ_CONTROL, shareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!file.isOpen() ||
        GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t* text = nullptr;
    const bool converted = ConvertSidToStringSidW(owner, &text);
    LocalFree(descriptor);
    const std::wstring ownerSid = converted ? text : L"";
    LocalFree(text);
    return converted && ownerSid == currentUserSid();
}

std::string readFile(const std::wstring& path, std::uint64_t maxBytes) {
    if (namesDevice(path))
        throw FileRefused(Refusal::notRegularFile, path);
    const Handle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ, shareAll, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file.isOpen())
        fail(L"read", path);
    // A reparse point may lead to a device, which only the open shows.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        throw FileRefused(Refusal::notRegularFile, path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        fail(L"read", path);
    if (std::uint64_t(size.QuadPart) > maxBytes)
        throw FileRefused(Refusal::tooLarge, path);
    std::string bytes;
    bytes.reserve(std::size_t(size.QuadPart));
    char buffer[65536];
    // The file may grow while it is read: one byte past the bound is enough to tell.
    while (bytes.size() <= maxBytes) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            fail(L"read", path);
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    if (bytes.size() > maxBytes)
        throw FileRefused(Refusal::tooLarge, path);
    return bytes;
}

void writeFile(const std::wstring& path, std::string_view bytes, const DiskCalls& calls) {
    const Handle file = openForWriting(calls, path, L"write");
    writeAll(calls, file, bytes.data(), bytes.size(), L"write", path);
    finishWriting(calls, file, L"write", path);
}

std::vector<FolderEntry> listFolder(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((nativePath(path) + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        fail(L"list folder", path);
    std::vector<FolderEntry> entries;
    DWORD code = ERROR_SUCCESS;
    for (;;) {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            const bool isLink = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            const bool isFolder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            entries.push_back(FolderEntry{name, isFolder && !isLink, isLink});
        }
        if (!FindNextFileW(search, &found)) {
            code = GetLastError();
            break;
        }
    }
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES)
        fail(L"list folder", path, code);
    return entries;
}

void makeFolders(const std::wstring& path) {
    if (CreateDirectoryW(nativePath(path).c_str(), nullptr))
        return;
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        // Only a missing parent is made; a parent that is a file, or no parent at all, is the
        // failure it was.
        const std::wstring parent = parentOf(path);
        if (parent.empty() || ownAttributes(parent) != INVALID_FILE_ATTRIBUTES)
            fail(L"create folder", path, code);
        makeFolders(parent);
        if (CreateDirectoryW(nativePath(path).c_str(), nullptr))
            return;
        code = GetLastError();
    }
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED)
        fail(L"create folder", path, code);
    // A drive's root answers "access denied" rather than "already exists".
    const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        fail(L"create folder", path, code);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(L"create folder", path, ERROR_ALREADY_EXISTS);
}

void removeTree(const std::wstring& path, const DiskCalls& calls) {
    const DWORD attributes = ownAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (isMissing(code))
            return;
        fail(L"remove", path, code);
    }
    Patience patience(calls);
    removeEntry(nullptr, path, path, listedAs(attributes), patience);
}

void rename(const std::wstring& from, const std::wstring& to, const DiskCalls& calls) {
    const DWORD attributes = ownAttributes(from);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        flushTree(calls, from);
    const std::wstring source = nativePath(from);
    const std::wstring target = nativePath(to);
    // What is replaced is the program's own, and Windows refuses to replace a read-only file; the
    // mark comes back when the file stays.
    const DWORD replaced = GetFileAttributesW(target.c_str());
    const bool unmarked = replaced != INVALID_FILE_ATTRIBUTES &&
                          (replaced & FILE_ATTRIBUTE_READONLY) &&
                          !(replaced & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                          SetFileAttributesW(target.c_str(), withoutReadOnly(replaced));
    Patience patience(calls);
    while (!calls.moveFileEx(source.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        // With nothing at the target, a refusal is the source's: a file just written, or one in a
        // folder being moved, that another program holds.
        const bool targetThere = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES ||
                                 !isMissing(GetLastError());
        const bool held =
            targetThere
                ? heldForAMoment(code, target, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)
                : heldForAMoment(code, source, 0);
        if (!held || !patience.wait()) {
            if (unmarked)
                SetFileAttributesW(target.c_str(), replaced);
            fail(L"rename", from + L" -> " + to, code);
        }
    }
    if (const std::wstring parent = parentOf(to); !parent.empty())
        flushFolder(calls, parent);
}

void copyFile(const std::wstring& from, const std::wstring& to, const DiskCalls& calls) {
    const Handle source(CreateFileW(nativePath(from).c_str(), GENERIC_READ, shareAll, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!source.isOpen())
        fail(L"copy", from);
    const Handle target = openForWriting(calls, to, L"copy");
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source.get(), buffer, sizeof buffer, &got, nullptr))
            fail(L"copy", from);
        if (got == 0)
            break;
        writeAll(calls, target, buffer, got, L"copy", to);
    }
    finishWriting(calls, target, L"copy", to);
}

std::wstring createPrivateFolder(const std::wstring& pattern) {
    constexpr std::wstring_view placeholder = L"XXXXXX";
    if (!pattern.ends_with(placeholder))
        fail(L"create folder", pattern, ERROR_INVALID_PARAMETER);
    PrivateSecurity security(L"create folder", pattern);
    // One case only: names that differ in case alone are one name here.
    constexpr std::wstring_view alphabet = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::wstring path = pattern;
    // A name already taken is drawn again; only a folder crowded on purpose runs out of tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t at = path.size() - placeholder.size(); at < path.size(); ++at)
            path[at] = alphabet[pick(random)];
        if (CreateDirectoryW(nativePath(path).c_str(), security.attributes()))
            return path;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS)
            fail(L"create folder", pattern, code);
    }
    fail(L"create folder", pattern, ERROR_ALREADY_EXISTS);
}

void writeNewFile(const std::wstring& path, std::string_view bytes) {
    if (namesDevice(path))
        throw FileRefused(Refusal::notRegularFile, path);
    PrivateSecurity security(L"write", path);
    const Handle file(CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, security.attributes(),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!file.isOpen())
        fail(L"write", path);
    writeAll(systemDiskCalls(), file, bytes.data(), bytes.size(), L"write", path);
    finishWriting(systemDiskCalls(), file, L"write", path);
}

} // namespace mondrivak::platform::win32
