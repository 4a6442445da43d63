// Builders for data vaults and the values kept in them, for the vault and
// conversion tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zgtest {

// One key record; version 2 records carry the 0xA0D8 marker first.
std::string KeyRecord(const std::string& key, const std::string& value, uint32_t flags = 0, bool marker = true,
                      uint32_t value_type = 1);

struct SegmentOptions {
    std::string name = "gddv";
    uint32_t flags = 0;
    bool good_digest = true;
    uint16_t header_size = 148;
    // Payload size written into the header; -1 writes the real one.
    int64_t payload_size = -1;
};

// A version 2 segment: 148-byte header (tag "KEYS", "REPO" or anything), then the payload.
std::string Segment(const std::string& tag, const std::string& payload, const SegmentOptions& options = {});
// A version 1 vault: an 8-byte header followed by unmarked records.
std::string SegmentV1(const std::string& records, uint16_t header_size = 8);
// The payload in the LZMA-alone format with its real size in the header.
std::string Compress(const std::string& payload);

// Elements of vault values.
std::string IntegerElement(uint64_t value);
// A string element whose length counts the terminating zero.
std::string StringElement(const std::string& text);
std::string VersionElement(int64_t version);

struct VaultPsvtEntry {
    std::string source;
    std::string target;
    uint64_t priority = 0;
    uint64_t sample_period = 0;
    uint64_t temp = 0;
    uint64_t source_domain = 0;
    uint64_t control_knob = 0;
    bool limit_is_text = false;
    uint64_t limit_value = 0;
    std::string limit_text;
    uint64_t step_size = 0;
    uint64_t limit_coeff = 0;
    uint64_t unlimit_coeff = 0;
    uint64_t twelfth = 0;
};

std::string PsvtValue(const std::vector<VaultPsvtEntry>& entries, int64_t version = 2);

}  // namespace zgtest
