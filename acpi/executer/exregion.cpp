// The library's default address-space handlers.  On this host the memory
// they may map is only memory the process owns (table images); ports and
// PCI configuration space end in the OS layer's stubs.
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Carries out AML operation region accesses for the default address spaces, one handler per space.
// The memory, port, PCI configuration and data table handlers take the direction from the function
// code and move the datum through the caller's 64-bit value. System memory keeps one mapped window
// in the region's context, so a call depends on what the previous call with that context left
// there. Data table accesses map and unmap within a single call, while port and PCI accesses are
// passed down to the hardware or OS layer.
ACPI_MODULE("exregion", ACPI_EXECUTER);

namespace {

constexpr AcpiPhysicalAddress kPageSize = 4096;

bool IsReadOrWrite(uint32_t function)
{
    // Bits outside ACPI_IO_MASK reject the code, which lets a caller treat whatever is not
    // ACPI_READ as a write.
    return (function & ~ACPI_IO_MASK) == 0;
}

// A new mapping window for an access at address: to the end of its page,
// not past the region's end, never shorter than the access.
AcpiSize WindowLength(const AcpiMemSpaceContext& context, AcpiPhysicalAddress address, uint32_t access_bytes)
{
    const AcpiPhysicalAddress region_end = context.address + context.length;
    // The comparison keeps the unsigned subtraction from wrapping when the address lies at or past
    // the region's end.
    AcpiPhysicalAddress length = region_end > address ? region_end - address : 0;
    // At address 0x1FF0 this is 16 bytes, so a region reaching 0x3000 still gets a 16-byte window.
    const AcpiPhysicalAddress to_page_end = kPageSize - (address % kPageSize);
    if (length > to_page_end) {
        length = to_page_end;
    }
    // An 8-byte access at 0x1FFC has 4 bytes left in its page; the window grows to 8 and crosses
    // the boundary.
    if (length < access_bytes) {
        length = access_bytes;
    }
    return static_cast<AcpiSize>(length);
}

}  // namespace

AcpiStatus AcpiExSystemMemorySpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                          uint64_t* value, void*, void* region_context)
{
    AcpiTraceScope trace(kThisModule);

    auto* context = static_cast<AcpiMemSpaceContext*>(region_context);
    // Checked first, so access_bytes is 1, 2, 4 or 8 and the copies below fit the 64-bit value.
    if (bit_width != 8 && bit_width != 16 && bit_width != 32 && bit_width != 64) {
        AcpiError(ACPI_HERE, "Invalid SystemMemory width %u", bit_width);
        return trace.Status(AE_AML_OPERAND_VALUE);
    }
    if (!context) {
        return trace.Status(AE_NOT_EXIST);
    }
    const uint32_t access_bytes = bit_width / 8;
    // A mapped_length of 0 means no window. The lower bound is tested before the subtraction,
    // which therefore cannot wrap. With a 0x100-byte window at 0x1000, a 4-byte access at 0x10FC
    // ends exactly at 0x100 and fits, while one at 0x10FD needs 0x101 and remaps.
    const bool inside = context->mapped_length && address >= context->mapped_physical_address &&
                        address - context->mapped_physical_address + access_bytes <= context->mapped_length;
    if (!inside) {
        if (context->mapped_length) {
            AcpiOsUnmapMemory(context->mapped_logical_address, context->mapped_length);
            // Cleared before the new mapping is tried: if that fails, the next call must not use
            // or unmap the old window again.
            context->mapped_length = 0;
        }
        AcpiSize length = WindowLength(*context, address, access_bytes);
        auto* mapped = static_cast<uint8_t*>(AcpiOsMapMemory(address, length));
        // Retrying makes sense only if the first request was larger than the access; otherwise it
        // would be the same request.
        if (!mapped && length > access_bytes) {
            // The window may run past the memory behind it; the access alone may not.
            length = access_bytes;
            mapped = static_cast<uint8_t*>(AcpiOsMapMemory(address, length));
        }
        if (!mapped) {
            AcpiError(ACPI_HERE, "Could not map memory at 0x%8.8X%8.8X, size %u", static_cast<uint32_t>(address >> 32),
                      static_cast<uint32_t>(address), static_cast<uint32_t>(length));
            return trace.Status(AE_NO_MEMORY);
        }
        // Recorded only after a successful mapping. The window starts at the accessed address, not
        // at its page, so a later access just below it misses and remaps.
        context->mapped_logical_address = mapped;
        context->mapped_physical_address = address;
        context->mapped_length = length;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "System-Memory (width %u) R/W %u Address=%8.8X%8.8X\n", bit_width, function,
                     static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address));

    uint8_t* where = context->mapped_logical_address + (address - context->mapped_physical_address);
    switch (function) {
    case ACPI_READ:
        *value = 0;
        // Clearing the value first leaves zeros in the bytes a narrow read does not fill. Copying
        // bytes also avoids any alignment demand on the mapped address.
        std::memcpy(value, where, access_bytes);
        return trace.Status(AE_OK);
    case ACPI_WRITE:
        std::memcpy(where, value, access_bytes);
        return trace.Status(AE_OK);
    default:
        return trace.Status(AE_BAD_PARAMETER);
    }
}

