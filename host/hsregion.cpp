// The simulated operation-region handler: memory-like spaces read back what
// AML wrote to them from buffers of this process, the serial and mailbox
// spaces get canned replies, and nothing ever reaches a device.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "acpi/executer/executer.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/module.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

ACPI_MODULE("hsregion", ACPI_TOOLS);

AcpiConnectionInfo HsMyContext;
SimulatedRegionList HsRegions;

namespace {

// Largest simulated buffer: a region may claim 4 GiB, the host gives no more
// than one AML object may have.
constexpr uint64_t kMaxSimulatedLength = ACPI_MAX_AML_OBJECT_SIZE;

// A GeneralPurposeIo address is a pin index of a 16-bit pin table, and a
// field holds at most one bit per pin of its connection.
constexpr uint64_t kMaxGpioPin = 0xFFFF;
constexpr uint64_t kMaxGpioAccessBytes = (kMaxGpioPin + 1) / 8;

// Serial-bus replies: status 0, the length, then counting bytes from 0xA0.
constexpr uint8_t kSerialFirstDataByte = 0xA0;
constexpr uint32_t kSmbusMaxDataLength = ACPI_SMBUS_BUFFER_SIZE - 2;
constexpr uint32_t kGsbusBlockLength = 255;
// A 255-byte GenericSerialBus block fills all its bytes but reports 32, as an SMBus block would.
constexpr uint32_t kGsbusReportedBlockLength = 32;

// IPMI reply: status 0, length 0x40, two zero bytes, then each byte its own index.
constexpr std::array<uint8_t, ACPI_IPMI_BUFFER_SIZE> BuildIpmiReply()
{
    std::array<uint8_t, ACPI_IPMI_BUFFER_SIZE> reply{};
    reply[1] = 0x40;
    for (size_t i = 4; i < reply.size(); i++) {
        reply[i] = static_cast<uint8_t>(i);
    }
    return reply;
}
constexpr auto kIpmiReply = BuildIpmiReply();

// Guards the record list: handlers of different threads may run at once.
std::mutex RegionListLock;

// Inclusive ends, so a range may end at the top of the 64-bit space.
struct AddressRange {
    uint64_t first;
    uint64_t last;
};

uint64_t LastOf(const SimulatedRegion& record)
{
    return record.Address + (record.Length - 1);
}

bool Overlaps(const SimulatedRegion& record, const AddressRange& range)
{
    return record.Address <= range.last && range.first <= LastOf(record);
}

uint8_t* AllocateZeroed(uint64_t length)
{
    void* memory = AcpiOsAllocate(static_cast<AcpiSize>(length));
    if (memory) {
        memset(memory, 0, static_cast<size_t>(length));
    }
    return static_cast<uint8_t*>(memory);
}

// A record for a range that overlaps none of its space, at the head of the list.
ACPI_MUST_CHECK AcpiStatus AddRecord(uint8_t space_id, const AddressRange& range, SimulatedRegion** found)
{
    const uint64_t length = range.last - range.first + 1;
    auto* record = static_cast<SimulatedRegion*>(AcpiOsAllocate(sizeof(SimulatedRegion)));
    if (!record) {
        return AE_NO_MEMORY;
    }
    uint8_t* buffer = AllocateZeroed(length);
    if (!buffer) {
        AcpiOsFree(record);
        return AE_NO_MEMORY;
    }
    *record = SimulatedRegion{range.first, static_cast<uint32_t>(length), buffer, HsRegions.RegionList, space_id};
    HsRegions.RegionList = record;
    HsRegions.Count++;
    *found = record;
    return AE_OK;
}

// The record of the space that holds the whole range.  The first record
// that overlaps it grows to cover it and takes in every other record the
// range touches, so bytes written through one region stay visible through
// all the others.  On failure the list is as it was.
ACPI_MUST_CHECK AcpiStatus FindRecord(uint8_t space_id, const AddressRange& range, SimulatedRegion** found)
{
    SimulatedRegion* target = nullptr;
    AddressRange merged = range;
    for (SimulatedRegion* record = HsRegions.RegionList; record; record = record->Next) {
        if (record->SpaceId != space_id || !Overlaps(*record, range)) {
            continue;
        }
        if (!target) {
            target = record;
        }
        merged.first = std::min(merged.first, record->Address);
        merged.last = std::max(merged.last, LastOf(*record));
    }
    if (!target) {
        return AddRecord(space_id, range, found);
    }
    if (merged.first == target->Address && merged.last == LastOf(*target)) {
        *found = target;
        return AE_OK;
    }
    if (merged.last - merged.first >= kMaxSimulatedLength) {
        return AE_NO_MEMORY;
    }
    const uint64_t merged_length = merged.last - merged.first + 1;
    uint8_t* buffer = AllocateZeroed(merged_length);
    if (!buffer) {
        return AE_NO_MEMORY;
    }

    // Old bytes keep their addresses; records taken in leave the list.
    for (SimulatedRegion** link = &HsRegions.RegionList; *link;) {
        SimulatedRegion* record = *link;
        if (record->SpaceId != space_id || !Overlaps(*record, range)) {
            link = &record->Next;
            continue;
        }
        memcpy(buffer + (record->Address - merged.first), record->Buffer, record->Length);
        AcpiOsFree(record->Buffer);
        if (record == target) {
            link = &record->Next;
            continue;
        }
        *link = record->Next;
        AcpiOsFree(record);
        HsRegions.Count--;
    }
    target->Address = merged.first;
    target->Length = static_cast<uint32_t>(merged_length);
    target->Buffer = buffer;
    *found = target;
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus ReportBeyondLimit(const AcpiObjectRegion& region, uint64_t address, uint64_t byte_width,
                             uint64_t record_address, uint32_t record_length)
{
    AcpiWarning(ACPI_HERE, "Request on [%4.4s] is beyond region limit Req-0x%X+0x%X, Base=0x%X, Len-0x%X",
                AcpiUtGetNodeName(region.node), static_cast<uint32_t>(address), static_cast<uint32_t>(byte_width),
                static_cast<uint32_t>(record_address), record_length);
    return AE_AML_REGION_LIMIT;
}

// A read or write of byte_width bytes at address in the buffer of the region's space.
ACPI_MUST_CHECK AcpiStatus AccessSimulatedBuffer(const AcpiObjectRegion& region, uint32_t function, uint64_t address,
                                 uint32_t bit_width, uint64_t* value)
{
    if (bit_width == 0) {
        return AE_BAD_PARAMETER;
    }
    const uint64_t byte_width = (uint64_t{bit_width} + 7) / 8;
    // An empty region, or one that wraps past the top of the address space, holds no byte at all.
    if (region.length == 0 || region.address > UINT64_MAX - (region.length - 1)) {
        return ReportBeyondLimit(region, address, byte_width, region.address, region.length);
    }
    AddressRange wanted{region.address, region.address + (region.length - 1)};
    if (region.space_id == ACPI_ADR_SPACE_GPIO) {
        // Pins need not lie inside the region: the buffer grows to hold them.
        if (address > kMaxGpioPin || byte_width > kMaxGpioAccessBytes) {
            return ReportBeyondLimit(region, address, byte_width, region.address, region.length);
        }
        wanted.first = std::min(wanted.first, address);
        wanted.last = std::max(wanted.last, address + byte_width - 1);
    }
    if (wanted.last - wanted.first >= kMaxSimulatedLength) {
        AcpiWarning(ACPI_HERE, "Region [%4.4s] would need a simulated buffer above the 0x%X-byte limit",
                    AcpiUtGetNodeName(region.node), static_cast<uint32_t>(kMaxSimulatedLength));
        return AE_NO_MEMORY;
    }

    std::lock_guard<std::mutex> lock(RegionListLock);
    SimulatedRegion* record = nullptr;
    const AcpiStatus status = FindRecord(region.space_id, wanted, &record);
    if (AcpiFailure(status)) {
        return status;
    }
    // The range check of GeneralPurposeIo is the growth above; this one guards the copy for every space.
    if (address < record->Address || address - record->Address > record->Length ||
        byte_width > record->Length - (address - record->Address)) {
        return ReportBeyondLimit(region, address, byte_width, record->Address, record->Length);
    }
    uint8_t* bytes = record->Buffer + (address - record->Address);
    if (function == ACPI_READ) {
        memcpy(value, bytes, static_cast<size_t>(byte_width));
    } else {
        memcpy(bytes, value, static_cast<size_t>(byte_width));
    }
    return AE_OK;
}

// One port access of at most 32 bits; a failure is reported here.
ACPI_MUST_CHECK AcpiStatus PortAccess(uint32_t function, AcpiIoAddress port, uint32_t* word, uint32_t bit_width)
{
    const bool is_write = function == ACPI_WRITE;
    const AcpiStatus status = is_write ? AcpiHwWritePort(port, *word, bit_width) : AcpiHwReadPort(port, word, bit_width);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Unexpected %s from %s (%s-%d)\n", AcpiFormatException(status),
                     is_write ? "AcpiHwWritePort" : "AcpiHwReadPort", kThisModule.name, __LINE__);
    }
    return status;
}

