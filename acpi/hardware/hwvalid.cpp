// The checks every port access passes before it reaches the OS layer, and
// the legacy ports whose bytes are kept away from it.
#include "acpi/hardware/hardware.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("hwvalid", ACPI_HARDWARE);

bool AcpiGbl_TruncateIoAddresses = false;

namespace {

struct ProtectedPortRange {
    const char* name;
    uint16_t first;
    uint16_t last;
};

// Legacy PC devices that firmware AML has no business driving: interrupt
// controllers, timers, DMA, keyboard controller, clock and the PCI
// configuration mechanism.  Ascending and disjoint.
constexpr ProtectedPortRange kProtectedPorts[] = {
    {"DMA controller 1", 0x0000, 0x000F},
    {"Interrupt controller 1", 0x0020, 0x0021},
    {"Interval timer 1", 0x0040, 0x0043},
    {"Interval timer 2", 0x0048, 0x004B},
    {"Keyboard controller data", 0x0060, 0x0060},
    {"Keyboard controller command", 0x0064, 0x0064},
    {"Real-time clock", 0x0070, 0x0071},
    {"DMA page registers", 0x0081, 0x008F},
    {"Reset and A20 control", 0x0092, 0x0092},
    {"Interrupt controller 2", 0x00A0, 0x00A1},
    {"DMA controller 2", 0x00C0, 0x00DF},
    {"Interrupt trigger control", 0x04D0, 0x04D1},
    {"PCI configuration", 0x0CF8, 0x0CFF},
};

AcpiHwPortObserver PortObserver = nullptr;

const ProtectedPortRange* FindProtectedRange(AcpiIoAddress port)
{
    for (const ProtectedPortRange& range : kProtectedPorts) {
        if (port >= range.first && port <= range.last) {
            return &range;
        }
    }
    return nullptr;
}

// Does any byte of [address, last] lie on a protected port?
bool TouchesProtectedPort(AcpiIoAddress address, AcpiIoAddress last)
{
    for (const ProtectedPortRange& range : kProtectedPorts) {
        if (address <= range.last && last >= range.first) {
            return true;
        }
    }
    return false;
}

AcpiIoAddress EffectiveAddress(AcpiIoAddress address)
{
    return AcpiGbl_TruncateIoAddresses ? (address & ACPI_IO_ADDRESS_LIMIT) : address;
}

ACPI_MUST_CHECK AcpiStatus OsRead(AcpiIoAddress address, uint32_t* value, uint32_t bit_width)
{
    const AcpiStatus status = AcpiOsReadPort(address, value, bit_width);
    if (PortObserver && AcpiSuccess(status)) {
        PortObserver(false, address, *value, bit_width);
    }
    return status;
}

ACPI_MUST_CHECK AcpiStatus OsWrite(AcpiIoAddress address, uint32_t value, uint32_t bit_width)
{
    const AcpiStatus status = AcpiOsWritePort(address, value, bit_width);
    if (PortObserver && AcpiSuccess(status)) {
        PortObserver(true, address, value, bit_width);
    }
    return status;
}

void ReportSkipped(AcpiIoAddress port)
{
    const ProtectedPortRange* range = FindProtectedRange(port);
    ACPI_DEBUG_PRINT(ACPI_LV_IO, "Port 0x%4.4X (%s) is protected, byte not passed on\n",
                     static_cast<uint32_t>(port), range ? range->name : "?");
}

// Truncates the address if asked, validates the request and says whether it
// touches a protected port, in which case it must go byte by byte.
ACPI_MUST_CHECK AcpiStatus PreparePortAccess(AcpiIoAddress* address, uint32_t bit_width, bool* bytewise)
{
    *address = EffectiveAddress(*address);
    const AcpiStatus status = AcpiHwValidateIoRequest(*address, bit_width);
    if (AcpiFailure(status)) {
        return status;
    }
    *bytewise = TouchesProtectedPort(*address, *address + bit_width / 8 - 1);
    return AE_OK;
}

// Runs `access` on the index of each byte that is no protected port; the
// protected ones are reported and skipped, so their neighbours still see the access.
template <typename Access>
ACPI_MUST_CHECK AcpiStatus EachUnprotectedByte(AcpiIoAddress address, uint32_t byte_width, Access access)
{
    for (uint32_t i = 0; i < byte_width; i++) {
        if (AcpiHwIsProtectedPort(address + i)) {
            ReportSkipped(address + i);
            continue;
        }
        const AcpiStatus status = access(i);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

}  // namespace

void AcpiHwSetPortObserver(AcpiHwPortObserver observer)
{
    PortObserver = observer;
}

AcpiStatus AcpiHwValidateIoRequest(AcpiIoAddress address, uint32_t bit_width)
{
    AcpiTraceScope trace(kThisModule);
    if (bit_width != 8 && bit_width != 16 && bit_width != 32) {
        AcpiError(ACPI_HERE, "Bad BitWidth parameter: %8.8X", bit_width);
        return trace.Status(AE_BAD_PARAMETER);
    }
    // Tested separately so that the sum below cannot wrap.
    const AcpiIoAddress last = address + bit_width / 8 - 1;
    if (address > ACPI_IO_ADDRESS_LIMIT || last > ACPI_IO_ADDRESS_LIMIT) {
        AcpiError(ACPI_HERE, "Illegal I/O port address/length above 64K: %8.8X%8.8X/0x%X",
                  static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address), bit_width / 8);
        return trace.Status(AE_LIMIT);
    }
    return trace.Status(AE_OK);
}

bool AcpiHwIsProtectedPort(AcpiIoAddress port)
{
    return FindProtectedRange(port) != nullptr;
}

AcpiStatus AcpiHwReadPort(AcpiIoAddress address, uint32_t* value, uint32_t bit_width)
{
    AcpiTraceScope trace(kThisModule);
    if (value == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    bool bytewise = false;
    AcpiStatus status = PreparePortAccess(&address, bit_width, &bytewise);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (!bytewise) {
        return trace.Status(OsRead(address, value, bit_width));
    }

    // A protected byte reads as 0xFF.
    uint32_t result = bit_width == 32 ? ACPI_UINT32_MAX : (1u << bit_width) - 1;
    status = EachUnprotectedByte(address, bit_width / 8, [&](uint32_t i) {
        uint32_t byte = 0xFF;
        const AcpiStatus read_status = OsRead(address + i, &byte, 8);
        result &= ~(0xFFu << (i * 8));
        result |= (byte & 0xFF) << (i * 8);
        return read_status;
    });
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *value = result;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiHwWritePort(AcpiIoAddress address, uint32_t value, uint32_t bit_width)
{
    AcpiTraceScope trace(kThisModule);
    bool bytewise = false;
    const AcpiStatus status = PreparePortAccess(&address, bit_width, &bytewise);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (!bytewise) {
        return trace.Status(OsWrite(address, value, bit_width));
    }
    return trace.Status(EachUnprotectedByte(
        address, bit_width / 8, [&](uint32_t i) { return OsWrite(address + i, (value >> (i * 8)) & 0xFF, 8); }));
}
