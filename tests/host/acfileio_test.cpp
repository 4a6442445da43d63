// Table file reader: what each kind of file yields, and that failures leave
// the caller's list alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "acpi/include/osl.h"
#include "host/host.h"
#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

namespace {

using zgtest::FreeTableFileList;
using zgtest::MakeTable;

// Lists the table signatures in list order, so one comparison checks the number, kind and order of
// the tables. An empty list gives an empty vector.
std::vector<std::string> Signatures(const TableFileEntry* list)
{
    std::vector<std::string> names;
    for (; list; list = list->Next) {
        // The signature field has four characters and no terminator, so the length must be given.
        names.emplace_back(list->Table->signature, 4);
    }
    return names;
}

// Takes the table by value and changes only the copy, which lets the cases reuse one good table
// with several false lengths.
std::string WithLength(std::string table, uint32_t length)
{
    zgtest::SetTableLength(&table, length);
    return table;
}

struct ReaderCase {
    const char* name;
    std::string content;
    AcpiStatus status;
    std::vector<std::string> signatures;
};

// Owns the list that a test fills. The destructor also runs when an assertion ends a test early,
// so the entries are freed in that case too.
class TableFileReader : public ::testing::Test {
protected:
    zgtest::TempDir dir;
    TableFileEntry* list = nullptr;

    // The list may still be null here, as in the tests where each read fails.
    ~TableFileReader() override { FreeTableFileList(list); }

