#include "platform/windows/win32_files.h"

#include "platform/windows/system_error.h"
#include "platform/windows/user_sid.h"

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
    Handle file(calls.createFile(target.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.isOpen())
        fail(operation, path);
    return file;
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

void removeEntry(const std::wstring& path, DWORD attributes) {
    const std::wstring target = native(path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The link itself goes: a folder link with RemoveDirectoryW, a file link with DeleteFileW.
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                 ? RemoveDirectoryW(target.c_str())
                                 : DeleteFileW(target.c_str());
        if (!removed)
            fail(L"remove", path);
        return;
    }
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
            removeEntry(child, childAttributes);
        }
        if (!RemoveDirectoryW(target.c_str()))
            fail(L"remove", path);
        return;
    }
    if (!DeleteFileW(target.c_str()))
        fail(L"remove", path);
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

void removeTree(const std::wstring& path) {
    const DWORD attributes = ownAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (isMissing(code))
            return;
        fail(L"remove", path, code);
    }
    removeEntry(path, attributes);
}

void rename(const std::wstring& from, const std::wstring& to, const DiskCalls& calls) {
    const DWORD attributes = ownAttributes(from);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        flushTree(calls, from);
    if (!calls.moveFileEx(native(from).c_str(), native(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(L"rename", from + L" -> " + to);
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
