#include "platform/windows/win32_files.h"

#include "platform/windows/system_error.h"
#include "platform/windows/user_sid.h"

#include <algorithm>
#include <random>
#include <utility>
// sddl.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace mondrivak::platform::win32 {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring native(const std::wstring& path) {
    std::wstring out = path;
    for (wchar_t& c : out) {
        if (c == L'/')
            c = L'\\';
    }
    return out;
}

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
    ~Handle() {
        if (isOpen())
            CloseHandle(m_handle);
    }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Attributes of the path itself, a reparse point not followed; INVALID_FILE_ATTRIBUTES when
// nothing is there.
DWORD ownAttributes(const std::wstring& path) {
    return GetFileAttributesW(native(path).c_str());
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

// The parent folder's part of a path, or empty at a root.
std::wstring parentOf(const std::wstring& path) {
    const std::size_t slash = native(path).find_last_of(L'\\');
    if (slash == std::wstring::npos || slash == 0)
        return {};
    return path.substr(0, slash);
}

// Whether the path names a device rather than a file in a folder. Windows keeps NUL, CON, COM1
// and the other device names (before Windows 11 and under Wine in every folder, whatever their
// extension) and gives their full path in the device namespace "\\.\", as it gives a path
// written there; nothing is opened, since opening a device can act on it.
bool namesDevice(const std::wstring& path) {
    const std::wstring target = native(path);
    const DWORD size = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return false; // the open that follows reports what is wrong with the path
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(target.c_str(), size, full.data(), nullptr);
    return length > 0 && length < size && full.starts_with(L"\\\\.\\");
}

Handle openForWriting(const DiskCalls& calls, const std::wstring& path, const wchar_t* operation) {
    if (namesDevice(path))
        throw FileRefused(Refusal::notRegularFile, path);
    const std::wstring target = native(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // A reparse point at the target is removed so that the file takes its place.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(target.c_str());
    Patience patience(calls);
    for (;;) {
        Handle file(calls.createFile(target.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
        if (file.isOpen())
            return file;
        const DWORD code = GetLastError();
        // A folder, and a file whose marks this open would drop, are refused for good: only
        // removals and replacements take a read-only mark off.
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
    const Handle folder(calls.createFile(native(path).c_str(), GENERIC_WRITE, shareAll,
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

// One file, folder or link removed by `remove` (DeleteFileW or RemoveDirectoryW), tried again
// while another program holds it. A folder that this removal has just `emptied` may still list a
// file that another program held open, with deletion allowed, when it was deleted: Windows lists
// it until that program lets go. What is gone when it is tried again went meanwhile, as such a
// file goes when the last program lets go of it.
void removeOne(BOOL(WINAPI* remove)(LPCWSTR), const std::wstring& path, bool emptied,
               Patience& patience) {
    const std::wstring target = native(path);
    for (bool again = false;; again = true) {
        if (remove(target.c_str()))
            return;
        const DWORD code = GetLastError();
        if (again && isMissing(code))
            return;
        const bool held =
            heldForAMoment(code, target, 0) || (emptied && code == ERROR_DIR_NOT_EMPTY);
        if (!held || !patience.wait())
            fail(L"remove", path, code);
    }
}

void removeEntry(const std::wstring& path, DWORD attributes, Patience& patience) {
    const std::wstring target = native(path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The link itself goes: a folder link with RemoveDirectoryW, a file link with DeleteFileW.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            removeOne(RemoveDirectoryW, path, false, patience);
        else
            removeOne(DeleteFileW, path, false, patience);
        return;
    }
    // What goes is the program's own; Windows refuses to remove what is marked read-only. A mark
    // that cannot be taken off shows in the removal's failure.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(target.c_str(), withoutReadOnly(attributes));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const FolderEntry& entry : listFolder(path)) {
            const std::wstring child = path + L'\\' + entry.name;
            const DWORD childAttributes = ownAttributes(child);
            if (childAttributes == INVALID_FILE_ATTRIBUTES) {
                const DWORD code = GetLastError();
                if (isMissing(code))
                    continue; // removed meanwhile
                fail(L"remove", child, code);
            }
            removeEntry(child, childAttributes, patience);
        }
        removeOne(RemoveDirectoryW, path, true, patience);
        return;
    }
    removeOne(DeleteFileW, path, false, patience);
}

} // namespace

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
    const Handle target(CreateFileW(native(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return target.isOpen();
}

std::optional<FileIdentity> fileIdentity(const std::wstring& path) {
    const Handle file(CreateFileW(native(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isOpen() || !GetFileInformationByHandle(file.get(), &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t(information.nFileIndexHigh) << 32) |
                            information.nFileIndexLow};
}

std::string readFile(const std::wstring& path, std::uint64_t maxBytes) {
    if (namesDevice(path))
        throw FileRefused(Refusal::notRegularFile, path);
    const Handle file(CreateFileW(native(path).c_str(), GENERIC_READ, shareAll, nullptr,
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
    HANDLE search = FindFirstFileExW((native(path) + L"\\*").c_str(), FindExInfoBasic, &found,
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
    if (CreateDirectoryW(native(path).c_str(), nullptr))
        return;
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        // Only a missing parent is made; a parent that is a file, or no parent at all, is the
        // failure it was.
        const std::wstring parent = parentOf(path);
        if (parent.empty() || ownAttributes(parent) != INVALID_FILE_ATTRIBUTES)
            fail(L"create folder", path, code);
        makeFolders(parent);
        if (CreateDirectoryW(native(path).c_str(), nullptr))
            return;
        code = GetLastError();
    }
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED)
        fail(L"create folder", path, code);
    // A drive's root answers "access denied" rather than "already exists".
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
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
    removeEntry(path, attributes, patience);
}

void rename(const std::wstring& from, const std::wstring& to, const DiskCalls& calls) {
    const DWORD attributes = ownAttributes(from);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        flushTree(calls, from);
    const std::wstring source = native(from);
    const std::wstring target = native(to);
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
    const Handle source(CreateFileW(native(from).c_str(), GENERIC_READ, shareAll, nullptr,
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
        if (CreateDirectoryW(native(path).c_str(), security.attributes()))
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
    const Handle file(CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, security.attributes(),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!file.isOpen())
        fail(L"write", path);
    writeAll(systemDiskCalls(), file, bytes.data(), bytes.size(), L"write", path);
    finishWriting(systemDiskCalls(), file, L"write", path);
}

} // namespace mondrivak::platform::win32
