// The local table set: what is built around the file tables, how the
// machine's FADT is patched, and what the root table list holds afterwards.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "host/host.h"
#include "tests/support/capture.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

namespace {

using zgtest::MakeTable;

// Table addresses in these tests are plain process pointers, which is why an XSDT entry or a root
// table descriptor can be compared directly with the image it should name.
AcpiPhysicalAddress AddressOf(const void* pointer)
{
    return static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(pointer));
}

// Copies the bytes out instead of casting, because table fields need not be aligned for their
// type. The first 64-bit XSDT entry, for one, sits at offset 36.
template <typename T>
T Field(const void* table, size_t offset)
{
    T value;
    memcpy(&value, static_cast<const uint8_t*>(table) + offset, sizeof(T));
    return value;
}

// Writes one field and leaves the checksum stale, so whoever patches an image has to fix the sum
// afterwards, as WithRevision does.
template <typename T>
void PutField(std::string* image, size_t offset, T value)
{
    // The assertion returns from this helper only. An offset past the end fails the test without
    // writing, but the caller carries on with the field unset.
    ASSERT_LE(offset + sizeof(T), image->size());
    memcpy(image->data() + offset, &value, sizeof(T));
}

// An ACPI checksum is right when the covered bytes add up to 0 modulo 256. The length is passed in
// because the RSDP's sum covers ACPI_RSDP_CHECKSUM_LENGTH bytes, not the 36 its length field
// gives.
bool SumsToZero(const void* table, uint32_t length)
{
    return AcpiTbChecksum(static_cast<const uint8_t*>(table), length) == 0;
}

// Takes as many bytes as the header's length field says and returns an independent copy. Tests use
// that as a snapshot to compare with after tables may have been patched in place.
std::string TableBytes(const void* table)
{
    return std::string(static_cast<const char*>(table), static_cast<const AcpiTableHeader*>(table)->length);
}

// Works on its own copy of the image. The checksum has to be redone after the revision byte
// changes, because that byte is part of the sum.
std::string WithRevision(std::string table, uint8_t revision)
{
    table[offsetof(AcpiTableHeader, revision)] = static_cast<char>(revision);
    zgtest::FixChecksum(&table);
    return table;
}

// A machine FADT of the given length with port blocks and addresses that
// name the machine's own DSDT and FACS.
std::string MachineFadt(uint32_t length, uint8_t revision)
{
    std::string fadt = MakeTable("FACP", length);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, facs), 0x7FFDE000);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, dsdt), 0x7FFC0000);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, pm1a_event_block), 0x1800);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, pm1a_control_block), 0x1804);
    PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, pm1_event_length), 4);
    PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, pm1_control_length), 2);
    // Whatever lies in the 64-bit address fields that fit.
    for (size_t offset = offsetof(AcpiTableFadt, x_facs); offset < std::min<size_t>(length, 148); offset++) {
        // The range runs from x_facs at 132 to the end of x_dsdt at 148, cut off at the table's
        // length. A 116-byte table gets no filler, one of 140 bytes gets all of x_facs, and one of
        // 144 gets x_facs and the first half of x_dsdt.
        fadt[offset] = '\x5C';
    }
    // This comes last because every write above upsets the checksum, which is recomputed here over
    // the finished image.
    return WithRevision(fadt, revision);
}

// Feeds a list of table images to HsBuildLocalTables and reads the outcome at two stages: through
// the RSDP and XSDT for what was built, and through AcpiGbl_RootTableList for what HsInstallTables
// made of it.
class LocalTables : public zgtest::TableFileListTest {
protected:
    // Appends table images to the list, registered, as the file reader would.
    TableFileEntry* Add(const std::vector<std::string>& images)
    {
        // Walks the address of each link rather than the entries, so an empty list needs no
        // special case and a second Add appends behind the first.
        TableFileEntry** tail = &list_;
        while (*tail) {
            tail = &(*tail)->Next;
        }
        for (const std::string& image : images) {
            // Each image gets a heap copy of its own. The build patches a FADT in place, and tests
            // compare installed addresses with these buffers.
            auto* table = static_cast<AcpiTableHeader*>(AcpiOsAllocate(image.size()));
            memcpy(table, image.data(), image.size());
            EXPECT_EQ(AcpiOsRegisterTableMemory(table, image.size()), AE_OK);
            auto* entry = static_cast<TableFileEntry*>(AcpiOsAllocate(sizeof(TableFileEntry)));
            *entry = TableFileEntry{table, nullptr};
            *tail = entry;
            tail = &entry->Next;
        }
        return list_;
    }

