// Writes AML for tests: each function returns the bytes of one term, and
// terms nest by passing them to the term that contains them.  Package
// lengths are computed here; a PkgLength argument can force a width or make
// the length deliberately wrong.
//
//     using namespace zgtest::aml;
//     Aml table = Ssdt({Scope("\\_SB_", {
//         Device("DEV0", {Name("_UID", Integer(1))}),
//         Method("MTH0", 1, false, 0, {Return(Op(AML_ADD_OP, {Arg(0), One(), NullName()}))}),
//     })});
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acpi/include/opcodes.h"

namespace zgtest::aml {

using Aml = std::vector<uint8_t>;

// Terms back to back.
Aml Seq(const std::vector<Aml>& terms);
// The first `size` bytes, for truncated streams.
Aml Truncate(const Aml& aml, size_t size);
// The opcode's one or two bytes.
Aml Opcode(uint16_t opcode);

// How to write a package length.  width 0 picks the shortest encoding;
// 1 to 4 forces that many bytes.  adjust is added to the correct value, to
// write a package that claims fewer or more bytes than it holds.
struct PkgLength {
    uint32_t width = 0;
    int64_t adjust = 0;
};

// The encoding of a raw package-length value (which counts the length bytes
// themselves), in the shortest form or with a forced width.
Aml EncodePkgLength(uint32_t value, uint32_t width = 0);
// A package length that covers itself and `contents`, then the contents.
Aml WithPkgLength(const Aml& contents, PkgLength how = {});
// An opcode followed by a package length and `contents`.
Aml PkgOp(uint16_t opcode, const Aml& contents, PkgLength how = {});

// Name strings from ASL-style paths: "\\" root, "^" parent, segments split by
// '.' and padded with '_' ("_SB" becomes "_SB_").  One segment is written as
// is, two as a dual name, more as a multi name; no segment writes the 0x00
// null name ("" is the null name, "\\" the root itself).
Aml NameString(std::string_view path);
// A multi-name string (0x2F, count, segments) even for one or two segments.
Aml MultiNameString(std::string_view prefixes, const std::vector<std::string>& segments);
// The four bytes of one segment.
Aml NameSeg(std::string_view segment);
// The null name, also the "no target" operand.
Aml NullName();

// Data.  Integer picks the shortest encoding: Zero, One, Ones (all 64 bits
// set), then the byte, word, dword or qword prefix.
Aml Integer(uint64_t value);
Aml Zero();
Aml One();
Aml Ones();
Aml ByteConst(uint8_t value);
Aml WordConst(uint16_t value);
Aml DWordConst(uint32_t value);
Aml QWordConst(uint64_t value);
Aml String(std::string_view text);
// Buffer whose size term is Integer(bytes.size()), or the size term given.
Aml Buffer(const std::vector<uint8_t>& bytes, PkgLength how = {});
Aml Buffer(const Aml& size, const std::vector<uint8_t>& bytes, PkgLength how = {});
// Package with the element count as its count byte; VarPackage with a count term.
Aml Package(const std::vector<Aml>& elements, PkgLength how = {});
Aml VarPackage(const Aml& count, const std::vector<Aml>& elements, PkgLength how = {});

// Locals, arguments and the constant objects.
Aml Local(uint32_t index);  // 0 to 7
Aml Arg(uint32_t index);    // 0 to 6
Aml Debug();
Aml Revision();
Aml Timer();

// Named objects.
Aml Name(std::string_view name, const Aml& value);
Aml Scope(std::string_view name, const std::vector<Aml>& terms, PkgLength how = {});
Aml Device(std::string_view name, const std::vector<Aml>& terms, PkgLength how = {});
Aml ThermalZone(std::string_view name, const std::vector<Aml>& terms, PkgLength how = {});
Aml Method(std::string_view name, uint8_t arg_count, bool serialized, uint8_t sync_level,
           const std::vector<Aml>& body, PkgLength how = {});
Aml Processor(std::string_view name, uint8_t processor_id, uint32_t pblk_address, uint8_t pblk_length,
              const std::vector<Aml>& terms, PkgLength how = {});
Aml PowerResource(std::string_view name, uint8_t system_level, uint16_t resource_order,
                  const std::vector<Aml>& terms, PkgLength how = {});
Aml Mutex(std::string_view name, uint8_t sync_level);
Aml Event(std::string_view name);
Aml Alias(std::string_view source, std::string_view alias);
Aml External(std::string_view name, uint8_t object_type, uint8_t arg_count);
Aml OperationRegion(std::string_view name, uint8_t space_id, const Aml& offset, const Aml& length);
Aml DataTableRegion(std::string_view name, const Aml& signature, const Aml& oem_id, const Aml& oem_table_id);

// Field declarations.  Flags: access type in bits 0 to 3, lock in bit 4,
// update rule in bits 5 and 6.
uint8_t FieldFlags(uint8_t access_type, bool lock, uint8_t update_rule);
Aml NamedField(std::string_view name, uint32_t bit_width);
Aml ReservedField(uint32_t bit_count);
Aml AccessField(uint8_t access_type, uint8_t access_attribute);
Aml ExtAccessField(uint8_t access_type, uint8_t access_attribute, uint8_t access_length);
// A Connection element; `resource` is a Buffer term or a name string.
Aml ConnectionField(const Aml& resource);
Aml Field(std::string_view region, uint8_t flags, const std::vector<Aml>& elements, PkgLength how = {});
Aml IndexField(std::string_view index_name, std::string_view data_name, uint8_t flags,
               const std::vector<Aml>& elements, PkgLength how = {});
Aml BankField(std::string_view region, std::string_view bank_name, const Aml& bank_value, uint8_t flags,
              const std::vector<Aml>& elements, PkgLength how = {});

// Buffer fields.
Aml CreateBitField(const Aml& source, const Aml& bit_index, std::string_view name);
Aml CreateByteField(const Aml& source, const Aml& byte_index, std::string_view name);
Aml CreateWordField(const Aml& source, const Aml& byte_index, std::string_view name);
Aml CreateDWordField(const Aml& source, const Aml& byte_index, std::string_view name);
Aml CreateQWordField(const Aml& source, const Aml& byte_index, std::string_view name);
Aml CreateField(const Aml& source, const Aml& bit_index, const Aml& bit_count, std::string_view name);

// Control flow.
Aml If(const Aml& predicate, const std::vector<Aml>& body, PkgLength how = {});
Aml Else(const std::vector<Aml>& body, PkgLength how = {});
Aml While(const Aml& predicate, const std::vector<Aml>& body, PkgLength how = {});
Aml Break();
Aml Continue();
Aml Return(const Aml& value);
Aml Noop();
Aml BreakPoint();

// Operators.  Op writes the opcode and its operands in order, targets
// included (NullName() for "no target"); it covers every operator whose
// operands are terms, names and fixed data.
Aml Op(uint16_t opcode, const std::vector<Aml>& operands = {});
Aml Store(const Aml& value, const Aml& target);
Aml MethodCall(std::string_view name, const std::vector<Aml>& arguments = {});

// Whole tables.  The header gets the right length (plus length_adjust) and a
// checksum that makes the image sum to 0 (unless bad_checksum).
struct TableOptions {
    uint8_t revision = 2;
    std::string oem_id = "ZGTEST";
    std::string oem_table_id = "AMLBUILD";
    uint32_t oem_revision = 1;
    int64_t length_adjust = 0;
    bool bad_checksum = false;
};
Aml DefinitionBlock(std::string_view signature, const std::vector<Aml>& terms, const TableOptions& options = {});
Aml Dsdt(const std::vector<Aml>& terms, const TableOptions& options = {});
Aml Ssdt(const std::vector<Aml>& terms, const TableOptions& options = {});

// The bytes as a string, for helpers that take table images that way.
std::string AsString(const Aml& aml);

}  // namespace zgtest::aml
