// Leak checks against the allocation tracker, and the environment that
// operand objects need (library mutexes and object caches).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace zgtest {

// Brings up the library mutexes and the object caches for one scope and
// tears them down again; construct it before any operand object is made.
class ObjectEnvironment {
public:
    ObjectEnvironment();
    ~ObjectEnvironment();
    ObjectEnvironment(const ObjectEnvironment&) = delete;
    ObjectEnvironment& operator=(const ObjectEnvironment&) = delete;
};

// One line per tracked block that is live and not lying in a cache:
// address, size, module and line.
std::vector<std::string> LiveTrackedBlocks();

// Remembers the live tracked blocks at construction; at destruction (or at
// Expect()) every block allocated since then and still live, other than
// objects resting in a cache, is a test failure that names its module and line.
class LeakCheck {
public:
    LeakCheck();
    ~LeakCheck();
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

    // The blocks leaked so far, as LiveTrackedBlocks describes them.
    std::vector<std::string> Leaks() const;
    // Fails the current test if anything leaked; returns whether it was clean.
    bool Expect() const;

private:
    std::set<const void*> before_;
};

}  // namespace zgtest
