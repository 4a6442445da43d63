/*
 * Gives a test a scratch directory tied to an object's lifetime, and reads directories back as
 * sorted names or as a map from name to contents. DirectoryFiles gets its names from
 * DirectoryEntries, so it inherits the order and the empty result.
 */
#include "tests/support/tempdir.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/process.h"

namespace zgtest {

TempDir::TempDir()
{
    char pattern[] = "/tmp/zonegen-test-XXXXXX";
    // mkdtemp rewrites the X's in place, hence a writable array. On failure path_ is empty, and
    // the destructor then removes nothing.
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
}

TempDir::~TempDir()
{
    if (!path_.empty()) {
        // The error_code overload reports a failed removal here instead of throwing from a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TestData(const std::string& relative_path)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/tests/data/" + relative_path;
}

std::vector<std::string> DirectoryEntries(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> DirectoryFiles(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : DirectoryEntries(directory)) {
        files[name] = ReadFile(directory + "/" + name);
    }
    return files;
}

}  // namespace zgtest