// Runs a SystemIO access through the port checks first, so AML sees the
// same refusals a real machine's ports would give.  A 64-bit access is two
// 32-bit ones, low half first.
ACPI_MUST_CHECK AcpiStatus PassToPorts(uint32_t function, AcpiIoAddress address, uint32_t bit_width, uint64_t* value)
{
    if (bit_width != 64) {
        uint32_t word = static_cast<uint32_t>(*value);
        const AcpiStatus status = PortAccess(function, address, &word, bit_width);
        if (AcpiFailure(status)) {
            return status;
        }
        if (function == ACPI_READ) {
            *value = word;
        }
        return AE_OK;
    }
    uint32_t low = static_cast<uint32_t>(*value);
    uint32_t high = static_cast<uint32_t>(*value >> 32);
    // Only the second half's status counts; a failing first half is just reported.
    (void)PortAccess(function, address, &low, 32);
    if (address > UINT64_MAX - 4) {
        return AE_LIMIT;
    }
    const AcpiStatus status = PortAccess(function, address + 4, &high, 32);
    if (AcpiFailure(status)) {
        return status;
    }
    if (function == ACPI_READ) {
        *value = uint64_t{low} | uint64_t{high} << 32;
    }
    return AE_OK;
}

// SMBus and GenericSerialBus: a reply of the protocol's data length.
ACPI_MUST_CHECK AcpiStatus FillSerialReply(uint8_t space_id, uint32_t function, uint8_t* buffer)
{
    const uint32_t protocol = function >> 16;
    uint32_t length = 0;
    const AcpiStatus status = AcpiExGetProtocolBufferLength(protocol, &length);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Invalid SMbus/GSbus protocol ID: 0x%X\n", protocol);
        return status;
    }
    if (space_id == ACPI_ADR_SPACE_SMBUS) {
        length = std::min(length, kSmbusMaxDataLength);
    }
    // The executor's buffer holds the header and at most a block.
    length = std::min(length, kGsbusBlockLength);
    const bool gsbus_block = space_id == ACPI_ADR_SPACE_GSBUS && length == kGsbusBlockLength;
    buffer[0] = 0;
    buffer[1] = static_cast<uint8_t>(gsbus_block ? kGsbusReportedBlockLength : length);
    for (uint32_t i = 0; i < length; i++) {
        buffer[ACPI_SERIAL_HEADER_SIZE + i] = static_cast<uint8_t>(kSerialFirstDataByte + i);
    }
    return AE_OK;
}

