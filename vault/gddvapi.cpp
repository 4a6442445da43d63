// The data vault reader: walks segments, checks digests, has compressed
// payloads expanded and hands out key records one at a time.
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <span>

#include "acpi/include/module.h"
#include "vault/vault.h"

ACPI_MODULE("gddvapi", ACPI_TOOLS);

namespace {

constexpr const char* kDefaultNamespace = "qorval";
constexpr const char* kMatchAll = "*";
// Flags, key length, at least the key's terminator: the least a version 1 record needs.
constexpr uint64_t kMinimumRecord = 9;
// The same behind its two-byte marker.
constexpr uint64_t kMinimumMarkedRecord = 11;

// Little-endian fields at offset inside bytes; callers have checked that they fit.
uint16_t Load16(std::span<const uint8_t> bytes, uint64_t offset)
{
    assert(offset + sizeof(uint16_t) <= bytes.size());
    uint16_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

uint32_t Load32(std::span<const uint8_t> bytes, uint64_t offset)
{
    assert(offset + sizeof(uint32_t) <= bytes.size());
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// The reader's copy of the vault.
std::span<uint8_t> Bytes(const gddvapi_handle* handle)
{
    return {handle->buffer, handle->size};
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Parses the pending header at the position; false when it does not fit.
bool ParseHeader(gddvapi_handle* handle)
{
    const uint64_t offset = handle->position;
    if (offset > handle->size) {
        return false;
    }
    // The header and everything behind it.
    const std::span<const uint8_t> header = Bytes(handle).subspan(offset);
    if (header.size() < 8) {
        return false;
    }
    const uint32_t header_size = Load16(header, VAULT_HEADER_SIZE_OFFSET);
    if (header_size > VAULT_MAX_HEADER_SIZE || header_size > header.size()) {
        return false;
    }
    const uint32_t version = header[VAULT_MAJOR_VERSION_OFFSET];
    handle->segment_header_size = header_size;
    handle->segment_version = version;
    handle->segment_flags = 0;
    handle->segment_payload_size = 0;
    handle->segment_tag = 0;
    handle->segment_name[0] = '\0';
    if (version == 2) {
        // The fields sit at fixed offsets whatever the header size says.
        if (header.size() < VAULT_MAX_HEADER_SIZE) {
            return false;
        }
        handle->segment_flags = Load32(header, VAULT_FLAGS_OFFSET);
        handle->segment_payload_size = Load32(header, VAULT_PAYLOAD_SIZE_OFFSET);
        handle->segment_tag = Load32(header, VAULT_TAG_OFFSET);
        std::memcpy(handle->segment_name, header.data() + VAULT_NAME_OFFSET, VAULT_NAME_SIZE);
        handle->segment_name[VAULT_NAME_SIZE] = '\0';
    }
    handle->current_header = handle->buffer + offset;
    handle->position = offset + header_size;
    handle->header_parsed = 1;
    return true;
}

// Whether the payload at the position, which fits in the buffer, has the header's digest.
bool DigestMatches(const gddvapi_handle* handle)
{
    const std::span<const uint8_t> payload = Bytes(handle).subspan(handle->position, handle->segment_payload_size);
    ordo_sha_context context;
    ordo_sha_init(&context, ORDO_SHA256);
    ordo_sha_update(&context, payload.data(), payload.size());
    ordo_sha_finish(&context);
    return std::memcmp(context.state, handle->current_header + VAULT_DIGEST_OFFSET, ORDO_SHA256_DIGEST_SIZE) == 0;
}

// One key record inside the reader's buffer.
struct KeyRecordView {
    uint32_t flags;
    const char* key;
    uint32_t value_type;
    std::span<uint8_t> value;
    uint64_t end;  // offset of the byte behind the value
};

// Reads the key record at offset; false when it runs past the buffer.  The
// key is handed out as text, so it must end inside its own bytes.
bool ReadKeyRecord(std::span<uint8_t> bytes, uint64_t offset, KeyRecordView* record)
{
    const std::span<uint8_t> rest = bytes.subspan(offset);
    if (rest.size() < 8) {
        return false;
    }
    const uint64_t key_length = Load32(rest, 4);
    const std::span<uint8_t> key = rest.subspan(8);
    if (key_length > key.size() || !std::memchr(key.data(), '\0', key_length)) {
        return false;
    }
    const std::span<uint8_t> typed_value = key.subspan(key_length);
    if (typed_value.size() < 8) {
        return false;
    }
    const uint64_t value_length = Load32(typed_value, 4);
    const std::span<uint8_t> value = typed_value.subspan(8);
    if (value_length > value.size()) {
        return false;
    }
    record->flags = Load32(rest, 0);
    record->key = reinterpret_cast<const char*>(key.data());
    record->value_type = Load32(typed_value, 0);
    record->value = value.first(value_length);
    record->end = offset + 8 + key_length + 8 + value_length;
    return true;
}

// Makes the header at offset the pending one; false when that would not move
// the walk forward (a header of size 0 with an empty payload).
bool MoveToHeader(gddvapi_handle* handle, uint64_t offset)
{
    const uint64_t current = static_cast<uint64_t>(handle->current_header - handle->buffer);
    if (offset <= current) {
        return false;
    }
    handle->position = offset;
    handle->current_header = handle->buffer + offset;
    handle->header_parsed = 0;
    return true;
}

}  // namespace

bool ordo_ccb_strmatch(const char* text, const char* pattern)
{
    // Where the last '*' stood and how much text it has swallowed so far.
    const char* star = nullptr;
    const char* star_text = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            star_text = text;
            continue;
        }
        if (*pattern == '?' || (*pattern && FoldCase(*pattern) == FoldCase(*text))) {
            ++pattern;
            ++text;
            continue;
        }
        if (!star) {
            return false;
        }
        pattern = star + 1;
        text = ++star_text;
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

gddvapi_handle* gddvapi_create(const void* data, uint64_t size, const char* key_pattern,
                               const char* namespace_pattern)
{
    auto* handle = static_cast<gddvapi_handle*>(std::calloc(1, sizeof(gddvapi_handle)));
    if (!handle) {
        return nullptr;
    }
    handle->key_pattern = key_pattern ? key_pattern : kMatchAll;
    handle->namespace_pattern = namespace_pattern ? namespace_pattern : kMatchAll;
    if (!data || size == 0) {
        return handle;
    }
    handle->buffer = static_cast<uint8_t*>(std::malloc(size));
    if (!handle->buffer) {
        std::free(handle);
        return nullptr;
    }
    std::memcpy(handle->buffer, data, size);
    handle->size = size;
    handle->current_header = handle->buffer;
    return handle;
}

void gddvapi_destroy(gddvapi_handle* handle)
{
    if (!handle) {
        return;
    }
    std::free(handle->buffer);
    std::free(handle);
}

int gddvapi_next(gddvapi_handle* handle, gddvapi_item* item)
{
    if (!handle || !handle->buffer || !item) {
        return GDDVAPI_INVALID;
    }
    *item = gddvapi_item{};

    for (;;) {
        bool first_visit = false;
        if (!handle->header_parsed) {
            if (!ParseHeader(handle)) {
                return GDDVAPI_MALFORMED;
            }
            first_visit = true;
        }
        const uint64_t header_offset = static_cast<uint64_t>(handle->current_header - handle->buffer);
        const uint32_t version = handle->segment_version;
        bool has_end = false;
        uint64_t segment_end = 0;

        if (version == 2) {
            if (first_visit && handle->size - handle->position >= handle->segment_payload_size) {
                if (!DigestMatches(handle)) {
                    if (!MoveToHeader(handle, handle->position + handle->segment_payload_size)) {
                        return GDDVAPI_MALFORMED;
                    }
                    continue;
                }
                const std::span<const uint8_t> payload =
                    Bytes(handle).subspan(handle->position, handle->segment_payload_size);
                if ((handle->segment_flags & VAULT_FLAG_COMPRESSED) && payload.size() > LZMA_ALONE_HEADER_SIZE &&
                    payload[0] == 0x5D && payload[1] == 0x00) {
                    // A failed expansion leaves the payload to be read as stored.
                    ordo_expand_payload(handle, handle->segment_payload_size);
                }
            }
            if (handle->segment_tag == VAULT_TAG_REPO && handle->position + 8 < handle->size) {
                // The container's first inner segment; its own end plays no further part.
                if (!MoveToHeader(handle, handle->position)) {
                    return GDDVAPI_MALFORMED;
                }
                continue;
            }
            has_end = true;
            segment_end = header_offset + handle->segment_header_size + handle->segment_payload_size;
        }

        int end_result = GDDVAPI_END;
        for (;;) {
            const uint64_t size = handle->size;
            uint64_t position = handle->position;
            if (version == 1) {
                if (size - position < kMinimumRecord) {
                    return GDDVAPI_END;
                }
            } else if (version == 2 && handle->segment_tag == VAULT_TAG_KEYS) {
                if (position == segment_end) {
                    break;
                }
                if (position > segment_end || size - position < kMinimumMarkedRecord) {
                    return GDDVAPI_END;
                }
                if (Load16(Bytes(handle), position) != VAULT_RECORD_MARKER) {
                    end_result = GDDVAPI_MALFORMED;
                    break;
                }
                position += 2;
            } else {
                if (has_end && position == segment_end) {
                    break;
                }
                return GDDVAPI_END;
            }

            KeyRecordView record;
            if (!ReadKeyRecord(Bytes(handle), position, &record)) {
                if (!has_end) {
                    return GDDVAPI_MALFORMED;
                }
                end_result = GDDVAPI_MALFORMED;
                break;
            }
            handle->position = record.end;

            const char* name_space = version == 2 ? handle->segment_name : kDefaultNamespace;
            if (!ordo_ccb_strmatch(name_space, handle->namespace_pattern) ||
                !ordo_ccb_strmatch(record.key, handle->key_pattern)) {
                continue;
            }
            if (record.flags & VAULT_RECORD_INVERTED) {
                for (uint8_t& byte : record.value) {
                    byte = static_cast<uint8_t>(~byte);
                }
            }
            item->name_space = name_space;
            item->key = record.key;
            item->value = record.value.data();
            item->value_length = record.value.size();
            item->value_type = record.value_type;
            return GDDVAPI_ITEM;
        }

        // End of the segment: on to the header behind it, if there is one.
        if (segment_end >= handle->size) {
            handle->position = segment_end;
            return end_result;
        }
        if (!MoveToHeader(handle, segment_end)) {
            return GDDVAPI_MALFORMED;
        }
    }
}
