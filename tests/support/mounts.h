// Mounts made by the test process itself, for end-to-end tests that need a
// file system the tool cannot write (read-only, full) or chosen sysfs files.
// The test process first moves into a mount namespace of its own, so nothing
// shows outside it; the children it starts see the same mounts, and the test
// still sees what they wrote there after they have gone.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zgtest {

class PrivateMounts {
public:
    // Moves this process into a mount namespace of its own (once); false,
    // with the reason, where that cannot be done.
    static bool Enter(std::string* reason);
    // Enter for a test's SetUp: false, with the test marked skipped and the
    // reason given, where it cannot be done.
    static bool EnterOrSkip();

    PrivateMounts() = default;
    // Unmounts everything mounted here, the last first.
    ~PrivateMounts();
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    // A fresh tmpfs over `where`, e.g. with options "size=4k" for a full disk.
    bool Tmpfs(const std::string& where, const std::string& options = "mode=0755");
    // The directory `where` made read-only, its content kept.
    bool ReadOnly(const std::string& where);
    // /sys/class replaced, with /sys/class/dmi/id/product_name holding `content`.
    bool ProductName(const std::string& content);
    // /sys/class replaced, with /sys/class/dmi/id/product_name missing.
    bool NoProductName();
    // /sys/firmware/acpi/tables replaced by an empty directory; returns its path, empty on failure.
    std::string EmptyFirmwareTables();

private:
    std::vector<std::string> mounted_;
};

}  // namespace zgtest
