/*
 * Builds AML byte streams for tests from small functions that each return the bytes of one term.
 * Calls nest: operands and bodies are encoded first, then an outer function joins them with Seq
 * and puts an opcode in front, plus a package length when the term has one. Because inner bytes
 * are finished before outer ones, package lengths and the table header can be computed from real
 * sizes. No state is kept between calls. Most arguments out of range add a non-fatal gtest failure
 * and still yield bytes, so the calling test keeps running but is marked failed.
 */
#include "tests/support/aml_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "acpi/include/table.h"

namespace zgtest::aml {

namespace {

// Largest value of a package length of 1, 2, 3 and 4 bytes.
constexpr uint32_t kPkgLengthLimit[] = {0x3F, 0xFFF, 0xFFFFF, 0xFFFFFFF};

// Copies bytes onto the end of out. The two must be different vectors, because growing out would
// invalidate iterators into itself.
void Append(Aml* out, const Aml& bytes)
{
    out->insert(out->end(), bytes.begin(), bytes.end());
}

// Emits the lowest byte first, so 0x1234 with a count of 2 gives 34 12. Bits above byte_count
// bytes are dropped without a failure.
Aml LittleEndian(uint64_t value, uint32_t byte_count)
{
    Aml bytes;
    for (uint32_t i = 0; i < byte_count; i++) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// The opcode goes out high byte first through Opcode, while the value after it is little-endian.
Aml Prefixed(uint16_t opcode, uint64_t value, uint32_t byte_count)
{
    Aml bytes = Opcode(opcode);
    Append(&bytes, LittleEndian(value, byte_count));
    return bytes;
}

// A named term with a package: opcode, package length, name, then the rest.
Aml NamedPkgOp(uint16_t opcode, std::string_view name, const Aml& middle, const std::vector<Aml>& terms,
               PkgLength how)
{
    // The name, middle and terms are joined before PkgOp runs because the package length has to
    // cover all three.
    Aml contents = NameString(name);
    Append(&contents, middle);
    Append(&contents, Seq(terms));
    return PkgOp(opcode, contents, how);
}

// Shared layout of the three field list terms. They differ only in head, which holds the names,
// and for BankField also the bank value, that precede the flags byte.
Aml FieldListOp(uint16_t opcode, const Aml& head, uint8_t flags, const std::vector<Aml>& elements, PkgLength how)
{
    Aml contents = head;
    contents.push_back(flags);
    Append(&contents, Seq(elements));
    return PkgOp(opcode, contents, how);
}

// Fits the CreateXField terms whose width is implied by the opcode. The name comes last, after
// source and index.
Aml CreateSizedField(uint16_t opcode, const Aml& source, const Aml& index, std::string_view name)
{
    return Op(opcode, {source, index, NameString(name)});
}

}  // namespace

// Plain concatenation with no separators or count. An empty list gives an empty stream, which is
// how an empty body is encoded.
Aml Seq(const std::vector<Aml>& terms)
{
    Aml out;
    for (const Aml& term : terms) {
        Append(&out, term);
    }
    return out;
}

// Cuts a stream short without touching the lengths encoded inside it, so an enclosing package
// still claims its full size. Asking for more bytes than exist adds a failure and returns the
// stream unchanged.
Aml Truncate(const Aml& aml, size_t size)
{
    if (size > aml.size()) {
        ADD_FAILURE() << "Truncate to " << size << " bytes of a " << aml.size() << "-byte stream";
        return aml;
    }
    return Aml(aml.begin(), aml.begin() + static_cast<ptrdiff_t>(size));
}

// Values above 0xFF are two-byte opcodes written prefix first, so 0x5B82 becomes 5B 82. This is
// the opposite order to the integers made by LittleEndian.
Aml Opcode(uint16_t opcode)
{
    if (opcode > 0xFF) {
        return {static_cast<uint8_t>(opcode >> 8), static_cast<uint8_t>(opcode)};
    }
    return {static_cast<uint8_t>(opcode)};
}

// Encodes exactly the given value and does not add the size of the encoding itself; WithPkgLength
// does that. A width of 0 picks the shortest form, while 1 to 4 forces one, which allows encodings
// longer than needed.
Aml EncodePkgLength(uint32_t value, uint32_t width)
{
    if (width == 0) {
        width = 1;
        while (width < 4 && value > kPkgLengthLimit[width - 1]) {
            width++;
        }
    }
    // A forced width that is too small adds a failure and falls back to four bytes, so the result
    // still has a well-formed lead byte.
    if (width > 4 || value > kPkgLengthLimit[width - 1]) {
        ADD_FAILURE() << "package length " << value << " does not fit in " << width << " byte(s)";
        width = 4;
    }
    if (width == 1) {
        return {static_cast<uint8_t>(value)};
    }
    // In the longer forms the lead byte holds the count of following bytes in bits 6 and 7 and
    // only the low four bits of the value. The rest follows in whole bytes, lowest first: 0x1234
    // needs three bytes and becomes 84 23 01.
    Aml bytes{static_cast<uint8_t>(((width - 1) << 6) | (value & 0x0F))};
    for (uint32_t i = 1; i < width; i++) {
        bytes.push_back(static_cast<uint8_t>(value >> (4 + 8 * (i - 1))));
    }
    return bytes;
}

// Prefixes contents with a package length that counts its own bytes as well as the contents, but
// not the opcode before it.
Aml WithPkgLength(const Aml& contents, PkgLength how)
{
    const uint64_t size = contents.size();
    uint32_t width = how.width;
    if (width == 0) {
        width = 1;
        // The width is part of the length it encodes, so each candidate is tested with its own
        // size added. Contents of 62 bytes fit one byte as 0x3E + 1 = 0x3F, but 63 bytes would
        // need 64, so two bytes are used and the value becomes 65, encoded as 41 04.
        while (width < 4 && size + width > kPkgLengthLimit[width - 1]) {
            width++;
        }
    }
    // The adjustment comes after the width is chosen, so a deliberately wrong length keeps the
    // width of the right one unless it no longer fits. Signed 64-bit arithmetic lets a negative
    // result be seen and clamped to zero.
    const int64_t value = static_cast<int64_t>(size + width) + how.adjust;
    if (value < 0) {
        ADD_FAILURE() << "package length adjusted below zero";
    }
    Aml bytes = EncodePkgLength(static_cast<uint32_t>(value < 0 ? 0 : value), width);
    Append(&bytes, contents);
    return bytes;
}

Aml PkgOp(uint16_t opcode, const Aml& contents, PkgLength how)
{
    Aml bytes = Opcode(opcode);
    Append(&bytes, WithPkgLength(contents, how));
    return bytes;
}

// A segment is always four bytes, padded on the right with underscores, so "AB" becomes "AB__". A
// longer segment adds a failure and is cut to four characters; an empty one adds a failure and
// gives four underscores.
Aml NameSeg(std::string_view segment)
{
    if (segment.empty() || segment.size() > 4) {
        ADD_FAILURE() << "name segment \"" << segment << "\" must have one to four characters";
    }
    Aml bytes(4, '_');
    for (size_t i = 0; i < segment.size() && i < 4; i++) {
        bytes[i] = static_cast<uint8_t>(segment[i]);
    }
    return bytes;
}

// Turns a readable path into its encoded form: prefix characters, then a marker that depends on
// the number of segments, then the segments without dots. The path "\_SB.PCI0" gives the root
// prefix, the dual name prefix, "_SB_" and "PCI0", ten bytes in all.
Aml NameString(std::string_view path)
{
    Aml bytes;
    size_t position = 0;
    if (position < path.size() && path[position] == '\\') {
        bytes.push_back(AML_ROOT_PREFIX);
        position++;
    }
    while (position < path.size() && path[position] == '^') {
        bytes.push_back(AML_PARENT_PREFIX);
        position++;
    }

    std::vector<std::string_view> segments;
    std::string_view rest = path.substr(position);
    // Splits at dots. A leading or doubled dot yields an empty segment, which NameSeg reports,
    // while a single trailing dot after a segment adds nothing.
    while (!rest.empty()) {
        const size_t dot = rest.find('.');
        segments.push_back(rest.substr(0, dot));
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }

    // With no segments the zero byte stands for the null name, so an empty path gives just that
    // byte and a bare "\" gives the prefix followed by it. A single segment takes no marker.
    if (segments.empty()) {
        bytes.push_back(AML_ZERO_OP);
    } else if (segments.size() == 2) {
        bytes.push_back(AML_DUAL_NAME_PREFIX);
    } else if (segments.size() > 2) {
        bytes.push_back(AML_MULTI_NAME_PREFIX);
        bytes.push_back(static_cast<uint8_t>(segments.size()));
    }
    for (std::string_view segment : segments) {
        Append(&bytes, NameSeg(segment));
    }
    return bytes;
}

// Always uses the multi-name form with a count, even for zero, one or two segments, where
// NameString would choose a shorter one. The prefixes are copied as given, without checks.
Aml MultiNameString(std::string_view prefixes, const std::vector<std::string>& segments)
{
    Aml bytes(prefixes.begin(), prefixes.end());
    bytes.push_back(AML_MULTI_NAME_PREFIX);
    bytes.push_back(static_cast<uint8_t>(segments.size()));
    for (const std::string& segment : segments) {
        Append(&bytes, NameSeg(segment));
    }
    return bytes;
}

Aml NullName() { return {AML_ZERO_OP}; }

// Picks the shortest encoding. Values that have their own opcode are tested first, as otherwise
// all ones would come out as a nine-byte QWordConst. Tests that need a particular width call the
// ByteConst to QWordConst functions directly.
Aml Integer(uint64_t value)
{
    if (value == 0) {
        return Zero();
    }
    if (value == 1) {
        return One();
    }
    if (value == ~uint64_t{0}) {
        return Ones();
    }
    if (value <= 0xFF) {
        return ByteConst(static_cast<uint8_t>(value));
    }
    if (value <= 0xFFFF) {
        return WordConst(static_cast<uint16_t>(value));
    }
    if (value <= 0xFFFFFFFF) {
        return DWordConst(static_cast<uint32_t>(value));
    }
    return QWordConst(value);
}

Aml Zero() { return Opcode(AML_ZERO_OP); }
Aml One() { return Opcode(AML_ONE_OP); }
Aml Ones() { return Opcode(AML_ONES_OP); }
Aml ByteConst(uint8_t value) { return Prefixed(AML_BYTE_OP, value, 1); }
Aml WordConst(uint16_t value) { return Prefixed(AML_WORD_OP, value, 2); }
Aml DWordConst(uint32_t value) { return Prefixed(AML_DWORD_OP, value, 4); }
Aml QWordConst(uint64_t value) { return Prefixed(AML_QWORD_OP, value, 8); }

// The terminating zero is added here, so text should not include one.
Aml String(std::string_view text)
{
    Aml bytes = Opcode(AML_STRING_OP);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Declares a size equal to the number of initializer bytes.
Aml Buffer(const std::vector<uint8_t>& bytes, PkgLength how)
{
    return Buffer(Integer(bytes.size()), bytes, how);
}

// Takes the size as an encoded term, so it can differ from the number of initializer bytes or be
// an expression.
Aml Buffer(const Aml& size, const std::vector<uint8_t>& bytes, PkgLength how)
{
    Aml contents = size;
    Append(&contents, bytes);
    return PkgOp(AML_BUFFER_OP, contents, how);
}

// The element count is one raw byte, unlike in VarPackage, where it is a term. Above 255 elements
// a failure is added and the byte keeps only the low eight bits of the count.
Aml Package(const std::vector<Aml>& elements, PkgLength how)
{
    if (elements.size() > 0xFF) {
        ADD_FAILURE() << "a Package holds at most 255 elements; use VarPackage";
    }
    Aml contents{static_cast<uint8_t>(elements.size())};
    Append(&contents, Seq(elements));
    return PkgOp(AML_PACKAGE_OP, contents, how);
}

Aml VarPackage(const Aml& count, const std::vector<Aml>& elements, PkgLength how)
{
    Aml contents = count;
    Append(&contents, Seq(elements));
    return PkgOp(AML_VARIABLE_PACKAGE_OP, contents, how);
}

// The opcodes are consecutive, so the index is added to the first one. An index past 7 adds a
// failure and still returns the computed opcode.
Aml Local(uint32_t index)
{
    if (index > 7) {
        ADD_FAILURE() << "Local" << index << " does not exist";
    }
    return Opcode(static_cast<uint16_t>(AML_LOCAL0 + index));
}

// Works like Local, but the last valid index is 6.
Aml Arg(uint32_t index)
{
    if (index > 6) {
        ADD_FAILURE() << "Arg" << index << " does not exist";
    }
    return Opcode(static_cast<uint16_t>(AML_ARG0 + index));
}

Aml Debug() { return Opcode(AML_DEBUG_OP); }
Aml Revision() { return Opcode(AML_REVISION_OP); }
Aml Timer() { return Opcode(AML_TIMER_OP); }

Aml Name(std::string_view name, const Aml& value)
{
    return Op(AML_NAME_OP, {NameString(name), value});
}

Aml Scope(std::string_view name, const std::vector<Aml>& terms, PkgLength how)
{
    return NamedPkgOp(AML_SCOPE_OP, name, {}, terms, how);
}

Aml Device(std::string_view name, const std::vector<Aml>& terms, PkgLength how)
{
    return NamedPkgOp(AML_DEVICE_OP, name, {}, terms, how);
}

Aml ThermalZone(std::string_view name, const std::vector<Aml>& terms, PkgLength how)
{
    return NamedPkgOp(AML_THERMAL_ZONE_OP, name, {}, terms, how);
}

// The flags byte packs the argument count into the low three bits, the serialized bit above them
// and the sync level into the high four. Two arguments, serialized, level 1 gives 0x1A. Values out
// of range add a failure and are then masked, so they cannot spill into neighbouring bits.
Aml Method(std::string_view name, uint8_t arg_count, bool serialized, uint8_t sync_level,
           const std::vector<Aml>& body, PkgLength how)
{
    if (arg_count > 7 || sync_level > 15) {
        ADD_FAILURE() << "Method flags out of range: " << int{arg_count} << " arguments, sync level "
                      << int{sync_level};
    }
    const uint8_t flags = static_cast<uint8_t>((arg_count & AML_METHOD_ARG_COUNT) |
                                               (serialized ? AML_METHOD_SERIALIZED : 0) | ((sync_level & 0x0F) << 4));
    return NamedPkgOp(AML_METHOD_OP, name, {flags}, body, how);
}

// The id, address and length are raw fixed-width bytes without integer prefixes, so the address
// always takes four bytes, even when it is zero.
Aml Processor(std::string_view name, uint8_t processor_id, uint32_t pblk_address, uint8_t pblk_length,
              const std::vector<Aml>& terms, PkgLength how)
{
    Aml middle{processor_id};
    Append(&middle, LittleEndian(pblk_address, 4));
    middle.push_back(pblk_length);
    return NamedPkgOp(AML_PROCESSOR_OP, name, middle, terms, how);
}

Aml PowerResource(std::string_view name, uint8_t system_level, uint16_t resource_order,
                  const std::vector<Aml>& terms, PkgLength how)
{
    Aml middle{system_level};
    Append(&middle, LittleEndian(resource_order, 2));
    return NamedPkgOp(AML_POWER_RESOURCE_OP, name, middle, terms, how);
}

// The sync level is written as given, with no range check.
Aml Mutex(std::string_view name, uint8_t sync_level)
{
    return Op(AML_MUTEX_OP, {NameString(name), {sync_level}});
}

Aml Event(std::string_view name) { return Op(AML_EVENT_OP, {NameString(name)}); }

Aml Alias(std::string_view source, std::string_view alias)
{
    return Op(AML_ALIAS_OP, {NameString(source), NameString(alias)});
}

Aml External(std::string_view name, uint8_t object_type, uint8_t arg_count)
{
    return Op(AML_EXTERNAL_OP, {NameString(name), {object_type}, {arg_count}});
}

// The space id is a raw byte, while offset and length are encoded terms and so may be expressions,
// not just constants.
Aml OperationRegion(std::string_view name, uint8_t space_id, const Aml& offset, const Aml& length)
{
    return Op(AML_REGION_OP, {NameString(name), {space_id}, offset, length});
}

Aml DataTableRegion(std::string_view name, const Aml& signature, const Aml& oem_id, const Aml& oem_table_id)
{
    return Op(AML_DATA_REGION_OP, {NameString(name), signature, oem_id, oem_table_id});
}

// Access type sits in bits 0 to 3, lock in bit 4 and update rule in bits 5 and 6. Access type 1
// with lock and update rule 1 gives 0x31. Excess bits are masked off without a failure.
uint8_t FieldFlags(uint8_t access_type, bool lock, uint8_t update_rule)
{
    return static_cast<uint8_t>((access_type & 0x0F) | (lock ? 0x10 : 0) | ((update_rule & 0x03) << 5));
}

// An element for the field list terms. The bit width borrows the package length encoding but is a
// plain number, so EncodePkgLength is called directly and its own bytes are not counted. The name
// is a single segment, not a path.
Aml NamedField(std::string_view name, uint32_t bit_width)
{
    Aml bytes = NameSeg(name);
    Append(&bytes, EncodePkgLength(bit_width));
    return bytes;
}

// Skips bits in a field list without naming them. It takes a count of bits to skip, not an
// absolute offset.
Aml ReservedField(uint32_t bit_count)
{
    Aml bytes{AML_FIELD_OFFSET_OP};
    Append(&bytes, EncodePkgLength(bit_count));
    return bytes;
}

Aml AccessField(uint8_t access_type, uint8_t access_attribute)
{
    return {AML_FIELD_ACCESS_OP, access_type, access_attribute};
}

Aml ExtAccessField(uint8_t access_type, uint8_t access_attribute, uint8_t access_length)
{
    return {AML_FIELD_EXT_ACCESS_OP, access_type, access_attribute, access_length};
}

// The resource is appended as already encoded, so the caller chooses between a name and a buffer
// term.
Aml ConnectionField(const Aml& resource)
{
    Aml bytes{AML_FIELD_CONNECTION_OP};
    Append(&bytes, resource);
    return bytes;
}

Aml Field(std::string_view region, uint8_t flags, const std::vector<Aml>& elements, PkgLength how)
{
    return FieldListOp(AML_FIELD_OP, NameString(region), flags, elements, how);
}

Aml IndexField(std::string_view index_name, std::string_view data_name, uint8_t flags,
               const std::vector<Aml>& elements, PkgLength how)
{
    return FieldListOp(AML_INDEX_FIELD_OP, Seq({NameString(index_name), NameString(data_name)}), flags, elements,
                       how);
}

// The bank value is an encoded term and comes after both names, before the flags byte that
// FieldListOp adds.
Aml BankField(std::string_view region, std::string_view bank_name, const Aml& bank_value, uint8_t flags,
              const std::vector<Aml>& elements, PkgLength how)
{
    return FieldListOp(AML_BANK_FIELD_OP, Seq({NameString(region), NameString(bank_name), bank_value}), flags,
                       elements, how);
}

Aml CreateBitField(const Aml& source, const Aml& bit_index, std::string_view name)
{
    return CreateSizedField(AML_CREATE_BIT_FIELD_OP, source, bit_index, name);
}

Aml CreateByteField(const Aml& source, const Aml& byte_index, std::string_view name)
{
    return CreateSizedField(AML_CREATE_BYTE_FIELD_OP, source, byte_index, name);
}

Aml CreateWordField(const Aml& source, const Aml& byte_index, std::string_view name)
{
    return CreateSizedField(AML_CREATE_WORD_FIELD_OP, source, byte_index, name);
}

Aml CreateDWordField(const Aml& source, const Aml& byte_index, std::string_view name)
{
    return CreateSizedField(AML_CREATE_DWORD_FIELD_OP, source, byte_index, name);
}

Aml CreateQWordField(const Aml& source, const Aml& byte_index, std::string_view name)
{
    return CreateSizedField(AML_CREATE_QWORD_FIELD_OP, source, byte_index, name);
}

// Unlike the fixed-width forms, this one carries a bit count as an extra operand before the name.
Aml CreateField(const Aml& source, const Aml& bit_index, const Aml& bit_count, std::string_view name)
{
    return Op(AML_CREATE_FIELD_OP, {source, bit_index, bit_count, NameString(name)});
}

// The package covers the predicate and the body. An Else is not part of it: it is a separate term
// that the caller places directly after the If.
Aml If(const Aml& predicate, const std::vector<Aml>& body, PkgLength how)
{
    return PkgOp(AML_IF_OP, Seq({predicate, Seq(body)}), how);
}

Aml Else(const std::vector<Aml>& body, PkgLength how)
{
    return PkgOp(AML_ELSE_OP, Seq(body), how);
}

// The predicate is inside the package, at its start, which is where evaluation resumes on each
// pass.
Aml While(const Aml& predicate, const std::vector<Aml>& body, PkgLength how)
{
    return PkgOp(AML_WHILE_OP, Seq({predicate, Seq(body)}), how);
}

Aml Break() { return Opcode(AML_BREAK_OP); }
Aml Continue() { return Opcode(AML_CONTINUE_OP); }
Aml Return(const Aml& value) { return Op(AML_RETURN_OP, {value}); }
Aml Noop() { return Opcode(AML_NOOP_OP); }
Aml BreakPoint() { return Opcode(AML_BREAKPOINT_OP); }

// For terms without a package length: the operands simply follow the opcode, in the order given.
Aml Op(uint16_t opcode, const std::vector<Aml>& operands)
{
    Aml bytes = Opcode(opcode);
    Append(&bytes, Seq(operands));
    return bytes;
}

Aml Store(const Aml& value, const Aml& target) { return Op(AML_STORE_OP, {value, target}); }

// A call has no opcode and no argument count. A parser has to know from the method's declaration
// how many terms to consume, so the number of arguments must match it unless a mismatch is what
// the test wants.
Aml MethodCall(std::string_view name, const std::vector<Aml>& arguments)
{
    Aml bytes = NameString(name);
    Append(&bytes, Seq(arguments));
    return bytes;
}

// Builds a complete table image, header followed by the encoded terms. Options can make the length
// or checksum wrong on purpose, and each works independently of the other.
Aml DefinitionBlock(std::string_view signature, const std::vector<Aml>& terms, const TableOptions& options)
{
    const Aml body = Seq(terms);
    AcpiTableHeader header{};
    // Oversized strings are reported here and then cut by the copies below, so they cannot overrun
    // the header fields. Shorter ones leave zero bytes, as the header starts zeroed.
    if (signature.size() != 4 || options.oem_id.size() > ACPI_OEM_ID_SIZE ||
        options.oem_table_id.size() > ACPI_OEM_TABLE_ID_SIZE) {
        ADD_FAILURE() << "bad table signature or OEM fields";
    }
    std::memcpy(header.signature, signature.data(), std::min<size_t>(signature.size(), 4));
    // Only the length field is adjusted; the image keeps all its bytes. It is set before the
    // checksum is computed, so a table with a wrong length still has a matching sum over the
    // image.
    const int64_t length = static_cast<int64_t>(sizeof(header) + body.size()) + options.length_adjust;
    header.length = static_cast<uint32_t>(length < 0 ? 0 : length);
    header.revision = options.revision;
    std::memcpy(header.oem_id, options.oem_id.data(), std::min<size_t>(options.oem_id.size(), ACPI_OEM_ID_SIZE));
    std::memcpy(header.oem_table_id, options.oem_table_id.data(),
                std::min<size_t>(options.oem_table_id.size(), ACPI_OEM_TABLE_ID_SIZE));
    header.oem_revision = options.oem_revision;
    std::memcpy(header.asl_compiler_id, "ZGEN", 4);
    header.asl_compiler_revision = 1;

    Aml image(sizeof(header));
    std::memcpy(image.data(), &header, sizeof(header));
    Append(&image, body);

    // The checksum field is still zero while the image is summed. Storing the negated sum makes
    // all bytes add up to zero modulo 256: a sum of 0xF0 gives 0x10. With bad_checksum the total
    // becomes 1 instead.
    uint8_t sum = 0;
    for (uint8_t byte : image) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    uint8_t checksum = static_cast<uint8_t>(-sum);
    if (options.bad_checksum) {
        checksum = static_cast<uint8_t>(checksum + 1);
    }
    image[offsetof(AcpiTableHeader, checksum)] = checksum;
    return image;
}

Aml Dsdt(const std::vector<Aml>& terms, const TableOptions& options)
{
    return DefinitionBlock("DSDT", terms, options);
}

Aml Ssdt(const std::vector<Aml>& terms, const TableOptions& options)
{
    return DefinitionBlock("SSDT", terms, options);
}

// Copies by range, so zero bytes within the stream are kept and do not end the string.
std::string AsString(const Aml& aml) { return std::string(aml.begin(), aml.end()); }

}  // namespace zgtest::aml
