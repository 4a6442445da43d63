/*
 * Checks the decoders that read AML operands from a bounded byte stream: package lengths,
 * constants, strings, opcodes, names and field elements. A typical test builds bytes, lays a
 * cursor over them, decodes once, then compares the value and how far the cursor moved. On refused
 * input the position is mostly checked as well, because a failed decode must leave the cursor
 * where it was. Truncation tests copy the input into a buffer of exactly the cut size. The last
 * two tests go through WalkTerm, so several decoders meet the same cut.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "acpi/include/types.h"
#include "acpi/parser/parser.h"
#include "tests/acpi/parser/term_walker.h"
#include "tests/support/aml_builder.h"
#include "tests/support/capture.h"

namespace {

using namespace zgtest::aml;

// The cursor only borrows the bytes, and its end is one past the last. The buffer must outlive it,
// so the tests keep each buffer in a named variable.
AcpiAmlCursor CursorOver(const Aml& aml)
{
    return {aml.data(), aml.data() + aml.size()};
}

// The first `size` bytes in a buffer of exactly that size, so that a read
// past the end is a read outside the allocation.
Aml Cut(const Aml& aml, size_t size)
{
    return Truncate(aml, size);
}

// Largest and smallest value of each width. One byte holds 6 bits, so up to 63. Longer forms hold
// 4 bits in the first byte and 8 in each further one: 12 bits reach 4095, 20 bits reach 2^20 - 1
// and 28 bits reach 2^28 - 1.
TEST(PackageLength, WidthBoundariesRoundTrip)
{
    struct Case {
        uint32_t value;
        uint32_t width;
    };
    const Case cases[] = {
        {0, 1}, {63, 1}, {64, 2}, {4095, 2}, {4096, 3}, {(1u << 20) - 1, 3}, {1u << 20, 4}, {(1u << 28) - 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Aml encoded = EncodePkgLength(c.value);
        // The encoder must pick the shortest form; a longer one would decode to the same value and
        // go unnoticed below.
        ASSERT_EQ(encoded.size(), c.width);
        AcpiAmlCursor cursor = CursorOver(encoded);
        uint32_t length = 0;
        uint32_t byte_count = 0;
        ASSERT_EQ(AcpiPsDecodePackageLength(&cursor, &length, &byte_count), AE_OK);
        EXPECT_EQ(length, c.value);
        // The count includes the lead byte, so it equals the full width.
        EXPECT_EQ(byte_count, c.width);
        EXPECT_EQ(cursor.position, encoded.data() + encoded.size());
    }
}

TEST(PackageLength, KnownEncodings)
{
    struct Case {
        Aml bytes;
        uint32_t value;
    };
    // The top two bits of the lead byte say how many bytes follow. 0x4A has 01 there, so one byte
    // follows; its low nibble 0xA is the lowest part and 0x01 goes above it: 0xA + (0x01 << 4) =
    // 0x1A. With no bytes following, as in 0x3F, all six low bits are the value.
    const Case cases[] = {
        {{0x3F}, 63},
        {{0x4A, 0x01}, 0x1A},
        {{0xCF, 0xFF, 0xFF, 0xFF}, 0x0FFFFFFF},
        {{0xC5, 0x00, 0x00, 0x00}, 5},  // not the shortest form, still valid
    };
    for (const Case& c : cases) {
        AcpiAmlCursor cursor = CursorOver(c.bytes);
        uint32_t length = 0;
        // The byte count is optional, and null is accepted for it.
        ASSERT_EQ(AcpiPsDecodePackageLength(&cursor, &length, nullptr), AE_OK);
        EXPECT_EQ(length, c.value);
        EXPECT_EQ(cursor.position, c.bytes.data() + c.bytes.size());
    }
    // A forced width gives the same long form that was decoded above.
    EXPECT_EQ(EncodePkgLength(5, 4), (Aml{0xC5, 0x00, 0x00, 0x00}));
}

// Package contents just below and at each width change: the builder picks
// the width, and the decoded end is exactly the end of what it wrote.
TEST(PackageLength, BuiltPackagesEndWhereTheirContentsEnd)
{
    struct Case {
        size_t contents;
        uint32_t width;
    };
    // The encoded length is contents plus width, so the width depends on itself. 62 contents bytes
    // and 1 length byte give 63, which still fits one byte. 63 and 1 would give 64, which does
    // not, so two bytes are used and the length is 65. In the same way 4093 + 2 = 4095 fits two
    // bytes, but 4094 + 2 = 4096 needs a third.
    const Case cases[] = {
        {0, 1}, {62, 1}, {63, 2}, {4093, 2}, {4094, 3}, {(1u << 20) - 4, 3}, {(1u << 20) - 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        const Aml package = WithPkgLength(Aml(c.contents, 0xA3));
        ASSERT_EQ(package.size(), c.contents + c.width);
        AcpiAmlCursor cursor = CursorOver(package);
        const uint8_t* end = nullptr;
        ASSERT_EQ(AcpiPsDecodePackageEnd(&cursor, &end), AE_OK);
        EXPECT_EQ(end, package.data() + package.size());
        // The cursor stops at the first contents byte, while the end is returned separately.
        EXPECT_EQ(cursor.position, package.data() + c.width);
    }
    // A forced width changes the encoded length too: 10 contents bytes give 11 with one length
    // byte and 14 with four, and the end must come out right in each case.
    for (uint32_t width = 1; width <= 4; width++) {
        const Aml forced = WithPkgLength(Aml(10, 0), {.width = width});
        AcpiAmlCursor cursor = CursorOver(forced);
        const uint8_t* end = nullptr;
        ASSERT_EQ(AcpiPsDecodePackageEnd(&cursor, &end), AE_OK) << width;
        EXPECT_EQ(end, forced.data() + forced.size()) << width;
    }
}

TEST(PackageLength, LengthBytesCutShortAreRefused)
{
    // The smallest value that needs four bytes, so every shorter cut lacks a byte the lead byte
    // announces, and the cut to nothing lacks the lead byte itself.
    const Aml encoded = EncodePkgLength(1u << 20);
    ASSERT_EQ(encoded.size(), 4u);
    for (size_t size = 0; size < encoded.size(); size++) {
        const Aml cut = Cut(encoded, size);
        AcpiAmlCursor cursor = CursorOver(cut);
        uint32_t length = 0;
        EXPECT_EQ(AcpiPsDecodePackageLength(&cursor, &length, nullptr), AE_AML_PACKAGE_LIMIT) << size;
        EXPECT_EQ(cursor.position, cut.data()) << "a failed decode does not move";
    }
}

// A package may neither reach beyond its enclosing end nor end inside its own length bytes.
TEST(PackageLength, PackageEndOutsideItsBoundsIsRefused)
{
    // Twenty bytes and one length byte make a true length of 21, from which the adjustments below
    // are counted.
    const Aml contents(20, 0xA3);
    struct Case {
        const char* what;
        PkgLength how;
        AcpiStatus status;
    };
    // An adjustment of -20 leaves length 1, a package that ends right behind its length byte and
    // is empty but valid. With -21 the length is 0 and the end would lie before the length byte,
    // so it is refused. One byte too many is refused in the one-byte and in the two-byte form.
    const Case cases[] = {
        {"one byte too long", {.adjust = 1}, AE_AML_PACKAGE_LIMIT},
        {"one byte short", {.adjust = -1}, AE_OK},
        {"length of the length bytes only", {.adjust = -20}, AE_OK},
        {"shorter than its length bytes", {.adjust = -21}, AE_AML_PACKAGE_LIMIT},
        {"two-byte form, one too long", {.width = 2, .adjust = 1}, AE_AML_PACKAGE_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Aml package = WithPkgLength(contents, c.how);
        AcpiAmlCursor cursor = CursorOver(package);
        const uint8_t* end = nullptr;
        EXPECT_EQ(AcpiPsDecodePackageEnd(&cursor, &end), c.status);
        if (c.status == AE_OK) {
            // A length that is too short is still followed as written, so the end moves back with
            // it and bytes are left over behind the package.
            EXPECT_EQ(end, package.data() + package.size() + c.how.adjust);
        } else {
            EXPECT_EQ(cursor.position, package.data());
        }
    }

    // The enclosing end is the cursor's, not the buffer's: an inner package
    // that fits the buffer but not its parent is refused too.
    const Aml package = WithPkgLength(contents);
    // The end is pulled in by one byte while the buffer keeps its full size.
    AcpiAmlCursor parent{package.data(), package.data() + package.size() - 1};
    const uint8_t* end = nullptr;
    EXPECT_EQ(AcpiPsDecodePackageEnd(&parent, &end), AE_AML_PACKAGE_LIMIT);
}

TEST(FixedData, LittleEndianValuesAndTruncation)
{
    // The value 0x0123456789ABCDEF with its low byte first, so each narrower read takes a prefix:
    // two bytes give 0xCDEF.
    const Aml bytes{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    struct Case {
        uint32_t width;
        uint64_t value;
    };
    // The first element names its type because the type of the list is deduced from it; the others
    // follow in plain braces.
    for (const Case& c : {Case{1, 0xEF}, {2, 0xCDEF}, {4, 0x89ABCDEF}, {8, 0x0123456789ABCDEF}}) {
        SCOPED_TRACE(c.width);
        AcpiAmlCursor cursor = CursorOver(bytes);
        uint64_t value = 0;
        ASSERT_EQ(AcpiPsDecodeFixedData(&cursor, c.width, &value), AE_OK);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(cursor.position, bytes.data() + c.width);

        // One byte less than the width. For width 1 that is an empty buffer.
        const Aml cut = Cut(bytes, c.width - 1);
        AcpiAmlCursor short_cursor = CursorOver(cut);
        EXPECT_EQ(AcpiPsDecodeFixedData(&short_cursor, c.width, &value), AE_AML_PACKAGE_LIMIT);
        EXPECT_EQ(short_cursor.position, cut.data());
    }

    // Must exist before the call below, whose message it catches.
    zgtest::CapturedOutput output;
    AcpiAmlCursor cursor = CursorOver(bytes);
    uint64_t value = 0;
    // Eight bytes are there, so the refusal is about the width itself. It has a status of its own,
    // apart from running out of data.
    EXPECT_EQ(AcpiPsDecodeFixedData(&cursor, 3, &value), AE_BAD_PARAMETER);
    EXPECT_NE(output.Text().find("Invalid data width 3"), std::string::npos) << output.Text();
    EXPECT_NE(output.Text().find("/psargs-"), std::string::npos) << "reported under its module: " << output.Text();
}

TEST(CharList, TextUpToItsTerminator)
{
    const Aml term = String("abc");
    // Starts behind the string opcode, since the decoder expects the characters themselves.
    AcpiAmlCursor cursor{term.data() + 1, term.data() + term.size()};
    std::string_view text;
    ASSERT_EQ(AcpiPsDecodeString(&cursor, &text), AE_OK);
    EXPECT_EQ(text, "abc");
    // The view points into the AML, so it is valid only as long as the buffer is.
    EXPECT_EQ(text.data(), reinterpret_cast<const char*>(term.data() + 1)) << "the text is not copied";
    EXPECT_EQ(text.data()[text.size()], '\0') << "its terminator follows it";
    // The terminator is consumed although it is not part of the text.
    EXPECT_EQ(cursor.position, term.data() + term.size());

    // An empty string is its terminator alone.
    const Aml empty{0x00, AML_ONES_OP};
    cursor = CursorOver(empty);
    ASSERT_EQ(AcpiPsDecodeString(&cursor, &text), AE_OK);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(cursor.position, empty.data() + 1);

    // Without its terminator before the end, a string is refused wherever it is cut.
    for (size_t size = 1; size < term.size(); size++) {
        const Aml cut = Cut(term, size);
        AcpiAmlCursor short_cursor{cut.data() + 1, cut.data() + cut.size()};
        EXPECT_EQ(AcpiPsDecodeString(&short_cursor, &text), AE_AML_PACKAGE_LIMIT) << size;
        EXPECT_EQ(short_cursor.position, cut.data() + 1) << size;
    }
}

TEST(Opcode, PeekReadsOneOrTwoBytesWithoutMoving)
{
    struct Case {
        Aml bytes;
        AcpiStatus status;
        uint16_t opcode;
    };
    // 0x5B is a prefix that joins with the next byte, so 0x5B, 0x82 is read as 0x5B82. 0x5B89
    // shows that peeking joins the two without refusing a code that is given here as a bare
    // number. The prefix alone lacks its second byte and is refused, just like an empty stream.
    const Case cases[] = {
        {{0x70, 0x01}, AE_OK, AML_STORE_OP},
        {{0x5B, 0x82}, AE_OK, AML_DEVICE_OP},
        {{0x5B, 0x89}, AE_OK, 0x5B89},
        {{0x5B}, AE_AML_PACKAGE_LIMIT, 0},
        {{}, AE_AML_PACKAGE_LIMIT, 0},
    };
    for (const Case& c : cases) {
        AcpiAmlCursor cursor = CursorOver(c.bytes);
        uint16_t opcode = 0;
        EXPECT_EQ(AcpiPsPeekOpcodeChecked(&cursor, &opcode), c.status);
        // After a refusal the opcode reads 0, the value it was set to before the call.
        EXPECT_EQ(opcode, c.opcode);
        EXPECT_EQ(cursor.position, c.bytes.data());
    }
}

TEST(NameString, FormsAndPrefixes)
{
    struct Case {
        const char* what;
        Aml bytes;
        // Marks the name that is a lone zero byte, for which the decoder reports a null start. A
        // bare root or parent reference also has no segments, but it keeps its start.
        bool null_name;
        // Counts root and parent prefixes together, so a root followed by one parent prefix gives
        // 2, with rooted set and a parent count of 1.
        uint32_t prefix_count;
        bool rooted;
        uint32_t parent_count;
        std::string segments;  // all segment characters back to back
    };
    const Case cases[] = {
        {"one segment", NameString("ABCD"), false, 0, false, 0, "ABCD"},
        {"padded segment", NameString("_SB"), false, 0, false, 0, "_SB_"},
        {"dual name", NameString("_SB.PCI0"), false, 0, false, 0, "_SB_PCI0"},
        {"rooted multi name", NameString("\\_SB.PCI0.LPCB"), false, 1, true, 0, "_SB_PCI0LPCB"},
        {"parent prefixes", NameString("^^FOO.BAR"), false, 2, false, 2, "FOO_BAR_"},
        {"root reference", NameString("\\"), false, 1, true, 0, ""},
        {"parent scope reference", NameString("^"), false, 1, false, 1, ""},
        {"null name", NameString(""), true, 0, false, 0, ""},
        {"multi name of one segment", MultiNameString("", {"ABCD"}), false, 0, false, 0, "ABCD"},
        {"multi name of no segment", MultiNameString("\\", {}), false, 1, true, 0, ""},
        {"mixed prefixes", {0x5C, 0x5E, 'A', 'B', 'C', 'D'}, false, 2, true, 1, "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Aml stream = c.bytes;
        stream.push_back(AML_ONES_OP);  // the next term, which must not be taken
        // Made after push_back, which may move the bytes to a new allocation.
        AcpiAmlCursor cursor = CursorOver(stream);
        AcpiAmlNameInfo info{};
        ASSERT_EQ(AcpiPsDecodeNameString(&cursor, &info), AE_OK);
        EXPECT_EQ(cursor.position, stream.data() + c.bytes.size());
        EXPECT_EQ(info.length, c.bytes.size());
        EXPECT_EQ(info.start, c.null_name ? nullptr : stream.data());
        EXPECT_EQ(info.prefix_count, c.prefix_count);
        EXPECT_EQ(info.rooted, c.rooted);
        EXPECT_EQ(info.parent_count, c.parent_count);
        // Each segment is four characters, so the rooted name with three segments has 12. The
        // check comes first because the comparison below reads that many characters.
        ASSERT_EQ(info.segment_count * ACPI_NAMESEG_SIZE, c.segments.size());
        if (info.segment_count) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.segments), c.segments.size()), c.segments);
        } else {
            // With no segments there is nothing to point at, even when prefixes are present.
            EXPECT_EQ(info.segments, nullptr);
        }
    }
}

// Cut anywhere before its last byte, a name string is refused and nothing
// outside the cut buffer is read.
TEST(NameString, CutAtEveryPointIsRefused)
{
    // Between them these cover a lone segment, a prefix before a dual name, a counted name of four
    // segments, a root whose closing zero byte can be cut off, and a counted name without
    // prefixes.
    const Aml names[] = {
        NameString("ABCD"),
        NameString("^_SB.PCI0"),
        NameString("\\_SB.PCI0.LPCB.EC0"),
        NameString("\\"),
        MultiNameString("", {"ABCD", "EFGH"}),
    };
    for (const Aml& name : names) {
        for (size_t size = 0; size < name.size(); size++) {
            SCOPED_TRACE(testing::Message() << name.size() << "-byte name cut to " << size);
            const Aml cut = Cut(name, size);
            AcpiAmlCursor cursor = CursorOver(cut);
            AcpiAmlNameInfo info{};
            // A cut behind a whole segment is refused too, since the prefix or count still
            // promises more.
            EXPECT_EQ(AcpiPsDecodeNameString(&cursor, &info), AE_AML_PACKAGE_LIMIT);
            EXPECT_EQ(cursor.position, cut.data());
        }
    }
    // A multi-name count larger than what is left.
    const Aml forged{AML_MULTI_NAME_PREFIX, 200, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    AcpiAmlCursor cursor = CursorOver(forged);
    AcpiAmlNameInfo info{};
    EXPECT_EQ(AcpiPsDecodeNameString(&cursor, &info), AE_AML_PACKAGE_LIMIT);
}

TEST(FieldElement, EveryKindDecodes)
{
    struct Case {
        const char* what;
        Aml element;
        uint16_t opcode;
        // Bits for named and reserved fields. For access elements the operand bytes are packed low
        // byte first: 0x01, 0x0B and 0x20 become 0x200B01. Connections leave it at 0.
        uint64_t value;
        AcpiConnectionForm connection;
        // Counts the data behind the size term, not the whole buffer term.
        size_t byte_list_length;
    };
    constexpr AcpiConnectionForm kNone = AcpiConnectionForm::kNone;
    // The connection cases separate three results. A size of 3 written as a word still gives three
    // bytes. A size that is not a constant cannot be evaluated while decoding, so the form is a
    // byte list but the list is empty. A buffer without even a size term gives no connection at
    // all.
    const Case cases[] = {
        {"named field", NamedField("FLD0", 8), AML_INT_NAMEDFIELD_OP, 8, kNone, 0},
        {"wide named field", NamedField("FLD1", 0x1000), AML_INT_NAMEDFIELD_OP, 0x1000, kNone, 0},
        {"reserved gap", ReservedField(0x40), AML_INT_RESERVEDFIELD_OP, 0x40, kNone, 0},
        {"access type", AccessField(0x03, 0x0A), AML_INT_ACCESSFIELD_OP, 0x0A03, kNone, 0},
        {"extended access type", ExtAccessField(0x01, 0x0B, 0x20), AML_INT_EXTACCESSFIELD_OP, 0x200B01, kNone, 0},
        {"connection by buffer", ConnectionField(Buffer({0x8E, 0x1D, 0x00, 0x01})), AML_INT_CONNECTION_OP, 0,
         AcpiConnectionForm::kByteList, 4},
        {"connection, word size", ConnectionField(Buffer(WordConst(3), {1, 2, 3})), AML_INT_CONNECTION_OP, 0,
         AcpiConnectionForm::kByteList, 3},
        {"connection, size not a constant", ConnectionField(Buffer(Arg(0), {1, 2, 3})), AML_INT_CONNECTION_OP, 0,
         AcpiConnectionForm::kByteList, 0},
        {"connection, empty buffer", ConnectionField(PkgOp(AML_BUFFER_OP, {})), AML_INT_CONNECTION_OP, 0, kNone, 0},
        {"connection by name", ConnectionField(NameString("\\_SB.GPO0")), AML_INT_CONNECTION_OP, 0,
         AcpiConnectionForm::kName, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Aml stream = c.element;
        stream.push_back(0x00);  // a following reserved element, which must not be taken
        AcpiAmlCursor cursor = CursorOver(stream);
        AcpiFieldElement element{};
        ASSERT_EQ(AcpiPsDecodeFieldElement(&cursor, &element), AE_OK);
        EXPECT_EQ(cursor.position, stream.data() + c.element.size());
        EXPECT_EQ(element.opcode, c.opcode);
        // The element remembers its own first byte, not the place where decoding ended.
        EXPECT_EQ(element.aml, stream.data());
        EXPECT_EQ(element.value, c.value);
        EXPECT_EQ(element.connection, c.connection);
        EXPECT_EQ(element.byte_list.size(), c.byte_list_length);
    }

    const Aml named = NamedField("FLD0", 8);
    AcpiAmlCursor cursor = CursorOver(named);
    AcpiFieldElement element{};
    ASSERT_EQ(AcpiPsDecodeFieldElement(&cursor, &element), AE_OK);
    // The name is kept in stream order, so its bytes can be compared directly with the text.
    EXPECT_EQ(std::memcmp(&element.name, "FLD0", 4), 0);

    const Aml by_buffer = ConnectionField(Buffer({0x8E, 0x1D}));
    cursor = CursorOver(by_buffer);
    ASSERT_EQ(AcpiPsDecodeFieldElement(&cursor, &element), AE_OK);
    // The two data bytes are the last of the element, and the list points at them in place.
    EXPECT_EQ(element.byte_list.data(), by_buffer.data() + by_buffer.size() - 2) << "the bytes after the size term";

    const Aml by_name = ConnectionField(NameString("GPO0"));
    cursor = CursorOver(by_name);
    ASSERT_EQ(AcpiPsDecodeFieldElement(&cursor, &element), AE_OK);
    // Points at the name inside the AML, one byte in, behind the byte that marks the connection
    // element.
    EXPECT_EQ(element.resource_name, by_name.data() + 1);

    const Aml by_null_name = ConnectionField(NameString(""));
    cursor = CursorOver(by_null_name);
    ASSERT_EQ(AcpiPsDecodeFieldElement(&cursor, &element), AE_OK);
    EXPECT_EQ(element.connection, AcpiConnectionForm::kName);
    // A null name still counts as a connection by name, so a user of the element must check this
    // pointer and not rely on the form alone.
    EXPECT_EQ(element.resource_name, nullptr);
}

TEST(FieldElement, CutOrOversizedElementsAreRefused)
{
    const Aml elements[] = {
        NamedField("FLD0", 0x1000),
        ReservedField(0x40),
        AccessField(0x03, 0x0A),
        ExtAccessField(0x01, 0x0B, 0x20),
        ConnectionField(Buffer({0x8E, 0x1D, 0x00, 0x01})),
        ConnectionField(NameString("\\_SB.GPO0")),
    };
    for (const Aml& element : elements) {
        for (size_t size = 0; size < element.size(); size++) {
            // The conversion to int makes the byte print as a number; as a character type it would
            // print as a letter.
            SCOPED_TRACE(testing::Message() << "element 0x" << std::hex << int{element[0]} << " cut to " << size);
            const Aml cut = Cut(element, size);
            AcpiAmlCursor cursor = CursorOver(cut);
            AcpiFieldElement decoded{};
            EXPECT_EQ(AcpiPsDecodeFieldElement(&cursor, &decoded), AE_AML_PACKAGE_LIMIT);
            EXPECT_EQ(cursor.position, cut.data());
        }
    }
    // A size term that claims more bytes than the buffer holds.
    const Aml oversized = ConnectionField(Buffer(ByteConst(5), {1, 2, 3}));
    AcpiAmlCursor cursor = CursorOver(oversized);
    AcpiFieldElement decoded{};
    EXPECT_EQ(AcpiPsDecodeFieldElement(&cursor, &decoded), AE_AML_PACKAGE_LIMIT);
}

// A small method cut at every byte: nothing decodes past the cut, and only
// the complete method walks.
TEST(Truncation, EveryCutOfAMethodIsRefused)
{
    // Opcode, one length byte and 21 bytes of contents make 23 bytes, so the cuts from 0 to 22 are
    // refused and 23 walks.
    const Aml method = Method("\\_SB.MTH0", 1, false, 0, {Store(Op(AML_ADD_OP, {Arg(0), Integer(300), Zero()}), Local(0)), Return(Local(0))});
    for (size_t size = 0; size <= method.size(); size++) {
        SCOPED_TRACE(size);
        const Aml cut = Cut(method, size);
        AcpiAmlCursor cursor = CursorOver(cut);
        const AcpiStatus status = zgtest::WalkTerm(&cursor);
        if (size == method.size()) {
            EXPECT_EQ(status, AE_OK);
            EXPECT_EQ(cursor.position, cut.data() + cut.size());
        } else {
            EXPECT_EQ(status, AE_AML_PACKAGE_LIMIT);
            // Even when the cut falls deep inside the body, the cursor is back at the start of the
            // method.
            EXPECT_EQ(cursor.position, cut.data());
        }
    }
}

// The same method with its contents cut at every byte but a package length
// that matches, so every inner decoder meets the package end instead.
TEST(Truncation, EveryCutInsideAMethodPackageIsRefused)
{
    // The second part is the flags byte: one argument, not serialized, level 0. It must match the
    // arguments of the method in the test above.
    const Aml header = Seq({NameString("\\_SB.MTH0"), {0x01}});
    const Aml body = Seq({Store(Op(AML_ADD_OP, {Arg(0), Integer(300), Zero()}), Local(0)), Return(Local(0))});
    const Aml contents = Seq({header, body});
    for (size_t size = 0; size <= contents.size(); size++) {
        SCOPED_TRACE(size);
        // The length is worked out from the shortened contents, so the method's own package is
        // consistent and the error has to come from a term inside it.
        const Aml method = PkgOp(AML_METHOD_OP, Cut(contents, size));
        AcpiAmlCursor cursor = CursorOver(method);
        const AcpiStatus status = zgtest::WalkTerm(&cursor);
        // Whole terms only: the bare header (an empty method), the header and
        // the Store, and everything.
        const bool whole = size == header.size() || size == contents.size() ||
                           size == header.size() + body.size() - 2;
        if (whole) {
            EXPECT_EQ(status, AE_OK);
            EXPECT_EQ(cursor.position, method.data() + method.size());
        } else {
            EXPECT_EQ(status, AE_AML_PACKAGE_LIMIT);
            // A bad inner term refuses the whole method, and the cursor stays at its opcode.
            EXPECT_EQ(cursor.position, method.data());
        }
    }
}

}  // namespace