    // The position is the order in which tables were given to Add, counted from 0, not an index
    // into the root table list. It must lie within the list, as the walk does not check for the
    // end.
    AcpiTableHeader* Image(size_t position) const
    {
        TableFileEntry* entry = list_;
        for (size_t i = 0; i < position; i++) {
            entry = entry->Next;
        }
        return entry->Table;
    }

    // Looks the root pointer up on every call instead of keeping it, so a test that builds a
    // second set reads the current one. HsBuildLocalTables must have run first.
    static const AcpiTableRsdp* Rsdp()
    {
        return reinterpret_cast<const AcpiTableRsdp*>(static_cast<uintptr_t>(AcpiOsGetRootPointer()));
    }
    static const AcpiTableHeader* Xsdt()
    {
        return reinterpret_cast<const AcpiTableHeader*>(static_cast<uintptr_t>(Rsdp()->xsdt_physical_address));
    }
    // The number of entries follows from the length alone: 52 bytes give offsets 36 and 44, hence
    // two entries. A zero entry is returned like the others.
    static std::vector<uint64_t> XsdtEntries()
    {
        const AcpiTableHeader* xsdt = Xsdt();
        std::vector<uint64_t> entries;
        for (uint32_t offset = sizeof(AcpiTableHeader); offset + 8 <= xsdt->length; offset += 8) {
            entries.push_back(Field<uint64_t>(xsdt, offset));
        }
        return entries;
    }
    // The index counts root table descriptors, so it is valid only after HsInstallTables and below
    // the list's count.
    static const AcpiTableHeader* Installed(uint32_t index)
    {
        return reinterpret_cast<const AcpiTableHeader*>(
            static_cast<uintptr_t>(AcpiGbl_RootTableList.descriptors[index].address));
    }
    // Reads the signature kept in the descriptor, not the one in the table itself. The four
    // characters have no terminator, so the length is given.
    static std::string SignatureAt(uint32_t index)
    {
        return std::string(AcpiGbl_RootTableList.descriptors[index].signature, 4);
    }
};