AcpiStatus AcpiExSystemIoSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                      uint64_t* value, void*, void*)
{
    AcpiTraceScope trace(kThisModule);

    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "System-IO (width %u) R/W %u Address=%8.8X%8.8X\n", bit_width, function,
                     static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address));
    switch (function) {
    case ACPI_READ: {
        // Ports deliver at most 32 bits, so the read goes through a local that is then widened,
        // clearing the upper half of the caller's value.
        uint32_t port_value = 0;
        const AcpiStatus status = AcpiHwReadPort(static_cast<AcpiIoAddress>(address), &port_value, bit_width);
        *value = port_value;
        return trace.Status(status);
    }
    case ACPI_WRITE:
        return trace.Status(
            AcpiHwWritePort(static_cast<AcpiIoAddress>(address), static_cast<uint32_t>(*value), bit_width));
    default:
        return trace.Status(AE_BAD_PARAMETER);
    }
}

AcpiStatus AcpiExPciConfigSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                       uint64_t* value, void*, void* region_context)
{
    AcpiTraceScope trace(kThisModule);

    auto* pci_id = static_cast<AcpiPciId*>(region_context);
    if (!pci_id) {
        return trace.Status(AE_NOT_EXIST);
    }
    // Only the register offset comes from the address, cut to its low 16 bits: 0x10040 becomes
    // 0x0040. Segment, bus, device and function come from the region context.
    const auto reg = static_cast<uint16_t>(address & 0xFFFF);
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Pci-Config %u (%u) Seg(%04x) Bus(%04x) Dev(%04x) Func(%04x) Reg(%04x)\n", function,
                     bit_width, pci_id->segment, pci_id->bus, pci_id->device, pci_id->function, reg);
    switch (function) {
    case ACPI_READ:
        *value = 0;
        return trace.Status(AcpiOsReadPciConfiguration(pci_id, reg, value, bit_width));
    case ACPI_WRITE:
        return trace.Status(AcpiOsWritePciConfiguration(pci_id, reg, *value, bit_width));
    default:
        return trace.Status(AE_BAD_PARAMETER);
    }
}

AcpiStatus AcpiExCmosSpaceHandler(uint32_t, AcpiPhysicalAddress, uint32_t, uint64_t*, void*, void*)
{
    return AE_OK;
}

AcpiStatus AcpiExPciBarSpaceHandler(uint32_t, AcpiPhysicalAddress, uint32_t, uint64_t*, void*, void*)
{
    return AE_OK;
}

// The address is a table image's address; the OS layer maps it only when
// it lies inside a table this process holds.
AcpiStatus AcpiExDataTableSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                       uint64_t* value, void*, void*)
{
    AcpiTraceScope trace(kThisModule);

    // Must precede the mapping and the transfer, because the else branch below writes for anything
    // that is not ACPI_READ.
    if (!IsReadOrWrite(function)) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // Rounds up to whole bytes: 8 bits give 1, 12 bits give 2.
    const uint32_t length = (bit_width + 7) / 8;
    auto* where = static_cast<uint8_t*>(AcpiOsMapMemory(address, length));
    if (!where) {
        AcpiError(ACPI_HERE, "Could not map memory at 0x%8.8X%8.8X, size %u", static_cast<uint32_t>(address >> 32),
                  static_cast<uint32_t>(address), length);
        return trace.Status(AE_NO_MEMORY);
    }
    if (function == ACPI_READ) {
        std::memcpy(value, where, length);
    } else {
        std::memcpy(where, value, length);
    }
    // No window is cached here, so the mapping has to be released with the same length before
    // returning.
    AcpiOsUnmapMemory(where, length);
    return trace.Status(AE_OK);
}