    // Writes the file into the temporary directory and returns its path. Using a name again
    // replaces the content, which the loops over cases rely on.
    std::string Put(const std::string& name, const std::string& content)
    {
        std::string path = dir.File(name);
        EXPECT_TRUE(zgtest::WriteFile(path, content));
        return path;
    }
};

TEST_F(TableFileReader, YieldsTheTablesOfEachKindOfFile)
{
    const std::string dsdt = MakeTable("DSDT", 64, 0xA5);
    const std::string ssdt = MakeTable("SSDT", 40, 0x10);
    // A header is 36 bytes, so 35 bytes left after a table cannot start another and are ignored,
    // and a stated length of 35 is invalid. A stated 65 in a 64-byte file is one byte too many. A
    // cut second table loses the good first one as well.
    const ReaderCase cases[] = {
        {"empty file", "", AE_BAD_HEADER, {}},
        {"20 bytes", std::string(20, '\x01'), AE_BAD_HEADER, {}},
        {"text", std::string(200, 'A') + "\n", AE_TYPE, {}},
        {"one bare header", MakeTable("SSDT", 36), AE_OK, {"SSDT"}},
        {"three tables back to back", dsdt + ssdt + ssdt, AE_OK, {"DSDT", "SSDT", "SSDT"}},
        {"trailing bytes after the last table", dsdt + std::string(35, '\x7F'), AE_OK, {"DSDT"}},
        {"length 0", WithLength(dsdt, 0), AE_BAD_HEADER, {}},
        {"length 35", WithLength(dsdt, 35), AE_BAD_HEADER, {}},
        {"length past the end of the file", WithLength(dsdt, 65), AE_ERROR, {}},
        {"100 bytes claiming 4 GiB", WithLength(std::string(MakeTable("DSDT", 100)), 0xFFFFFFF0), AE_ERROR, {}},
        {"good table then a cut one", dsdt + WithLength(ssdt, 400), AE_ERROR, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with its own empty list, so tables from one row cannot appear in the
        // next.
        TableFileEntry* one = nullptr;
        std::string path = Put("table.dat", c.content);
        EXPECT_EQ(AcGetAllTablesFromFile(path.c_str(), false, &one), c.status);
        EXPECT_EQ(Signatures(one), c.signatures);
        FreeTableFileList(one);
    }
}

TEST_F(TableFileReader, KeepsTheImageExactlyAsLongAsItsHeaderSays)
{
    std::string dsdt = MakeTable("DSDT", 64, 0xA5);
    // The ten extra bytes must not end up in the table: 74 bytes are in the file and 64 belong to
    // the image.
    std::string path = Put("dsdt.dat", dsdt + std::string(10, '\x01'));
    ASSERT_EQ(AcGetAllTablesFromFile(path.c_str(), false, &list), AE_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Table->length, 64u);
    EXPECT_EQ(memcmp(list->Table, dsdt.data(), dsdt.size()), 0);
}

TEST_F(TableFileReader, AppendsBehindWhatTheListAlreadyHolds)
{
    std::string first = Put("first.dat", MakeTable("DSDT", 40));
    std::string second = Put("second.dat", MakeTable("SSDT", 40) + MakeTable("OEM1", 40));
    ASSERT_EQ(AcGetAllTablesFromFile(first.c_str(), false, &list), AE_OK);
    // The second call receives a list that is not empty and must link its two tables behind the
    // DSDT, in file order.
    ASSERT_EQ(AcGetAllTablesFromFile(second.c_str(), false, &list), AE_OK);
    EXPECT_EQ(Signatures(list), (std::vector<std::string>{"DSDT", "SSDT", "OEM1"}));
}

TEST_F(TableFileReader, FailureLeavesTheCallersListUnchanged)
{
    std::string good = Put("good.dat", MakeTable("DSDT", 40));
    // The first table in this file is good and the second claims 80 bytes with 40 left. The
    // failure comes after one table was already read, and that table must not reach the caller.
    std::string bad = Put("bad.dat", MakeTable("SSDT", 40) + WithLength(MakeTable("SSDT", 40), 80));
    ASSERT_EQ(AcGetAllTablesFromFile(good.c_str(), false, &list), AE_OK);
    TableFileEntry* before = list;
    EXPECT_EQ(AcGetAllTablesFromFile(bad.c_str(), false, &list), AE_ERROR);
    // The head pointer alone would not show an entry appended further back, so the signatures are
    // compared as well.
    EXPECT_EQ(list, before);
    EXPECT_EQ(Signatures(list), (std::vector<std::string>{"DSDT"}));
}

TEST_F(TableFileReader, MissingFileAndDirectoryCannotBeOpened)
{
    zgtest::CapturedOutput output;
    std::string missing = dir.File("no-such-table");
    EXPECT_EQ(AcGetAllTablesFromFile(missing.c_str(), false, &list), AE_NOT_EXIST);
    // The text is checked before the directory is tried, so it must hold exactly the one line for
    // the missing file.
    EXPECT_EQ(output.Text(), "Could not open input file: " + missing + "\n");
    EXPECT_EQ(AcGetAllTablesFromFile(dir.path().c_str(), false, &list), AE_ERROR);
    EXPECT_EQ(list, nullptr);
}

TEST_F(TableFileReader, ReportsSizeAndRefusesText)
{
    zgtest::CapturedOutput output;
    std::string short_file = Put("short.dat", std::string(20, '\x01'));
    const std::string asl = "DefinitionBlock (\"\", \"DSDT\", 2, \"X\", \"Y\", 1) {}\n";
    std::string text = Put("dsdt.asl", asl);
    char text_size[64];
    // The size of the source text is computed, so editing the text cannot put the expected line
    // out of step.
    snprintf(text_size, sizeof(text_size), "Length 0x%zX (%zu) bytes\n", asl.size(), asl.size());
    EXPECT_EQ(AcGetAllTablesFromFile(short_file.c_str(), false, &list), AE_BAD_HEADER);
    EXPECT_EQ(AcGetAllTablesFromFile(text.c_str(), false, &list), AE_TYPE);
    // The size line is printed even for files that are then refused. Only the text file adds a
    // second line; the short one is refused by its status alone.
    EXPECT_EQ(output.Text(), "Input file " + short_file + ", Length 0x14 (20) bytes\n" +
                                 "Input file " + text + ", " + text_size +
                                 "    " + text + ": File does not appear to contain a valid AML table\n");
}

TEST_F(TableFileReader, BadChecksumWarnsButTakesTheTable)
{
    std::string dsdt = MakeTable("DSDT", 40);
    // Byte 9 holds the checksum. Raising it by one makes the sum wrong by one, so the value the
    // warning suggests is the stored one minus 1.
    dsdt[9] = static_cast<char>(dsdt[9] + 1);
    std::string facs = MakeTable("FACS", 64);
    facs[9] = 0x55;  // a FACS has no checksum
    std::string path = Put("tables.dat", dsdt + facs);

    zgtest::CapturedOutput output;
    ASSERT_EQ(AcGetAllTablesFromFile(path.c_str(), false, &list), AE_OK);
    EXPECT_EQ(Signatures(list), (std::vector<std::string>{"DSDT", "FACS"}));
    std::string text = output.Text();
    uint8_t stored = static_cast<uint8_t>(dsdt[9]);
    char expected[128];
    snprintf(expected, sizeof(expected),
             "Firmware Warning (ACPI): Incorrect checksum in table [DSDT] - 0x%2.2X, should be 0x%2.2X (20190703/",
             stored, static_cast<uint8_t>(stored - 1));
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // The altered FACS byte must not produce a warning, although the table is taken like the
    // other.
    EXPECT_EQ(text.find("[FACS]"), std::string::npos) << text;
}

TEST(IsFileBinary, ClassifiesBytesAndKeepsThePosition)
{
    // Printable characters and the usual white space count as text, and so does an empty file.
    // DEL, a zero byte and bytes from 0x80 up make a file binary.
    struct Case {
        std::string content;
        bool binary;
    } cases[] = {
        {"", false},
        {"plain text\twith\r\nwhite space\v\f", false},
        {std::string("text") + '\x7F', true},
        {std::string("text") + '\x00', true},
        {std::string("text") + '\x80', true},
    };
    for (const auto& c : cases) {
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        // Written by length, so that the zero byte in one of the cases reaches the file.
        fwrite(c.content.data(), 1, c.content.size(), file);
        // Rewinds after writing; the function under test works from the current position and must
        // leave it there.
        fseek(file, 0, SEEK_SET);
        EXPECT_EQ(AcIsFileBinary(file), c.binary) << c.content;
        EXPECT_EQ(ftell(file), 0);
        EXPECT_EQ(CmGetFileSize(file), c.content.size());
        fclose(file);
    }
}

TEST_F(TableFileReader, AmlOnlyModeTakesOnlyDefinitionBlocks)
{
    std::string high_oem = MakeTable("SSDT", 40);
    high_oem[10] = static_cast<char>(0xC1);  // first OEM ID byte
    // The checksum is made right again, so the only thing left to complain about is the OEM ID.
    zgtest::FixChecksum(&high_oem);
    // A table that is valid but not AML ends with success and no tables, even when a good SSDT
    // came before it. A length one byte too long gives AE_BAD_HEADER here, not the AE_ERROR of the
    // other mode. "SSD!" passes as a signature but is not an AML table.
    const ReaderCase cases[] = {
        {"definition blocks", MakeTable("DSDT", 40) + MakeTable("OEMX", 40), AE_OK, {"DSDT", "OEMX"}},
        {"not an AML table", MakeTable("SSDT", 40) + MakeTable("APIC", 40), AE_OK, {}},
        {"bad signature", MakeTable("ss!T", 40), AE_BAD_SIGNATURE, {}},
        {"too long for the file", WithLength(MakeTable("SSDT", 40), 41), AE_BAD_HEADER, {}},
        {"high bit in the OEM ID", high_oem, AE_OK, {"SSDT"}},
        {"bang as last character", MakeTable("SSD!", 40), AE_OK, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zgtest::CapturedOutput output;
        TableFileEntry* one = nullptr;
        std::string path = Put("aml.dat", c.content);
        // Some messages of this mode go to standard error and others through the library's output,
        // so both are captured.
        testing::internal::CaptureStderr();
        EXPECT_EQ(AcGetAllTablesFromFile(path.c_str(), true, &one), c.status);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Signatures(one), c.signatures);
        FreeTableFileList(one);
        if (std::string(c.name) == "high bit in the OEM ID") {
            EXPECT_NE(output.Text().find("ACPI Warning: Table header for [SSDT] has invalid ASCII character(s)"),
                      std::string::npos);
        }
        if (std::string(c.name) == "not an AML table") {
            EXPECT_EQ(err, "    " + path + ": Table [APIC] is not an AML table - ignoring\n");
        }
        if (std::string(c.name) == "too long for the file") {
            // The stated length of 41 is 0x29, and the 40 bytes actually present are 0x28.
            EXPECT_EQ(err, "Table [SSDT] is too long for file - needs: 0x29, remaining in file: 0x28\n");
        }
    }
}

}  // namespace
