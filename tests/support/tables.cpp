/*
 * Builds ACPI table images as byte strings and pairs table memory with its registration in the OS
 * layer. MakeTable fills in the header and leaves the checksum to FixChecksum; SetTableLength
 * leaves the old checksum in place, so a test that wants a matching one calls FixChecksum again.
 * Registrations are dropped before the memory behind them is freed.
 */
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/include/table.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

namespace zgtest {

std::string MakeTable(const char* signature, uint32_t length, uint8_t fill)
{
    if (length < sizeof(AcpiTableHeader)) {
        length = sizeof(AcpiTableHeader);
    }
    std::string table(length, static_cast<char>(fill));
    AcpiTableHeader header{};
    memcpy(header.signature, signature, 4);
    header.length = length;
    header.revision = 2;
    memcpy(header.oem_id, "ZGTEST", 6);
    memcpy(header.oem_table_id, "TESTTABL", 8);
    header.oem_revision = 1;
    memcpy(header.asl_compiler_id, "ZGEN", 4);
    header.asl_compiler_revision = 1;
    memcpy(table.data(), &header, sizeof(header));
    // Comes last, since the checksum covers the header bytes too.
    FixChecksum(&table);
    return table;
}

void SetTableLength(std::string* table, uint32_t length)
{
    memcpy(table->data() + offsetof(AcpiTableHeader, length), &length, sizeof(length));
}

void FixChecksum(std::string* table)
{
    // Zeroed first so that an earlier checksum does not count in the sum. If the other bytes add
    // up to 0x1F0, sum wraps to 0xF0 and 0x10 is stored, giving 0x200, whose low byte is 0.
    size_t checksum_at = offsetof(AcpiTableHeader, checksum);
    (*table)[checksum_at] = 0;
    uint8_t sum = 0;
    for (char c : *table) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    (*table)[checksum_at] = static_cast<char>(-sum);
}

RegisteredTableMemory::RegisteredTableMemory(const void* start, size_t length)
    : start_(start), status_(AcpiOsRegisterTableMemory(start, length))
{
    EXPECT_EQ(status_, AE_OK) << "table memory at " << start << ", " << length << " bytes";
}

RegisteredTableMemory::~RegisteredTableMemory()
{
    if (status_ == AE_OK) {
        AcpiOsUnregisterTableMemory(start_);
    }
}

void FreeTableFileList(TableFileEntry* list)
{
    // This pass frees images, not entries, so Next stays readable.
    for (TableFileEntry* entry = list; entry; entry = entry->Next) {
        AcpiOsUnregisterTableMemory(entry->Table);
        AcpiOsFree(entry->Table);
    }
    AcDeleteTableList(list);
}

void TableFileListTest::SetUp()
{
    // The mutexes are set up before the first AcpiTbTerminate and outlive the last one in
    // TearDown.
    ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
    AcpiTbTerminate();
}

void TableFileListTest::TearDown()
{
    AcpiTbTerminate();
    AcpiUtMutexTerminate();
    FreeTableFileList(list_);
}

}  // namespace zgtest