TEST_F(LocalTables, EmptyListGetsTheBuiltInSet)
{
    ASSERT_EQ(HsBuildLocalTables(nullptr), AE_OK);

    const AcpiTableRsdp* rsdp = Rsdp();
    ASSERT_NE(rsdp, nullptr);
    EXPECT_EQ(std::string(rsdp->signature, 8), "RSD PTR ");
    // The explicit length of 6 keeps the trailing null in the comparison. The same ID is padded
    // with a null here and with a space in the XSDT and FADT.
    EXPECT_EQ(std::string(rsdp->oem_id, 6), std::string("Vanta\0", 6));
    EXPECT_EQ(rsdp->revision, 2);
    EXPECT_EQ(rsdp->rsdt_physical_address, 0u);
    EXPECT_EQ(rsdp->length, 36u);
    EXPECT_TRUE(SumsToZero(rsdp, ACPI_RSDP_CHECKSUM_LENGTH));

    const AcpiTableHeader* xsdt = Xsdt();
    EXPECT_EQ(std::string(xsdt->signature, 4), "XSDT");
    // A 36-byte header and two 8-byte entries: the FADT and a closing zero. The zero entry adds no
    // table, since only three are installed below.
    EXPECT_EQ(xsdt->length, 52u);
    EXPECT_EQ(xsdt->revision, 0);
    EXPECT_EQ(std::string(xsdt->oem_id, 6), "Vanta ");
    EXPECT_EQ(std::string(xsdt->oem_table_id, 8), "Amlhost ");
    EXPECT_EQ(xsdt->oem_revision, 0x00001001u);
    EXPECT_EQ(std::string(xsdt->asl_compiler_id, 4), "VNTA");
    EXPECT_EQ(xsdt->asl_compiler_revision, 0x20190703u);
    EXPECT_TRUE(SumsToZero(xsdt, xsdt->length));
    const std::vector<uint64_t> entries = XsdtEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], 0u);

    const auto* fadt = reinterpret_cast<const AcpiTableHeader*>(static_cast<uintptr_t>(entries[0]));
    EXPECT_EQ(std::string(fadt->signature, 4), "FACP");
    EXPECT_EQ(fadt->length, 276u);
    EXPECT_EQ(fadt->revision, 5);
    EXPECT_EQ(std::string(fadt->oem_table_id, 8), "Amlhost ");
    EXPECT_TRUE(SumsToZero(fadt, 276));
    struct Value {
        size_t offset;
        uint32_t width;
        uint64_t value;
    };
    // A generic address starts with four bytes of space ID, bit width, bit offset and access size,
    // followed by the 64-bit address, hence the offsets with + 4. The wide PM1A address is 0
    // although the 32-bit field holds 0x1AAA; only the parsed AcpiGbl_FADT carries it over.
    const Value values[] = {
        {offsetof(AcpiTableFadt, facs), 4, 0},
        {offsetof(AcpiTableFadt, dsdt), 4, 0},
        {offsetof(AcpiTableFadt, pm1a_event_block), 4, 0x1AAA},
        {offsetof(AcpiTableFadt, pm1b_event_block), 4, 0x1BBB},
        {offsetof(AcpiTableFadt, pm1a_control_block), 4, 0xB0},
        {offsetof(AcpiTableFadt, pm1b_control_block), 4, 0},
        {offsetof(AcpiTableFadt, pm2_control_block), 4, 0xC0},
        {offsetof(AcpiTableFadt, pm_timer_block), 4, 0xA0},
        {offsetof(AcpiTableFadt, gpe0_block), 4, 0x3210},
        {offsetof(AcpiTableFadt, gpe1_block), 4, 0xBA98},
        {offsetof(AcpiTableFadt, pm1_event_length), 1, 4},
        {offsetof(AcpiTableFadt, pm1_control_length), 1, 2},
        {offsetof(AcpiTableFadt, pm2_control_length), 1, 1},
        {offsetof(AcpiTableFadt, pm_timer_length), 1, 4},
        {offsetof(AcpiTableFadt, gpe0_block_length), 1, 32},
        {offsetof(AcpiTableFadt, gpe1_block_length), 1, 32},
        {offsetof(AcpiTableFadt, gpe1_base), 1, 128},
        {offsetof(AcpiTableFadt, flags), 4, 0},
        {offsetof(AcpiTableFadt, x_pm1b_event_block), 4, 0x00002001},  // SpaceId 1, BitWidth 32
        {offsetof(AcpiTableFadt, x_pm1b_event_block) + 4, 8, 0x1BBB},
        {offsetof(AcpiTableFadt, x_pm1a_event_block) + 4, 8, 0},
    };
    for (const Value& v : values) {
        // Zeroed first because a field of 1 or 4 bytes fills only the low end of the 64-bit value
        // on a little-endian host.
        uint64_t actual = 0;
        memcpy(&actual, reinterpret_cast<const uint8_t*>(fadt) + v.offset, v.width);
        EXPECT_EQ(actual, v.value) << "offset " << v.offset;
    }

    // Integers start out 32 bits wide here so that the built-in DSDT's width shows.
    AcpiUtSetIntegerWidth(1);
    ASSERT_EQ(HsInstallTables(), AE_OK);
    ASSERT_EQ(AcpiGbl_RootTableList.count, 3u);
    EXPECT_EQ(Installed(0), fadt);
    // The FADT is the only way to the DSDT and FACS, neither of which has an XSDT entry. Its wide
    // fields must therefore name exactly the tables that end up at index 1 and 2.
    EXPECT_EQ(Field<uint64_t>(fadt, offsetof(AcpiTableFadt, x_dsdt)), AddressOf(Installed(1)));
    EXPECT_EQ(Field<uint64_t>(fadt, offsetof(AcpiTableFadt, x_facs)), AddressOf(Installed(2)));

    const AcpiTableHeader* dsdt = Installed(1);
    EXPECT_EQ(std::string(dsdt->signature, 4), "DSDT");
    // 36 bytes is a bare header, so the built-in DSDT holds no AML at all. Its revision of 2 is
    // what turns the integer width to 64 bits.
    EXPECT_EQ(dsdt->length, 36u);
    EXPECT_EQ(dsdt->revision, 2);
    EXPECT_EQ(std::string(dsdt->oem_id, 6), std::string("Vanta\0", 6));
    EXPECT_EQ(std::string(dsdt->oem_table_id, 8), std::string("Local\0\0\0", 8));
    EXPECT_EQ(dsdt->oem_revision, 1u);
    EXPECT_EQ(dsdt->asl_compiler_revision, 0x20090730u);
    EXPECT_TRUE(SumsToZero(dsdt, 36));
    EXPECT_EQ(AcpiGbl_IntegerBitWidth, 64);

    const auto* facs = reinterpret_cast<const AcpiTableFacs*>(Installed(2));
    EXPECT_EQ(std::string(facs->signature, 4), "FACS");
    EXPECT_EQ(facs->length, 64u);
    // The other tests use this value as a marker to tell the built-in FACS from a machine's own.
    EXPECT_EQ(facs->global_lock, 0x11AA0011u);
    // The ACPI specification requires the FACS to start on a 64-byte boundary.
    EXPECT_EQ(AddressOf(facs) % 64, 0u);

    // The port blocks become system-I/O blocks; the GPE blocks are too long for a width.
    const AcpiGenericAddress pm1a = AcpiGbl_FADT.x_pm1a_event_block;
    EXPECT_EQ(pm1a.space_id, ACPI_ADR_SPACE_SYSTEM_IO);
    EXPECT_EQ(pm1a.address, 0x1AAAu);
    const AcpiGenericAddress gpe0 = AcpiGbl_FADT.x_gpe0_block;
    // The block is 32 bytes, or 256 bits, one more than the 8-bit width field can hold, so it
    // stays at 255.
    EXPECT_EQ(gpe0.bit_width, 255);

    // Every table was fetched once and stays mapped.
    for (uint32_t i = 0; i < AcpiGbl_RootTableList.count; i++) {
        EXPECT_EQ(AcpiGbl_RootTableList.descriptors[i].use_count, 1u) << i;
        EXPECT_NE(AcpiGbl_RootTableList.descriptors[i].pointer, nullptr) << i;
    }
}

