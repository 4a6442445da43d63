// Table file reader: one file of back-to-back ACPI tables into a list of images.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

// Turns a file into separate heap images, linked in file order. AcGetAllTablesFromFile opens and
// sizes the file, refuses pure text, then loops: it reads a header, vets it when AML alone is
// wanted, and has ReadOneTable copy and register the table. The stdio position drives the loop,
// because a full table read ends where the next header starts. Tables gather in a private list
// that joins the caller's at the end, so a failure part-way leaves the caller's list as it was.
ACPI_MODULE("acfileio", ACPI_TOOLS);

namespace {

constexpr uint32_t kHeaderSize = sizeof(AcpiTableHeader);

// A file's tables in file order, kept private until the whole file has been read.
struct PrivateList {
    TableFileEntry* head = nullptr;
    TableFileEntry* tail = nullptr;

    // Frees the entries and their images: nothing was handed on yet.
    void Discard()
    {
        while (head) {
            TableFileEntry* next = head->Next;
            // Unregistered before it is freed, so no registration outlives its memory.
            AcpiOsUnregisterTableMemory(head->Table);
            AcpiOsFree(head->Table);
            AcpiOsFree(head);
            head = next;
        }
        // The append step tests tail, so it must not keep pointing at a freed entry.
        tail = nullptr;
    }
};

// Closes the file on every exit path.
struct FileCloser {
    FILE* file;
    ~FileCloser() { fclose(file); }
};

// True if any of the first `count` bytes, up to the first zero byte, has its top bit set.
bool HasHighBit(const char* text, uint32_t count, bool stop_at_zero)
{
    for (uint32_t i = 0; i < count; i++) {
        // OEM fields may end early, and bytes after their zero are not judged; the compiler ID is
        // checked over all four bytes.
        if (stop_at_zero && text[i] == 0) {
            return false;
        }
        if (static_cast<uint8_t>(text[i]) & 0x80) {
            return true;
        }
    }
    return false;
}

bool IsAmlTable(const char* signature)
{
    static constexpr const char* kAmlSignatures[] = {"DSDT", "SSDT", "PSDT", "OSDT"};
    for (const char* aml : kAmlSignatures) {
        if (memcmp(signature, aml, 4) == 0) {
            return true;
        }
    }
    // Three bytes are compared, so OEM1 and OEMX both pass.
    return memcmp(signature, "OEM", 3) == 0;
}

// Takes a byte as fgetc gives it, 0 to 255. Zero, 0x7F and everything from 0x80 up count as
// binary; a Length of 0x24 already supplies three zero bytes.
bool IsBinaryByte(int c)
{
    bool printable = c >= 0x20 && c <= 0x7E;
    bool white_space = (c >= 0x09 && c <= 0x0D) || c == 0x20;
    return !printable && !white_space;
}

// Reads one table at `offset` whose header is already in `header`; the Length
// is checked against the file before anything is allocated, so a short file
// claiming a huge table costs nothing.
ACPI_MUST_CHECK AcpiStatus ReadOneTable(FILE* file, const char* path, long offset, uint32_t file_size,
                        const AcpiTableHeader& header, AcpiTableHeader** out_table)
{
    uint32_t length = header.length;
    // This also keeps the caller's loop moving: a Length of 0 would leave the next read at the
    // same offset for good.
    if (length < kHeaderSize) {
        fprintf(stderr, "    %s: Table [%4.4s] has an invalid length 0x%X\n", path, header.signature, length);
        return AE_BAD_HEADER;
    }
    // Cannot wrap, as a whole header was read at offset. In a 0x100-byte file, a table at 0xC0 has
    // 0x40 bytes left, so a Length of 0x50 is refused.
    uint32_t remaining = file_size - static_cast<uint32_t>(offset);
    if (length > remaining) {
        fprintf(stderr, "Table [%4.4s] is too long for file - needs: 0x%.2X, remaining in file: 0x%.2X\n",
                header.signature, length, remaining);
        return AE_ERROR;
    }

    auto* table = static_cast<AcpiTableHeader*>(AcpiOsAllocate(length));
    if (!table) {
        return AE_NO_MEMORY;
    }
    // Goes back over the header so that the image includes it; the read then stops at offset +
    // length, the start of the next table.
    if (fseek(file, offset, SEEK_SET) != 0 || fread(table, 1, length, file) != length) {
        AcpiOsFree(table);
        return AE_ERROR;
    }
    (void)AcpiTbVerifyChecksum(table, length);  // a wrong checksum is warned about; the table is used as read
    // The root tables will name this image by its address.
    const AcpiStatus status = AcpiOsRegisterTableMemory(table, length);
    if (AcpiFailure(status)) {
        AcpiOsFree(table);
        return status;
    }
    *out_table = table;
    return AE_OK;
}

}  // namespace

bool AcIsFileBinary(FILE* file)
{
    long start = ftell(file);
    bool binary = false;
    int c;
    while ((c = fgetc(file)) != EOF) {
        if (IsBinaryByte(c)) {
            binary = true;
            break;
        }
    }
    // Reading to the end sets the end-of-file flag; it is cleared and the position put back so the
    // caller can read the same bytes again.
    clearerr(file);
    fseek(file, start, SEEK_SET);
    return binary;
}

