#pragma once

#include <string>

namespace mondrivak::test {

// A fresh folder in the temporary folder, removed with everything in it at the end.
class TestFolder {
public:
    TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder();

    const std::wstring& path() const { return m_path; }
    // `relative` (with "/" or "\") joined to the folder.
    std::wstring operator()(const std::wstring& relative) const;

    // Plain Win32, so that the code under test does not check itself.
    void write(const std::wstring& relative, const std::string& bytes) const;
    std::string read(const std::wstring& relative) const;
    bool has(const std::wstring& relative) const;
    void mkdir(const std::wstring& relative) const;
    // Everything below the folder, sorted, one a line: a folder's path ending in "/", a file's
    // followed by " = " and its bytes, and by " (read-only)" when it is marked so. Paths use "/".
    std::string tree() const;
    // A symbolic link to a folder. Wine 8 accepts CreateSymbolicLinkW and makes nothing, so
    // under Wine the link is made on the host, which Wine shows as a folder reparse point.
    void folderLink(const std::wstring& target, const std::wstring& relativeLink) const;
    // A symbolic link made on the host to a host path; false outside Wine.
    bool hostLink(const std::string& hostTarget, const std::wstring& relativeLink) const;
    // Gives what is at the path to another owner on the host, the account "nobody", which Wine 8
    // shows as another account's (S-1-5-7, the anonymous logon); false outside Wine.
    bool hostGiveAway(const std::wstring& relative) const;
    // Removes a link that folderLink made, and not what it leads to, which Wine 8 removes: under
    // Wine the link is removed on the host.
    void removeLink(const std::wstring& relativeLink) const;

private:
    std::wstring m_path;
};

// The folder that holds the running test program.
std::wstring programFolder();

} // namespace mondrivak::test