TEST_F(LocalTables, FileTablesFollowTheFadtInListOrder)
{
    // The DSDT comes before the FADT on purpose, to show that the FADT leads the XSDT wherever it
    // stands in the list. The differing last arguments keep the two SSDTs from being equal.
    Add({MakeTable("DSDT", 48, 1), MachineFadt(276, 6), MakeTable("SSDT", 40, 2), MakeTable("SSDT", 40, 3),
         MakeTable("APIC", 44, 4)});
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);

    // Four tables and the closing zero make 36 + 40 = 76 bytes. The DSDT is in the list but gets
    // no entry, as it is reached through the FADT.
    EXPECT_EQ(Xsdt()->length, 36u + 8 * 5);
    const std::vector<uint64_t> expected_entries = {AddressOf(Image(1)), AddressOf(Image(2)), AddressOf(Image(3)),
                                                    AddressOf(Image(4)), 0};
    EXPECT_EQ(XsdtEntries(), expected_entries);
    EXPECT_TRUE(SumsToZero(Xsdt(), Xsdt()->length));

    ASSERT_EQ(HsInstallTables(), AE_OK);
    // The FACS comes from the host, not from the list, and it pushes the remaining tables back by
    // one: the first SSDT is image 2 but installed table 3.
    const std::vector<std::string> signatures = {"FACP", "DSDT", "FACS", "SSDT", "SSDT", "APIC"};
    ASSERT_EQ(AcpiGbl_RootTableList.count, signatures.size());
    for (uint32_t i = 0; i < signatures.size(); i++) {
        EXPECT_EQ(SignatureAt(i), signatures[i]) << i;
    }
    EXPECT_EQ(Installed(1), Image(0));
    EXPECT_EQ(Installed(3), Image(2));
    EXPECT_EQ(Installed(4), Image(3));
}

TEST_F(LocalTables, LongFadtIsPointedAtTheTablesInUseThroughItsWideFields)
{
    Add({MachineFadt(276, 6), MakeTable("DSDT", 48, 1)});
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);

    const AcpiTableHeader* fadt = Image(0);
    EXPECT_EQ(XsdtEntries()[0], AddressOf(fadt)) << "the machine's FADT is kept";
    // Both 32-bit fields held machine addresses, 0x7FFDE000 and 0x7FFC0000. They must be cleared,
    // since nothing of this process is mapped for them and the wide fields now carry the
    // addresses.
    EXPECT_EQ(Field<uint32_t>(fadt, offsetof(AcpiTableFadt, facs)), 0u);
    EXPECT_EQ(Field<uint32_t>(fadt, offsetof(AcpiTableFadt, dsdt)), 0u);
    EXPECT_EQ(Field<uint64_t>(fadt, offsetof(AcpiTableFadt, x_dsdt)), AddressOf(Image(1)));
    EXPECT_TRUE(SumsToZero(fadt, fadt->length));

    ASSERT_EQ(HsInstallTables(), AE_OK);
    EXPECT_EQ(Field<uint64_t>(fadt, offsetof(AcpiTableFadt, x_facs)), AddressOf(Installed(2)));
    EXPECT_EQ(SignatureAt(2), "FACS");
    const auto* facs = reinterpret_cast<const AcpiTableFacs*>(Installed(2));
    EXPECT_EQ(facs->global_lock, 0x11AA0011u);
    EXPECT_EQ(AcpiGbl_FADT.x_pm1a_event_block.address, 0x1800u) << "the machine's register blocks are used";
}

