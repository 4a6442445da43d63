#include "tests/support/tempdir.h"

#include <cstdlib>
#include <filesystem>

namespace zgtest {

TempDir::TempDir()
{
    char pattern[] = "/tmp/zonegen-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
}

TempDir::~TempDir()
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TestData(const std::string& relative_path)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/tests/data/" + relative_path;
}

}  // namespace zgtest
