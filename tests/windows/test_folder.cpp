/*
 * Gives each test a folder of its own, with plain Win32 helpers to fill it, read it back and put
 * links in it. Failed calls mostly end in check(), which throws and so fails the test. What Wine
 * cannot do itself is done by programs of the host: hostPath translates the path and tells whether
 * this is Wine at all, runHostProgram starts the program without waiting, and the caller then
 * polls until the effect shows.
 */
#include "test_folder.h"

#include "platform/windows/win32_files.h"

#include <algorithm>
#include <stdexcept>
#include <vector>
// aclapi.h and sddl.h need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

namespace mondrivak::test {

namespace {

// The number in the message is the thread's last error at this moment, so a call made between the
// failing one and check() can change it.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed with " +
                                 std::to_string(GetLastError()));
}

// write() relies on this to find the parent folder: with `A/b.lua` left as it is, the last
// backslash would be the one before `A`, and `A` would not be made.
std::wstring nativePath(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

bool isReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Anything at the path, also what Wine has no attributes for (a link to a host device).
bool isPresent(const std::wstring& path) {
    // Only "file not found" counts as absent. A missing parent folder gives another error and so
    // counts as present: callers need the parent to exist.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

// The host's path of a Windows path, through Wine's own export; empty outside Wine.
std::string hostPath(const std::wstring& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    // Through void*, as GetProcAddress's untyped result must go.
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return {};
    char* host = convert(path.c_str());
    if (!host)
        return {};
    std::string out = host;
    // The text was allocated on the process heap by Wine, and is freed once it is copied.
    HeapFree(GetProcessHeap(), 0, host);
    return out;
}

// Starts a program of the host's /bin with the arguments, each quoted.
void runHostProgram(const std::wstring& name, const std::vector<std::string>& arguments) {
    // Wine starts host programs by their host path.
    std::wstring commandLine = L"/bin/" + name;
    // Characters are widened one by one and quotes are not escaped, so arguments have to be ASCII
    // without quotes.
    for (const std::string& argument : arguments)
        commandLine += L" \"" + std::wstring(argument.begin(), argument.end()) + L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence data() of a string that is not const.
    check(CreateProcessW((L"Z:\\bin\\" + name).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                         0, nullptr, nullptr, &startup, &process),
          "starting a host program");
    // Closing the handles does not end the program. Its exit code is not looked at; callers judge
    // by what they see on disk.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The owner's security identifier as text; empty when it cannot be read.
std::wstring ownerOf(const std::wstring& path) {
    // Points into the descriptor, which must therefore live until the conversion is done.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    wchar_t* text = nullptr;
    std::wstring out;
    if (ConvertSidToStringSidW(owner, &text))
        out = text;
    LocalFree(text);
    LocalFree(descriptor);
    return out;
}

} // namespace

TestFolder::TestFolder() {
    wchar_t temp[MAX_PATH + 1];
    check(GetTempPathW(MAX_PATH + 1, temp) != 0, "GetTempPathW");
    // GetTempPathW's result ends in a backslash, so none is added.
    const std::wstring stem =
        std::wstring(temp) + L"mondrivak-" + std::to_wstring(GetCurrentProcessId()) + L'-';
    // Wine hands out the same few process ids in every run: a left-over folder is passed by.
    for (int number = 0;; ++number) {
        m_path = stem + std::to_wstring(number);
        // Creating is also the test for a free name: it fails when the folder exists, so no two
        // test programs can get the same one. A second TestFolder in process 12 gets
        // `mondrivak-12-1` while `mondrivak-12-0` stands.
        if (CreateDirectoryW(m_path.c_str(), nullptr))
            return;
        // Any other error would come back for every number, and the loop would never end.
        check(GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectoryW");
    }
}

TestFolder::~TestFolder() {
    // Nothing is waited for: under Wine what is left of a link to a folder keeps that folder from
    // being removed however long the removal waits.
    struct NoWaits final : mondrivak::platform::win32::DiskCalls {
        void wait(unsigned long) const override {}
    };
    // An exception that left the destructor would end the whole test program.
    try {
        mondrivak::platform::win32::removeTree(m_path, NoWaits());
    } catch (const std::exception&) {
        // A folder left behind fails no test.
    }
}

std::wstring TestFolder::operator()(const std::wstring& relative) const {
    return m_path + L'\\' + nativePath(relative);
}

void TestFolder::write(const std::wstring& relative, const std::string& bytes) const {
    const std::wstring path = (*this)(relative);
    const std::size_t slash = path.find_last_of(L'\\');
    // The result is ignored, as the folder often exists already; if it could not be made,
    // CreateFileW fails below.
    SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
    // Replaces the contents of an existing file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    check(file != INVALID_HANDLE_VALUE, "CreateFileW");
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    check(ok && written == bytes.size(), "WriteFile");
}

std::string TestFolder::read(const std::wstring& relative) const {
    HANDLE file = CreateFileW((*this)(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    check(file != INVALID_HANDLE_VALUE, "CreateFileW");
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so `got` has to be tested too.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// True for folders as well as files.
bool TestFolder::has(const std::wstring& relative) const {
    return GetFileAttributesW((*this)(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void TestFolder::mkdir(const std::wstring& relative) const {
    // Makes missing parents too. Unlike in write(), a folder that exists already is a failure.
    check(SHCreateDirectoryExW(nullptr, (*this)(relative).c_str(), nullptr) == ERROR_SUCCESS,
          "SHCreateDirectoryExW");
}

std::string TestFolder::tree() const {
    std::vector<std::string> lines;
    // A lambda cannot name itself, so it is handed itself as `self` to go down into subfolders.
    const auto walk = [&](const auto& self, const std::wstring& relative) -> void {
        WIN32_FIND_DATAW found{};
        // Joining an empty path would leave a backslash at the end, and a second one would follow.
        const std::wstring folder = relative.empty() ? m_path : (*this)(relative);
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        check(search != INVALID_HANDLE_VALUE, "FindFirstFileW");
        do {
            const std::wstring name = found.cFileName;
            // Following these two would walk the same folders without end.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = relative.empty() ? name : relative + L'/' + name;
            // The tests' names are ASCII.
            std::string line(path.begin(), path.end());
            // A link to a folder has this attribute as well, so what it leads to is listed under
            // the link's path.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                lines.push_back(line + '/');
                self(self, path);
                continue;
            }
            line += " = " + read(path);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                line += " (read-only)";
            lines.push_back(line);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    };
    walk(walk, L"");
    // The order in which the file system lists names is not fixed; sorted, the text can be
    // compared as a whole.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + '\n';
    return out;
}

void TestFolder::folderLink(const std::wstring& target, const std::wstring& relativeLink) const {
    const std::wstring link = (*this)(relativeLink);
    // The result is not used: whether a link is really there decides. Outside Wine a failure ends
    // in the check below, as hostPath is empty there.
    CreateSymbolicLinkW(link.c_str(), nativePath(target).c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY |
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (isReparsePoint(link))
        return;
    const std::string hostTarget = hostPath(nativePath(target));
    check(!hostTarget.empty() && hostLink(hostTarget, relativeLink), "CreateSymbolicLinkW");
    // hostLink is content with anything at the path; a folder link must also show as a reparse
    // point.
    check(isReparsePoint(link), "linking on the host");
}

bool TestFolder::hostLink(const std::string& hostTarget, const std::wstring& relativeLink) const {
    const std::wstring link = (*this)(relativeLink);
    const std::string hostLinkPath = hostPath(link);
    if (hostLinkPath.empty())
        return false;
    runHostProgram(L"ln", {"-s", hostTarget, hostLinkPath});
    // Wine does not wait for a host program to end: the link shows up when ln is done.
    for (int attempt = 0; attempt < 200 && !isPresent(link); ++attempt)
        Sleep(25);
    check(isPresent(link), "linking on the host");
    return true;
}

bool TestFolder::hostGiveAway(const std::wstring& relative) const {
    const std::wstring path = (*this)(relative);
    const std::string host = hostPath(path);
    if (host.empty())
        return false;
    // Has to be read before chown starts, as a change from this owner is the only sign that it is
    // done. A file that already belongs to "nobody" would end in the failure below.
    const std::wstring before = ownerOf(path);
    runHostProgram(L"chown", {"nobody", host});
    for (int attempt = 0; attempt < 200 && ownerOf(path) == before; ++attempt)
        Sleep(25);
    check(ownerOf(path) != before, "giving away on the host");
    return true;
}

void TestFolder::removeLink(const std::wstring& relativeLink) const {
    const std::wstring link = (*this)(relativeLink);
    const std::string hostLinkPath = hostPath(link);
    if (hostLinkPath.empty()) {
        // On a link to a folder this removes the link and leaves its target alone.
        check(RemoveDirectoryW(link.c_str()), "RemoveDirectoryW");
        return;
    }
    // Without -r, rm takes the link itself and refuses a real folder.
    runHostProgram(L"rm", {hostLinkPath});
    for (int attempt = 0; attempt < 200 && isPresent(link); ++attempt)
        Sleep(25);
    check(!isPresent(link), "removing the link on the host");
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and its length given as MAX_PATH, so that length counts as a
    // failure too.
    check(length > 0 && length < MAX_PATH, "GetModuleFileNameW");
    const std::wstring program(path, length);
    // The folder is given without a backslash at the end.
    return program.substr(0, program.find_last_of(L'\\'));
}

} // namespace mondrivak::test