TEST_F(LocalTables, ShortFadtGetsCopiesBelow4GiB)
{
    // A revision-1 DSDT: integers become 32 bits wide.
    const std::string dsdt = WithRevision(MakeTable("DSDT", 64, 0x77), 1);
    struct Case {
        uint32_t length;
        uint8_t revision;
    };
    // The lengths step through the wide fields: 116 bytes ends before both, 140 holds x_facs but
    // not x_dsdt, and 144 stops in the middle of x_dsdt. In none of them can x_dsdt hold a full
    // address, so the 32-bit fields must do.
    const Case cases[] = {{116, 1}, {140, 3}, {144, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Every case starts from a fresh fixture. The list head is cleared in between because Add
        // appends to whatever it finds there.
        TearDown();
        list_ = nullptr;
        SetUp();
        Add({MachineFadt(c.length, c.revision), dsdt});
        // Starts with 64-bit integers, so that the width of 32 checked below can only come from
        // the revision-1 DSDT.
        AcpiUtSetIntegerWidth(2);
        ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);

        const AcpiTableHeader* fadt = Image(0);
        EXPECT_EQ(XsdtEntries()[0], AddressOf(fadt)) << "the machine's FADT is kept";
        EXPECT_EQ(fadt->length, c.length);
        EXPECT_TRUE(SumsToZero(fadt, c.length));
        const uint32_t dsdt32 = Field<uint32_t>(fadt, offsetof(AcpiTableFadt, dsdt));
        const uint32_t facs32 = Field<uint32_t>(fadt, offsetof(AcpiTableFadt, facs));
        ASSERT_NE(dsdt32, 0u);
        ASSERT_NE(facs32, 0u);
        EXPECT_NE(dsdt32, AddressOf(Image(1))) << "a copy, not the file's image";
        EXPECT_EQ(TableBytes(reinterpret_cast<const void*>(uintptr_t{dsdt32})), dsdt);
        EXPECT_EQ(reinterpret_cast<const AcpiTableFacs*>(uintptr_t{facs32})->global_lock, 0x11AA0011u);
        // No byte of a machine address is left in the wide fields the table holds.
        for (uint32_t offset = offsetof(AcpiTableFadt, x_facs); offset < c.length; offset++) {
            // For 116 bytes this loop does not run. For 140 and 144 it covers the filler that
            // MachineFadt wrote, 8 and 12 bytes of it.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(fadt)[offset], 0) << "offset " << offset;
        }

        zgtest::CapturedOutput output;
        ASSERT_EQ(HsInstallTables(), AE_OK);
        ASSERT_GE(AcpiGbl_RootTableList.count, 3u);
        EXPECT_EQ(AddressOf(Installed(1)), dsdt32);
        EXPECT_EQ(AddressOf(Installed(2)), facs32);
        EXPECT_EQ(SignatureAt(2), "FACS");
        EXPECT_EQ(AcpiGbl_RootTableList.count, 3u);
        EXPECT_EQ(AcpiGbl_IntegerBitWidth, 32);

        const AcpiGenericAddress pm1a = AcpiGbl_FADT.x_pm1a_event_block;
        EXPECT_EQ(pm1a.space_id, ACPI_ADR_SPACE_SYSTEM_IO);
        EXPECT_EQ(pm1a.address, 0x1800u);
        // The event length of 4 bytes becomes 32 bits. The table has no wide PM1A field at any of
        // these lengths, so the parsed block is made from the 32-bit port and its length.
        EXPECT_EQ(pm1a.bit_width, 32);
        // The parsed copy always has the full 276-byte layout, however short the table it came
        // from. The table's own length field is left as it was.
        EXPECT_EQ(AcpiGbl_FADT.header.length, 276u);
        EXPECT_EQ(output.Text().find("mismatch"), std::string::npos) << output.Text();
    }
}

