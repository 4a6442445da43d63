// Records every access the hardware code hands to the OS layer's port stubs.
#pragma once

#include <cstdint>
#include <vector>

#include "acpi/hardware/hardware.h"

namespace zgtest {

struct PortAccess {
    bool is_write;
    AcpiIoAddress address;
    uint32_t value;
    uint32_t bit_width;
    bool operator==(const PortAccess&) const = default;
};

// Installs the observer for one scope; the log starts empty.
class PortLog {
public:
    PortLog()
    {
        Accesses().clear();
        AcpiHwSetPortObserver(&Record);
    }
    ~PortLog() { AcpiHwSetPortObserver(nullptr); }
    PortLog(const PortLog&) = delete;
    PortLog& operator=(const PortLog&) = delete;

    static std::vector<PortAccess>& Accesses()
    {
        static std::vector<PortAccess> accesses;
        return accesses;
    }
    static std::vector<PortAccess> Writes()
    {
        std::vector<PortAccess> writes;
        for (const PortAccess& access : Accesses()) {
            if (access.is_write) {
                writes.push_back(access);
            }
        }
        return writes;
    }
    // The last value written to a port, or -1 if none was.
    static int64_t LastWrite(AcpiIoAddress address)
    {
        int64_t value = -1;
        for (const PortAccess& access : Accesses()) {
            if (access.is_write && access.address == address) {
                value = access.value;
            }
        }
        return value;
    }

private:
    static void Record(bool is_write, AcpiIoAddress address, uint32_t value, uint32_t bit_width)
    {
        Accesses().push_back({is_write, address, value, bit_width});
    }
};

}  // namespace zgtest
