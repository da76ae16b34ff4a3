#pragma once

#include <string>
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
// except reading what is no regular file, whose text names that.
namespace win32 {

// A file or folder is there, following reparse points: a link that leads nowhere is absent.
bool exists(const std::wstring& path);
// The bytes of a regular file, following reparse points.
std::string readFile(const std::wstring& path);
// Creates or replaces the file and flushes it to the disk before it returns. A reparse point at
// the path is replaced by the file, never written through. The folder must exist.
void writeFile(const std::wstring& path, const std::string& bytes);
// The entries of a folder in the system's order, without "." and "..".
std::vector<FolderEntry> listFolder(const std::wstring& path);
// Creates the folder and its missing parents; an existing folder is no failure.
void makeFolders(const std::wstring& path);
// Removes a file, or a folder with everything in it; never follows a reparse point, which goes
// itself. Nothing at the path is no failure.
void removeTree(const std::wstring& path);
// Moves a file or folder, replacing a file at the target, written through to the disk.
void rename(const std::wstring& from, const std::wstring& to);
// Copies a file's bytes; the target is replaced as writeFile replaces it.
void copyFile(const std::wstring& from, const std::wstring& to);

} // namespace win32

} // namespace mondrivak::platform
