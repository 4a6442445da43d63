// Small table images for tests that need whole ACPI tables but no AML.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "acpi/include/status.h"
#include "host/host.h"

namespace zgtest {

// A table of `length` bytes (at least a header) with the given signature,
// a body of `fill` bytes and a checksum that makes it sum to 0.
std::string MakeTable(const char* signature, uint32_t length, uint8_t fill = 0);

// Sets the header's Length field without touching anything else.
void SetTableLength(std::string* table, uint32_t length);

// Recomputes the checksum byte so the image sums to 0.
void FixChecksum(std::string* table);

// Makes [start, start + length) a table image the OS layer maps, for the
// life of this object, as the host does for the tables it reads or builds.
// A registration the OS layer refuses fails the current test.
class RegisteredTableMemory {
public:
    RegisteredTableMemory(const void* start, size_t length);
    ~RegisteredTableMemory();
    RegisteredTableMemory(const RegisteredTableMemory&) = delete;
    RegisteredTableMemory& operator=(const RegisteredTableMemory&) = delete;

    AcpiStatus status() const { return status_; }

private:
    const void* start_;
    AcpiStatus status_;
};

// Frees a table file list, images included, forgetting their registration first.
void FreeTableFileList(TableFileEntry* list);

// A root table list that starts empty and is emptied again afterwards, and
// the table file list a test builds in list_, freed after it.
class TableFileListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TableFileEntry* list_ = nullptr;
};

}  // namespace zgtest
