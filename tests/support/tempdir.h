// A fresh temporary directory, removed with everything in it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zgtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The names in a directory, "." and ".." left out, sorted; none when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& directory);

// The files of a directory by name with their contents; none when it cannot be read.
std::map<std::string, std::string> DirectoryFiles(const std::string& directory);

// Path of a file under the project's tests/data directory.
std::string TestData(const std::string& relative_path);

}  // namespace zgtest
