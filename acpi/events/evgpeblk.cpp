// GPE blocks: the FADT's GPE0 and GPE1 blocks, blocks installed on devices,
// and finding the record of one GPE.
#include "acpi/events/events.h"
#include "acpi/hardware/hardware.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Builds, finds and deletes GPE blocks, each a run of consecutive GPE numbers backed by status and
// enable registers. AcpiEvGpeInitialize reads the FADT and calls AcpiEvCreateGpeBlock for up to
// two blocks, which end up both in the global list and in AcpiGbl_GpeFadtBlocks.
// AcpiEvGetGpeEventInfo turns a device and a GPE number into the event record, using the FADT
// slots or the block attached to the device's object. AcpiEvDeleteGpeBlock clears each of those
// references before the memory goes. The register clearing on both paths runs under
// AcpiGbl_GpeLock.
ACPI_MODULE("evgpeblk", ACPI_EVENTS);

// Links every block, FADT or device, in order of creation; the list decides what is still to be
// deleted at shutdown.
AcpiGpeBlockInfo* AcpiGbl_GpeBlockListHead = nullptr;
// Second references to blocks that are also in the list, index 0 for GPE0 and 1 for GPE1. A null
// slot means that the block is absent, ignored or deleted.
AcpiGpeBlockInfo* AcpiGbl_GpeFadtBlocks[2] = {};
uint32_t AcpiCurrentGpeCount = 0;
bool AcpiGbl_AllGpesInitialized = false;

namespace {

// A FADT GPE block holds as many status as enable bytes.  The legacy byte
// length is the reliable one: a generic address cannot express more than 31 bytes.
uint32_t FadtRegisterCount(const AcpiGenericAddress& block, uint8_t legacy_length)
{
    uint32_t byte_length = legacy_length;
    // The bit width is used only when the legacy length is 0, and 0xFF is not taken as a width.
    // For example, length 0 with a width of 128 bits gives 16 bytes, hence 8 status and 8 enable
    // registers.
    if (byte_length == 0 && block.bit_width != 0xFF) {
        byte_length = block.bit_width / 8;
    }
    return byte_length / 2;
}

void FreeNotifyList(AcpiGpeNotifyInfo* notify)
{
    while (notify) {
        // The link is read before the entry that holds it is freed.
        AcpiGpeNotifyInfo* next = notify->next;
        ACPI_FREE(notify);
        notify = next;
    }
}

void FreeBlock(AcpiGpeBlockInfo* gpe_block)
{
    // The event_info test lets this also serve a block whose tables could not be allocated, as
    // AcpiEvCreateGpeBlock needs on its out-of-memory path.
    for (uint32_t i = 0; gpe_block->event_info && i < gpe_block->gpe_count; i++) {
        AcpiGpeEventInfo& event = gpe_block->event_info[i];
        // The dispatch bits say which member of the dispatch union is in use, so they decide what
        // the event owns and what has to be freed with it.
        switch (event.flags & ACPI_GPE_DISPATCH_MASK) {
        case ACPI_GPE_DISPATCH_HANDLER:
            // A handler may sit in front of a wake-notify list it replaced.
            if ((event.dispatch.handler->original_flags & ACPI_GPE_DISPATCH_MASK) == ACPI_GPE_DISPATCH_NOTIFY) {
                FreeNotifyList(event.dispatch.handler->original_dispatch.notify_list);
            }
            ACPI_FREE(event.dispatch.handler);
            break;
        case ACPI_GPE_DISPATCH_NOTIFY:
            FreeNotifyList(event.dispatch.notify_list);
            break;
        default:
            break;
        }
    }
    ACPI_FREE(gpe_block->event_info);
    ACPI_FREE(gpe_block->register_info);
    ACPI_FREE(gpe_block);
}

AcpiGpeEventInfo* FindInBlock(AcpiGpeBlockInfo* gpe_block, uint32_t gpe_number)
{
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. With base 16
    // and 32 GPEs, number 20 gives index 4, while 48 gives 32 and is refused. A null block simply
    // finds nothing, which lets callers pass an empty slot.
    if (gpe_block == nullptr || gpe_number < gpe_block->block_base_number ||
        gpe_number - gpe_block->block_base_number >= gpe_block->gpe_count) {
        return nullptr;
    }
    return &gpe_block->event_info[gpe_number - gpe_block->block_base_number];
}

}  // namespace