// Takes the whole range that 32-bit mappings come from.  The kernel starts
// each such search at a random page, so the range is filled by address
// rather than by asking for 32-bit mappings until none is left.
class LowAddressSpaceTaken {
public:
    // Goes through the gigabyte in 1 MiB steps, 1024 in all. A step that fails has something
    // mapped in it already, so its 256 pages are tried one by one to take what is still free
    // around it.
    LowAddressSpaceTaken()
    {
        // On x86-64 Linux, MAP_32BIT mappings are placed between 1 GiB and 2 GiB, which are these
        // two bounds.
        constexpr uintptr_t kBegin = 0x40000000;
        constexpr uintptr_t kEnd = 0x80000000;
        constexpr size_t kChunk = size_t{1} << 20;
        constexpr size_t kPage = 4096;
        for (uintptr_t chunk = kBegin; chunk < kEnd; chunk += kChunk) {
            if (Reserve(chunk, kChunk)) {
                continue;
            }
            for (uintptr_t page = chunk; page < chunk + kChunk; page += kPage) {
                // The result can be ignored: a page that cannot be reserved is in use already and
                // is just as unavailable to others.
                Reserve(page, kPage);
            }
        }
    }
    // Gives the range back at the end of the scope, so code after it can get low memory again.
    ~LowAddressSpaceTaken()
    {
        for (const auto& [block, size] : blocks_) {
            munmap(block, size);
        }
    }

    // True when no 32-bit mapping can be had any more.
    static bool Complete()
    {
        // One success is enough to say no. Repeating the attempt matters because each search
        // starts at another random page and a single failure could miss a free one.
        for (int attempt = 0; attempt < 64; attempt++) {
            void* block = mmap(nullptr, 4096, PROT_NONE, MAP_32BIT | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block != MAP_FAILED) {
                munmap(block, 4096);
                return false;
            }
        }
        return true;
    }

private:
    bool Reserve(uintptr_t address, size_t size)
    {
        void* wanted = reinterpret_cast<void*>(address);
        // MAP_FIXED_NOREPLACE makes the call fail where something is mapped. Plain MAP_FIXED would
        // silently replace the test program's own mappings. PROT_NONE and MAP_NORESERVE take
        // addresses without committing memory.
        void* block =
            mmap(wanted, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (block == MAP_FAILED) {
            return false;
        }
        if (block != wanted) {  // a kernel that took the address as a hint only
            munmap(block, size);
            return false;
        }
        blocks_.push_back({block, size});
        return true;
    }

    // Holds only blocks that Reserve mapped itself, so the destructor cannot unmap memory that
    // belongs to others.
    std::vector<std::pair<void*, size_t>> blocks_;
};

TEST_F(LocalTables, ShortFadtFallsBackToTheBuiltInFadtWithoutLowMemory)
{
    Add({MachineFadt(116, 1), MakeTable("DSDT", 48, 1)});
    // Taken before any build, as the fallback must leave the file's FADT byte for byte as it was.
    const std::string machine_fadt = TableBytes(Image(0));
    // A set built earlier in this process may hold low copies; a rebuild lets them go.
    ASSERT_EQ(HsBuildLocalTables(nullptr), AE_OK);
    zgtest::CapturedOutput output;
    {
        // Low memory is withheld only while the set is built. Skipping the test also leaves this
        // scope, so the range is released either way.
        LowAddressSpaceTaken taken;
        if (!LowAddressSpaceTaken::Complete()) {
            GTEST_SKIP() << "this kernel still hands out 32-bit mappings";
        }
        ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);
    }
    EXPECT_NE(output.Text().find("Amlhost: No memory below 4 GiB for the DSDT and FACS of a 116-byte FADT, using the "
                                 "built-in FADT"),
              std::string::npos)
        << output.Text();
    EXPECT_EQ(TableBytes(Image(0)), machine_fadt) << "the machine's FADT is left alone";
    const auto* fadt = reinterpret_cast<const AcpiTableHeader*>(static_cast<uintptr_t>(XsdtEntries()[0]));
    EXPECT_NE(fadt, Image(0));
    EXPECT_EQ(fadt->length, 276u);
    // The built-in FADT is 276 bytes and has wide fields, so it can point straight at the file's
    // DSDT wherever that lies. No low copy is needed.
    EXPECT_EQ(Field<uint64_t>(fadt, offsetof(AcpiTableFadt, x_dsdt)), AddressOf(Image(1)));
    EXPECT_TRUE(SumsToZero(Xsdt(), Xsdt()->length));

    ASSERT_EQ(HsInstallTables(), AE_OK);
    EXPECT_EQ(Installed(1), Image(1));
    EXPECT_EQ(SignatureAt(2), "FACS");
}

