// The data vault: the reader of the buffer GDDV returns, its SHA-256 digest
// and the decompression of LZMA-alone payloads.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of gddvapi_next.
constexpr int GDDVAPI_ITEM = 0;         // an item was returned
constexpr int GDDVAPI_END = 100;        // no more items
constexpr int GDDVAPI_INVALID = 200;    // invalid arguments
constexpr int GDDVAPI_MALFORMED = 300;  // malformed data

// Reader state; fields up to header_parsed keep the vault format's order.
struct gddvapi_handle {
    const char* key_pattern;
    const char* namespace_pattern;
    uint8_t* current_header;  // inside buffer
    uint8_t* buffer;          // the reader's own copy, replaced when a payload is expanded
    uint64_t size;
    uint64_t position;
    uint32_t header_parsed;  // 0 while the current header is pending
    // The current header's fields, read once when it is parsed: a header
    // shorter than 148 bytes overlaps its payload, whose bytes may change.
    uint32_t segment_header_size;
    uint32_t segment_version;
    uint32_t segment_flags;
    uint32_t segment_payload_size;
    uint32_t segment_tag;
    char segment_name[33];  // terminated copy of the version 2 name
};

// One key record; every pointer is into the reader and stays valid until the
// next gddvapi_next or gddvapi_destroy.
struct gddvapi_item {
    const char* name_space;
    const char* key;
    uint8_t* value;
    uint64_t value_length;
    uint32_t value_type;
};

// Makes a reader over a copy of size bytes at data; null patterns match all.
// The patterns are kept by pointer and must outlive the handle.
gddvapi_handle* gddvapi_create(const void* data, uint64_t size, const char* key_pattern,
                               const char* namespace_pattern);
int gddvapi_next(gddvapi_handle* handle, gddvapi_item* item);
void gddvapi_destroy(gddvapi_handle* handle);

// Wildcard match: '*' any run, '?' one character, others equal ignoring ASCII case.
bool ordo_ccb_strmatch(const char* text, const char* pattern);

// Segment header layout (offsets from the header's start).
constexpr uint64_t VAULT_HEADER_SIZE_OFFSET = 2;
constexpr uint64_t VAULT_MAJOR_VERSION_OFFSET = 7;
constexpr uint64_t VAULT_FLAGS_OFFSET = 8;
constexpr uint64_t VAULT_NAME_OFFSET = 12;
constexpr uint64_t VAULT_NAME_SIZE = 32;
constexpr uint64_t VAULT_DIGEST_OFFSET = 108;
constexpr uint64_t VAULT_PAYLOAD_SIZE_OFFSET = 140;
constexpr uint64_t VAULT_TAG_OFFSET = 144;
constexpr uint64_t VAULT_MAX_HEADER_SIZE = 148;
constexpr uint32_t VAULT_FLAG_COMPRESSED = 0x40000000;
constexpr uint32_t VAULT_TAG_REPO = 0x4F504552;  // "REPO"
constexpr uint32_t VAULT_TAG_KEYS = 0x5359454B;  // "KEYS"
constexpr uint16_t VAULT_RECORD_MARKER = 0xA0D8;
constexpr uint32_t VAULT_RECORD_INVERTED = 0x2;

// SHA-256.
constexpr uint16_t ORDO_SHA256 = 256;
constexpr uint8_t ORDO_SHA256_DIGEST_SIZE = 32;

struct ordo_sha_context {
    uint16_t algorithm;
    uint8_t digest_size;
    uint8_t block_size;
    uint32_t state[8];  // after ordo_sha_finish: the digest, each word big-endian in memory
    uint8_t block[64];
    uint16_t buffered;
    uint64_t bit_count;
};

void ordo_sha_init(ordo_sha_context* context, uint16_t algorithm);
void ordo_sha_update(ordo_sha_context* context, const void* data, uint64_t length);
void ordo_sha_finish(ordo_sha_context* context);
void ordo_sha256_transform(uint32_t state[8], const uint8_t block[64]);
// Writes digest as upper-case hex into text; null unless text_size > 2 * digest_size.
char* ordo_hash_tostring(const uint8_t* digest, size_t digest_size, char* text, size_t text_size);

// LZMA-alone payloads: 13-byte header, then the coded data.
constexpr uint64_t LZMA_ALONE_HEADER_SIZE = 13;
// Largest expansion the reader accepts; larger announced sizes are read as stored.
constexpr uint64_t VAULT_MAX_EXPANDED_SIZE = 64u << 20;

// Result codes of OrdoDecompress besides the decoder's own.
constexpr int ORDO_LZMA_OK = 0;
constexpr int ORDO_LZMA_BAD_HEADER = 1;
constexpr int ORDO_LZMA_BAD_ARGUMENTS = 5;
constexpr int ORDO_LZMA_SHORT_OUTPUT = 7;

// With output null: *length receives the announced size.  Otherwise decodes
// into output, whose capacity *length gives, and sets *length to the bytes made.
int OrdoDecompress(uint8_t* output, uint64_t* length, const uint8_t* input, uint64_t input_length);

// Replaces the compressed payload at the handle's position by its expansion;
// on any failure the handle is left exactly as it was.
bool ordo_expand_payload(gddvapi_handle* handle, uint64_t payload_size);