AcpiStatus AcpiEvCreateGpeBlock(AcpiNsNode* gpe_device, uint64_t address, uint8_t space_id,
                                uint32_t register_count, uint32_t gpe_block_base_number, uint32_t interrupt_number,
                                AcpiGpeBlockInfo** return_gpe_block)
{
    AcpiTraceScope trace(kThisModule);
    // Keeps base plus 8 GPEs per register within 32 bits, so neither the count nor any GPE number
    // computed below can wrap. Zero registers are refused because a block must hold at least one
    // GPE.
    if (register_count == 0 || register_count > (ACPI_UINT32_MAX - gpe_block_base_number) / ACPI_GPE_REGISTER_WIDTH) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const uint32_t gpe_count = register_count * ACPI_GPE_REGISTER_WIDTH;

    auto* gpe_block = static_cast<AcpiGpeBlockInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiGpeBlockInfo)));
    if (gpe_block == nullptr) {
        return trace.Status(AE_NO_MEMORY);
    }
    gpe_block->node = gpe_device;
    gpe_block->address = address;
    gpe_block->space_id = space_id;
    gpe_block->register_count = register_count;
    gpe_block->gpe_count = gpe_count;
    gpe_block->block_base_number = gpe_block_base_number;
    gpe_block->interrupt_number = interrupt_number;
    gpe_block->register_info =
        static_cast<AcpiGpeRegisterInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiGpeRegisterInfo) * AcpiSize{register_count}));
    gpe_block->event_info =
        static_cast<AcpiGpeEventInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiGpeEventInfo) * AcpiSize{gpe_count}));
    if (gpe_block->register_info == nullptr || gpe_block->event_info == nullptr) {
        AcpiError(ACPI_HERE, "Could not allocate the GpeRegisterInfo/GpeEventInfo tables");
        FreeBlock(gpe_block);
        return trace.Status(AE_NO_MEMORY);
    }

    // Status registers first, then the enable registers, one byte each.
    for (uint32_t i = 0; i < register_count; i++) {
        AcpiGpeRegisterInfo& gpe_register = gpe_block->register_info[i];
        // With base 16, two registers and address 0x400, register 1 starts at GPE 24, its status
        // byte is at 0x401 and its enable byte at 0x403.
        gpe_register.base_gpe_number = gpe_block_base_number + i * ACPI_GPE_REGISTER_WIDTH;
        gpe_register.status_address = AcpiGenericAddress{space_id, ACPI_GPE_REGISTER_WIDTH, 0, 0, address + i};
        gpe_register.enable_address =
            AcpiGenericAddress{space_id, ACPI_GPE_REGISTER_WIDTH, 0, 0, address + register_count + i};
        for (uint32_t bit = 0; bit < ACPI_GPE_REGISTER_WIDTH; bit++) {
            AcpiGpeEventInfo& event = gpe_block->event_info[i * ACPI_GPE_REGISTER_WIDTH + bit];
            event.gpe_number = gpe_register.base_gpe_number + bit;
            // Points into the register_info table, so that table must neither move nor be freed
            // before the events.
            event.register_info = &gpe_register;
        }
    }

    AcpiStatus status;
    {
        // The registers are cleared before the block is linked, so a block whose hardware access
        // fails can be freed without having been visible in the list.
        SpinLockGuard lock(AcpiGbl_GpeLock);
        status = AcpiHwClearGpeBlock(gpe_block);
    }
    if (AcpiFailure(status)) {
        FreeBlock(gpe_block);
        return trace.Status(status);
    }

    // Walks to the last null link and appends there, which handles an empty list without a special
    // case.
    AcpiGpeBlockInfo** tail = &AcpiGbl_GpeBlockListHead;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = gpe_block;
    AcpiCurrentGpeCount += gpe_count;

    ACPI_DEBUG_PRINT(ACPI_LV_INIT, "Initialized GPE %02X to %02X [%4.4s] %u regs on interrupt 0x%X\n",
                     gpe_block_base_number, gpe_block_base_number + gpe_count - 1,
                     gpe_device ? gpe_device->name.ascii : "NULL", register_count, interrupt_number);
    if (return_gpe_block) {
        *return_gpe_block = gpe_block;
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEvDeleteGpeBlock(AcpiGpeBlockInfo* gpe_block)
{
    AcpiTraceScope trace(kThisModule);
    if (gpe_block == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    {
        SpinLockGuard lock(AcpiGbl_GpeLock);
        // The block is going whatever its registers answer.
        (void)AcpiHwClearGpeBlock(gpe_block);
    }
    // Walking the links instead of the blocks lets the head be unlinked like any other entry. The
    // GPE count drops only if the block was really in the list.
    for (AcpiGpeBlockInfo** link = &AcpiGbl_GpeBlockListHead; *link; link = &(*link)->next) {
        if (*link == gpe_block) {
            *link = gpe_block->next;
            AcpiCurrentGpeCount -= gpe_block->gpe_count;
            break;
        }
    }
    // The loop variable is a reference to the slot, so the assignment clears the array itself and
    // later lookups find null.
    for (AcpiGpeBlockInfo*& fadt_block : AcpiGbl_GpeFadtBlocks) {
        if (fadt_block == gpe_block) {
            fadt_block = nullptr;
        }
    }
    // The device's object is touched only if it still names this very block; a different block
    // attached there is left alone.
    if (gpe_block->node) {
        auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(gpe_block->node));
        if (object && object->common.type == ACPI_TYPE_DEVICE && object->device.gpe_block == gpe_block) {
            object->device.gpe_block = nullptr;
        }
    }
    FreeBlock(gpe_block);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEvGpeInitialize()
{
    AcpiTraceScope trace(kThisModule);
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }

    const AcpiTableFadt& fadt = AcpiGbl_FADT;
    const uint32_t gpe0_registers = FadtRegisterCount(fadt.x_gpe0_block, fadt.gpe0_block_length);
    const uint32_t gpe1_registers = FadtRegisterCount(fadt.x_gpe1_block, fadt.gpe1_block_length);
    // A block needs both an address and at least one register pair; if either is missing it is
    // treated as absent, not as an error.
    const bool has_gpe0 = fadt.x_gpe0_block.address != 0 && gpe0_registers != 0;
    const bool has_gpe1 = fadt.x_gpe1_block.address != 0 && gpe1_registers != 0;

    if (has_gpe0) {
        const AcpiStatus status =
            AcpiEvCreateGpeBlock(AcpiGbl_FadtGpeDevice, fadt.x_gpe0_block.address, fadt.x_gpe0_block.space_id,
                                 gpe0_registers, 0, fadt.sci_interrupt, &AcpiGbl_GpeFadtBlocks[0]);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "Could not create GPE Block 0");
            return trace.Status(status);
        }
    }
    if (has_gpe1) {
        // Four GPE0 registers cover GPE 0 to 31, so a GPE1 base of 16 overlaps and 32 does not.
        // With no GPE0 registers this value wraps, which is why has_gpe0 is tested before it is
        // used.
        const uint32_t gpe0_last = gpe0_registers * ACPI_GPE_REGISTER_WIDTH - 1;
        if (has_gpe0 && fadt.gpe1_base <= gpe0_last) {
            // Firmware error, not ours: GPE0 alone still works.
            AcpiError(ACPI_HERE, "GPE0 block (GPE 0 to %u) overlaps the GPE1 block (GPE %u to %u) - Ignoring GPE1",
                      gpe0_last, fadt.gpe1_base, fadt.gpe1_base + gpe1_registers * ACPI_GPE_REGISTER_WIDTH - 1);
        } else {
            const AcpiStatus status =
                AcpiEvCreateGpeBlock(AcpiGbl_FadtGpeDevice, fadt.x_gpe1_block.address, fadt.x_gpe1_block.space_id,
                                     gpe1_registers, fadt.gpe1_base, fadt.sci_interrupt, &AcpiGbl_GpeFadtBlocks[1]);
            if (AcpiFailure(status)) {
                AcpiException(ACPI_HERE, status, "Could not create GPE Block 1");
                return trace.Status(status);
            }
        }
    }
    if (!has_gpe0 && !has_gpe1) {
        ACPI_DEBUG_PRINT(ACPI_LV_INIT, "There are no GPE blocks defined in the FADT\n");
    }
    return trace.Status(AE_OK);
}

AcpiGpeEventInfo* AcpiEvGetGpeEventInfo(AcpiHandle gpe_device, uint32_t gpe_number)
{
    // No device and the FADT's own device mean the same thing: search GPE0, then GPE1. Blocks
    // installed on other devices are not searched here.
    if (gpe_device == nullptr || gpe_device == AcpiGbl_FadtGpeDevice) {
        for (AcpiGpeBlockInfo* fadt_block : AcpiGbl_GpeFadtBlocks) {
            if (AcpiGpeEventInfo* event = FindInBlock(fadt_block, gpe_number)) {
                return event;
            }
        }
        return nullptr;
    }
    AcpiNsNode* node = AcpiNsValidateHandle(gpe_device);
    if (node == nullptr) {
        return nullptr;
    }
    auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (object == nullptr || object->common.type != ACPI_TYPE_DEVICE) {
        return nullptr;
    }
    return FindInBlock(static_cast<AcpiGpeBlockInfo*>(object->device.gpe_block), gpe_number);
}
