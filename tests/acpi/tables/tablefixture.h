// Table images at stable addresses, root tables over them, and a test base
// that gives every test a fresh root table list.
#pragma once

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/tables.h"

namespace zgtest {

inline AcpiPhysicalAddress AddressOf(const void* pointer)
{
    return static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(pointer));
}

// Writes a value into an image at an offset that must lie inside it.
template <typename T>
void PutField(std::string* image, size_t offset, T value)
{
    ASSERT_LE(offset + sizeof(T), image->size());
    memcpy(image->data() + offset, &value, sizeof(T));
}

template <typename T>
T GetField(const void* table, size_t offset)
{
    T value;
    memcpy(&value, static_cast<const uint8_t*>(table) + offset, sizeof(T));
    return value;
}

// An image of `length` bytes whose header says FACP with this revision.
inline std::string MakeFadt(uint32_t length, uint8_t revision)
{
    std::string fadt = MakeTable("FACP", length);
    fadt[offsetof(AcpiTableHeader, revision)] = static_cast<char>(revision);
    FixChecksum(&fadt);
    return fadt;
}

inline std::string MakeFacs(uint32_t global_lock)
{
    std::string facs(sizeof(AcpiTableFacs), '\0');
    memcpy(facs.data(), "FACS", 4);
    PutField<uint32_t>(&facs, offsetof(AcpiTableFacs, length), sizeof(AcpiTableFacs));
    PutField<uint32_t>(&facs, offsetof(AcpiTableFacs, global_lock), global_lock);
    return facs;
}

// A mapping below 4 GiB, where 32-bit table fields can point; the whole
// block is table memory, so images placed in it map.
class LowMemory {
public:
    explicit LowMemory(size_t size) : size_(size)
    {
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_32BIT | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        block_ = block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
        if (block_) {
            registration_ = std::make_unique<RegisteredTableMemory>(block_, size_);
        }
    }
    ~LowMemory()
    {
        registration_.reset();
        if (block_) {
            munmap(block_, size_);
        }
    }
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;

    uint8_t* Place(size_t offset, const std::string& image)
    {
        memcpy(block_ + offset, image.data(), image.size());
        return block_ + offset;
    }
    bool ok() const { return block_ != nullptr; }

private:
    size_t size_;
    uint8_t* block_;
    std::unique_ptr<RegisteredTableMemory> registration_;
};

// Owns table images; each keeps its address, and stays registered table
// memory, for the life of the object.
class TableImages {
public:
    AcpiTableHeader* Add(const std::string& image)
    {
        images_.push_back(image);
        registrations_.emplace_back(images_.back().data(), images_.back().size());
        return reinterpret_cast<AcpiTableHeader*>(images_.back().data());
    }

    // An XSDT listing the tables (a null entry stays 0) behind a revision-2
    // root pointer; returns the root pointer's address.
    AcpiPhysicalAddress AddRoot(const std::vector<const void*>& tables)
    {
        std::string xsdt = MakeTable("XSDT", sizeof(AcpiTableHeader) + 8 * static_cast<uint32_t>(tables.size()));
        for (size_t i = 0; i < tables.size(); i++) {
            PutField<uint64_t>(&xsdt, sizeof(AcpiTableHeader) + 8 * i, AddressOf(tables[i]));
        }
        FixChecksum(&xsdt);
        return AddRsdp(2, AddressOf(Add(xsdt)), 0);
    }

    AcpiPhysicalAddress AddRsdp(uint8_t revision, uint64_t xsdt_address, uint32_t rsdt_address)
    {
        AcpiTableRsdp rsdp{};
        memcpy(rsdp.signature, "RSD PTR ", 8);
        memcpy(rsdp.oem_id, "ZGTEST", 6);
        rsdp.revision = revision;
        rsdp.rsdt_physical_address = rsdt_address;
        rsdp.length = sizeof(rsdp);
        rsdp.xsdt_physical_address = xsdt_address;
        return AddressOf(Add(std::string(reinterpret_cast<const char*>(&rsdp), sizeof(rsdp))));
    }

private:
    std::deque<std::string> images_;
    std::deque<RegisteredTableMemory> registrations_;  // dropped before the images they name
};

// Every test starts from an empty, growable list and the library mutexes.
class TableListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
        AcpiTbTerminate();
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
    }
    void TearDown() override
    {
        AcpiTbTerminate();
        AcpiUtMutexTerminate();
    }

    // Installs an image the way the root-table walk does.
    AcpiStatus Install(const void* table, uint32_t* index)
    {
        return AcpiTbInstallStandardTable(AddressOf(table), ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true, index);
    }

    static AcpiTableDesc& Entry(uint32_t index) { return AcpiGbl_RootTableList.descriptors[index]; }

    static std::string SignatureAt(uint32_t index) { return std::string(Entry(index).signature, 4); }

    TableImages images_;
};

}  // namespace zgtest