TEST_F(LocalTables, FadtWithoutRoomForADsdtIsReplaced)
{
    // 36 bytes is only the header, while the 32-bit DSDT field ends at byte 44. The file's DSDT is
    // still used, now through the built-in FADT.
    Add({MakeTable("FACP", 36), MakeTable("DSDT", 48, 1)});
    zgtest::CapturedOutput output;
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);
    EXPECT_NE(output.Text().find("FADT of 36 bytes has no room for a DSDT address"), std::string::npos)
        << output.Text();
    EXPECT_NE(XsdtEntries()[0], AddressOf(Image(0)));
    ASSERT_EQ(HsInstallTables(), AE_OK);
    EXPECT_EQ(Installed(1), Image(1));
}

TEST_F(LocalTables, SecondDsdtIsRefusedBeforeAnythingIsPatched)
{
    Add({MachineFadt(276, 6), MakeTable("DSDT", 48, 1), MakeTable("DSDT", 48, 2)});
    // The snapshot proves the order of steps: the list is checked for a second DSDT before the
    // FADT's addresses are touched.
    const std::string machine_fadt = TableBytes(Image(0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(HsBuildLocalTables(list_), AE_ALREADY_EXISTS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Already found a DSDT, only one allowed\n");
    EXPECT_EQ(TableBytes(Image(0)), machine_fadt);
}

TEST_F(LocalTables, LoadingMapsTheInstalledDsdt)
{
    ASSERT_EQ(AcpiUtCreateCaches(), AE_OK);
    ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    zgtest::CapturedOutput output;
    // With no tables installed the load fails inside, yet the call returns AE_OK and only prints
    // the error. A caller cannot rely on the status to learn that nothing was loaded.
    EXPECT_EQ(HsLoadTables(), AE_OK) << "failures are only reported";
    EXPECT_NE(output.Text().find("ACPI Error: AE_NO_ACPI_TABLES, While loading namespace from ACPI tables"),
              std::string::npos)
        << output.Text();

    Add({MakeTable("DSDT", 48, 1)});
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);
    ASSERT_EQ(HsInstallTables(), AE_OK);
    ASSERT_EQ(HsLoadTables(), AE_OK);
    // The loaded DSDT is the file's buffer itself, not a copy, so that buffer has to outlive the
    // namespace.
    EXPECT_EQ(AcpiGbl_DSDT, Image(0));
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.length, 48u);
    AcpiNsTerminate();
}

TEST_F(LocalTables, LoadingInstallsTheHostMethodTwice)
{
    ASSERT_EQ(AcpiUtCreateCaches(), AE_OK);
    ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    zgtest::CapturedOutput output;
    // A header-only DSDT defines no names, so the method looked up below can only have come from
    // the host.
    Add({MakeTable("DSDT", 36)});
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);
    ASSERT_EQ(HsInstallTables(), AE_OK);
    ASSERT_EQ(HsLoadTables(), AE_OK);
    EXPECT_EQ(output.Text().find("AcpiInstallMethod"), std::string::npos) << output.Text();

    AcpiHandle handle = nullptr;
    ASSERT_EQ(AcpiGetHandle(nullptr, "\\_TI_._T97", &handle), AE_OK);
    auto* node = static_cast<AcpiNsNode*>(handle);
    EXPECT_EQ(node->type, ACPI_TYPE_METHOD);
    auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->method.param_count, 1);
    EXPECT_TRUE(method->method.info_flags & ACPI_METHOD_SERIALIZED);
    EXPECT_EQ(method->method.sync_level, 0);
    // The body: Store (String, Debug), Store (Arg0, Debug), Return (Zero).
    ASSERT_EQ(method->method.aml_length, 35u);
    EXPECT_EQ(method->method.aml_start[0], 0x70);
    // The Return opcode is at offset 33 and its Zero operand at 34, which accounts for the 35
    // bytes.
    EXPECT_EQ(method->method.aml_start[33], 0xA4);
    EXPECT_EQ(node->parent->type, ACPI_TYPE_ANY) << "the scope made for it stays untyped";
    AcpiNsTerminate();
}

TEST(TableOverride, HostNeverReplacesATable)
{
    std::string table = MakeTable("SSDT", 40);
    // Starts out non-null, so the null checked below shows that the call wrote the pointer.
    AcpiTableHeader* replacement = reinterpret_cast<AcpiTableHeader*>(table.data());
    EXPECT_EQ(HsTableOverride(reinterpret_cast<AcpiTableHeader*>(table.data()), &replacement), AE_OK);
    EXPECT_EQ(replacement, nullptr);
}