// PlatformCommChannel: the region's whole shared buffer, counting up.
ACPI_MUST_CHECK AcpiStatus FillPccBuffer(const AcpiObjectRegion& region, uint8_t* buffer)
{
    // No buffer this big can have been made for the region.
    if (region.length > kMaxSimulatedLength) {
        return AE_AML_REGION_LIMIT;
    }
    for (uint32_t i = 0; i < region.length; i++) {
        buffer[i] = static_cast<uint8_t>(i);
    }
    return AE_OK;
}

}  // namespace

// Serves one access to a region.  Regions not set up by HsRegionInit are ignored.
AcpiStatus HsRegionHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width, uint64_t* value,
                           void* handler_context, void* region_context)
{
    if (!AcpiIsOperandObject(region_context)) {
        return AE_OK;
    }
    const auto* region_object = static_cast<const AcpiOperandObject*>(region_context);
    if (region_object->common.type != ACPI_TYPE_REGION) {
        return AE_OK;
    }
    if (handler_context != &HsMyContext) {
        AcpiOsPrintf("Region handler received incorrect context %p, should be %p\n", handler_context,
                     static_cast<void*>(&HsMyContext));
    }
    if (!value) {
        return AE_BAD_PARAMETER;
    }
    const AcpiObjectRegion& region = region_object->region;
    auto* bytes = reinterpret_cast<uint8_t*>(value);

    switch (region.space_id) {
    case ACPI_ADR_SPACE_SMBUS:
    case ACPI_ADR_SPACE_GSBUS:
        return FillSerialReply(region.space_id, function, bytes);
    case ACPI_ADR_SPACE_IPMI:
        memcpy(bytes, kIpmiReply.data(), kIpmiReply.size());
        return AE_OK;
    case ACPI_ADR_SPACE_PLATFORM_COMM:
        return FillPccBuffer(region, bytes);
    default:
        break;
    }

    if (function != ACPI_READ && function != ACPI_WRITE) {
        return AE_BAD_PARAMETER;
    }
    if (region.space_id == ACPI_ADR_SPACE_SYSTEM_IO) {
        const AcpiStatus status = PassToPorts(function, address, bit_width, value);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AccessSimulatedBuffer(region, function, address, bit_width, value);
}

// Setup callback: the region object itself is the region context while active.
AcpiStatus HsRegionInit(AcpiHandle region, uint32_t function, void* /*handler_context*/, void** region_context)
{
    if (!region_context) {
        return AE_BAD_PARAMETER;
    }
    *region_context = function == ACPI_REGION_DEACTIVATE ? nullptr : region;
    return AE_OK;
}

void HsResetSimulatedRegions()
{
    std::lock_guard<std::mutex> lock(RegionListLock);
    for (SimulatedRegion* record = HsRegions.RegionList; record;) {
        SimulatedRegion* next = record->Next;
        AcpiOsFree(record->Buffer);
        AcpiOsFree(record);
        record = next;
    }
    HsRegions = SimulatedRegionList{};
}
