// Small table images for tests that need whole ACPI tables but no AML.
#pragma once

#include <cstdint>
#include <string>

namespace zgtest {

// A table of `length` bytes (at least a header) with the given signature,
// a body of `fill` bytes and a checksum that makes it sum to 0.
std::string MakeTable(const char* signature, uint32_t length, uint8_t fill = 0);

// Sets the header's Length field without touching anything else.
void SetTableLength(std::string* table, uint32_t length);

// Recomputes the checksum byte so the image sums to 0.
void FixChecksum(std::string* table);

}  // namespace zgtest