// A machine's tables as the firmware directory holds them, one table per file.
class MachineTables : public LocalTables, public testing::WithParamInterface<const char*> {};

TEST_P(MachineTables, InstallAsFadtDsdtFacsThenTheRestInOrder)
{
    const std::string directory = std::string(ZONEGEN_SOURCE_DIR) + "/" + GetParam();
    std::vector<std::string> paths;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
        paths.push_back(file.path().string());
    }
    // Directory iteration has no fixed order. Sorting makes the list, and with it the expected
    // table order, the same on every run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        ASSERT_EQ(AcGetAllTablesFromFile(path.c_str(), false, &list_), AE_OK) << path;
    }

    // What the root table list must hold, worked out from the files.
    const AcpiTableHeader* file_fadt = nullptr;
    const AcpiTableHeader* file_dsdt = nullptr;
    std::vector<std::string> others;
    size_t ssdt_files = 0;
    for (TableFileEntry* entry = list_; entry; entry = entry->Next) {
        const std::string signature(entry->Table->signature, 4);
        if (signature == "FACP") {
            file_fadt = entry->Table;
        } else if (signature == "DSDT") {
            file_dsdt = entry->Table;
        } else {
            ssdt_files += signature == "SSDT";
            others.push_back(TableBytes(entry->Table));
        }
    }
    ASSERT_NE(file_fadt, nullptr);
    ASSERT_NE(file_dsdt, nullptr);
    // Length and DSDT bytes are saved before the build, which patches the FADT in place.
    const uint32_t fadt_length = file_fadt->length;
    const std::string dsdt = TableBytes(file_dsdt);
    // A hardware-reduced machine has no FACS.
    const bool reduced = Field<uint32_t>(file_fadt, offsetof(AcpiTableFadt, flags)) & ACPI_FADT_HW_REDUCED;

    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);
    ASSERT_EQ(HsInstallTables(), AE_OK);

    ASSERT_GE(AcpiGbl_RootTableList.count, 3u);
    EXPECT_EQ(SignatureAt(0), "FACP");
    EXPECT_EQ(AcpiGbl_RootTableList.descriptors[0].length, fadt_length);
    // Compared by content, not by address, because a short FADT is given a low copy of the DSDT.
    EXPECT_EQ(TableBytes(Installed(1)), dsdt);
    EXPECT_EQ(AcpiGbl_IntegerBitWidth, file_dsdt->revision < 2 ? 32 : 64);
    // Collects every table installed so far, as the patched FADT may no longer match its file. A
    // later table counts as a repeat only if all its bytes are equal.
    std::vector<std::string> installed_before = {TableBytes(Installed(0)), dsdt};
    uint32_t index = 2;
    if (!reduced) {
        EXPECT_EQ(SignatureAt(2), "FACS");
        EXPECT_EQ(AcpiGbl_RootTableList.descriptors[2].length, 64u);
        EXPECT_EQ(reinterpret_cast<const AcpiTableFacs*>(Installed(2))->global_lock, 0x11AA0011u)
            << "the built-in FACS, not the machine's";
        installed_before.push_back(TableBytes(Installed(2)));
        // Without a FACS the other tables start at index 2, with one at 3.
        index = 3;
    }
    size_t ssdts_installed = 0;
    for (const std::string& table : others) {
        if (std::find(installed_before.begin(), installed_before.end(), table) != installed_before.end()) {
            continue;  // a repeat of an earlier table is not installed again
        }
        ASSERT_LT(index, AcpiGbl_RootTableList.count);
        EXPECT_EQ(TableBytes(Installed(index)), table) << "index " << index;
        ssdts_installed += SignatureAt(index) == "SSDT";
        installed_before.push_back(table);
        // Moves on only for tables that were installed, so skipped repeats leave no gap and the
        // final value is the expected count.
        index++;
    }
    EXPECT_EQ(AcpiGbl_RootTableList.count, index);
    EXPECT_EQ(ssdts_installed, ssdt_files) << "no SSDT repeats another";
    for (uint32_t i = 0; i < AcpiGbl_RootTableList.count; i++) {
        EXPECT_EQ(AcpiGbl_RootTableList.descriptors[i].use_count, 1u) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MachineTables, testing::Values("examples/x380-yoga", "tests/data/microvm"));

}  // namespace
