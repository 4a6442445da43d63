/*
 * Covers chosen paths with file systems of the test's own, in a mount namespace that the test
 * process makes for itself. Enter or EnterOrSkip must succeed before any mount call, because those
 * calls do not check it and would otherwise change the mounts of the namespace the process started
 * in. Successful mounts are recorded in mounted_, even if a later step of the same method fails,
 * and the destructor undoes them from there.
 */
#include "tests/support/mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/support/process.h"

namespace zgtest {

namespace {

constexpr const char* kFirmwareTables = "/sys/firmware/acpi/tables";

}  // namespace

bool PrivateMounts::Enter(std::string* reason)
{
    static bool entered = false;
    if (entered) {
        return true;
    }
    if (geteuid() != 0) {
        *reason = "needs root to mount file systems in a private mount namespace";
        return false;
    }
    // The new namespace copies the propagation of the old one, so without the recursive MS_PRIVATE
    // step later mounts could spread back out of it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *reason = std::string("this machine refuses private mount namespaces: ") + std::strerror(errno);
        return false;
    }
    entered = true;
    return true;
}

bool PrivateMounts::EnterOrSkip()
{
    std::string reason;
    if (Enter(&reason)) {
        return true;
    }
    // GTEST_SKIP returns from the function it stands in, which must be void.
    [&reason] {
        GTEST_SKIP() << "zonegen runs as root only, and these cases need file systems mounted for it: " << reason;
    }();
    return false;
}

PrivateMounts::~PrivateMounts()
{
    for (auto where = mounted_.rbegin(); where != mounted_.rend(); ++where) {
        // MNT_DETACH takes the mount out of the tree even while something still uses it.
        umount2(where->c_str(), MNT_DETACH);
    }
}

bool PrivateMounts::Tmpfs(const std::string& where, const std::string& options)
{
    if (mount("none", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return false;
    }
    mounted_.push_back(where);
    return true;
}

bool PrivateMounts::ReadOnly(const std::string& where)
{
    // Binding the directory to itself gives it a mount of its own. Read-only needs the second
    // call, since a plain bind ignores that flag.
    if (mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return false;
    }
    mounted_.push_back(where);
    return mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool PrivateMounts::ProductName(const std::string& content)
{
    return NoProductName() && WriteFile("/sys/class/dmi/id/product_name", content);
}

bool PrivateMounts::NoProductName()
{
    return Tmpfs("/sys/class") && mkdir("/sys/class/dmi", 0755) == 0 && mkdir("/sys/class/dmi/id", 0755) == 0;
}

std::string PrivateMounts::EmptyFirmwareTables()
{
    struct stat info;
    if (stat(kFirmwareTables, &info) == 0) {
        return Tmpfs(kFirmwareTables) ? kFirmwareTables : "";
    }
    // Containers often have no ACPI tables at all.
    if (!Tmpfs("/sys/firmware") || mkdir("/sys/firmware/acpi", 0755) != 0 || mkdir(kFirmwareTables, 0755) != 0) {
        return "";
    }
    return kFirmwareTables;
}

}  // namespace zgtest