AcpiStatus AcValidateTableHeader(FILE* file, long table_offset)
{
    long saved_offset = ftell(file);
    uint32_t file_size = CmGetFileSize(file);

    AcpiTableHeader header;
    // Stays 0 if the seek fails, so the uninitialised header is not looked at.
    size_t got = 0;
    if (fseek(file, table_offset, SEEK_SET) == 0) {
        got = fread(&header, 1, kHeaderSize, file);
    }
    fseek(file, saved_offset, SEEK_SET);
    if (got != kHeaderSize) {
        return AE_ERROR;
    }

    if (!AcpiUtValidNameseg(header.signature)) {
        return AE_BAD_SIGNATURE;
    }
    uint32_t remaining = file_size - static_cast<uint32_t>(table_offset);
    if (header.length > remaining) {
        fprintf(stderr, "Table [%4.4s] is too long for file - needs: 0x%.2X, remaining in file: 0x%.2X\n",
                header.signature, header.length, remaining);
        return AE_BAD_HEADER;
    }
    // Odd characters bring a warning but do not reject the table.
    if (HasHighBit(header.asl_compiler_id, 4, false) ||
        HasHighBit(header.oem_id, ACPI_OEM_ID_SIZE, true) ||
        HasHighBit(header.oem_table_id, ACPI_OEM_TABLE_ID_SIZE, true)) {
        AcpiWarning(ACPI_HERE, "Table header for [%4.4s] has invalid ASCII character(s)", header.signature);
    }
    return AE_OK;
}

AcpiStatus AcGetAllTablesFromFile(const char* path, bool aml_only, TableFileEntry** list_head)
{
    FILE* file = fopen(path, "rb");
    struct stat file_status;
    // On some platforms fopen succeeds on a directory, so it is caught here and handled as a
    // failed open.
    if (file && fstat(fileno(file), &file_status) == 0 && S_ISDIR(file_status.st_mode)) {
        fclose(file);
        file = nullptr;
        // Set after fclose, which may itself change errno.
        errno = EISDIR;
    }
    if (!file) {
        // Saved before printing, which may overwrite errno.
        int open_error = errno;
        AcpiOsPrintf("Could not open input file: %s\n", path);
        return open_error == ENOENT ? AE_NOT_EXIST : AE_ERROR;
    }
    FileCloser closer{file};

    uint32_t file_size = CmGetFileSize(file);
    if (file_size == ACPI_FILE_SIZE_UNKNOWN) {
        return AE_ERROR;
    }
    AcpiOsPrintf("Input file %s, Length 0x%X (%u) bytes\n", path, file_size, file_size);
    if (file_size < kHeaderSize) {
        return AE_BAD_HEADER;
    }
    if (!AcIsFileBinary(file)) {
        AcpiOsPrintf("    %s: File does not appear to contain a valid AML table\n", path);
        return AE_TYPE;
    }

    // Has no destructor, so each early return below must call Discard.
    PrivateList tables;
    for (;;) {
        long offset = ftell(file);
        AcpiTableHeader header;
        // With tables of 0x40 and 0x30 bytes, headers are read at 0 and 0x40; the read at 0x70
        // comes up short and ends the loop.
        if (offset < 0 || fread(&header, 1, kHeaderSize, file) != kHeaderSize) {
            break;  // fewer than a header's bytes left: trailing bytes are ignored
        }

        if (aml_only) {
            AcpiStatus status = AcValidateTableHeader(file, offset);
            if (AcpiFailure(status)) {
                tables.Discard();
                return status;
            }
            // One table of another kind drops the whole file, earlier tables included, yet returns
            // AE_OK: success does not mean that the list grew.
            if (!IsAmlTable(header.signature)) {
                fprintf(stderr, "    %s: Table [%4.4s] is not an AML table - ignoring\n", path, header.signature);
                tables.Discard();
                return AE_OK;
            }
        }

        AcpiTableHeader* table = nullptr;
        AcpiStatus status = ReadOneTable(file, path, offset, file_size, header, &table);
        if (AcpiFailure(status)) {
            tables.Discard();
            return status;
        }

        auto* entry = static_cast<TableFileEntry*>(AcpiOsAllocate(sizeof(TableFileEntry)));
        if (!entry) {
            // The image is not in the list yet, so Discard would miss it.
            AcpiOsUnregisterTableMemory(table);
            AcpiOsFree(table);
            tables.Discard();
            return AE_NO_MEMORY;
        }
        entry->Table = table;
        entry->Next = nullptr;
        if (tables.tail) {
            tables.tail->Next = entry;
        } else {
            tables.head = entry;
        }
        tables.tail = entry;
    }

    if (tables.head) {
        // Walks the links rather than the entries, so an empty list needs no special case.
        // *list_head must be null or a valid list.
        TableFileEntry** link = list_head;
        while (*link) {
            link = &(*link)->Next;
        }
        *link = tables.head;
    }
    return AE_OK;
}

void AcDeleteTableList(TableFileEntry* list)
{
    // Frees the entries but leaves their images allocated and registered, as installed tables
    // still use them. A null list is fine.
    while (list) {
        TableFileEntry* next = list->Next;
        AcpiOsFree(list);
        list = next;
    }
}
