// Expansion of LZMA-alone vault payloads, in the reader's buffer.
#include <lzma.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <span>

#include "acpi/include/module.h"
#include "vault/vault.h"

ACPI_MODULE("ordolzma", ACPI_TOOLS);

namespace {

constexpr uint64_t kUnknownSize = ~uint64_t{0};
constexpr uint64_t kMaxProduced = 0x7FFFFFFFFFFFFFFE;
// Decoder working memory (mostly the dictionary) above this is refused.
constexpr uint64_t kDecoderMemoryLimit = 256u << 20;

void* HeapAllocate(void* /*opaque*/, size_t count, size_t size)
{
    if (count == 0 || size == 0) {
        return nullptr;
    }
    return std::malloc(count * size);
}

void HeapFree(void* /*opaque*/, void* memory)
{
    std::free(memory);
}

const lzma_allocator kHeapAllocator = {HeapAllocate, HeapFree, nullptr};

// The announced size in an LZMA-alone header, which the caller has checked is there.
uint64_t AnnouncedSize(std::span<const uint8_t> input)
{
    const std::span<const uint8_t> size_field = input.subspan(5, 8);
    uint64_t value = 0;
    for (size_t i = size_field.size(); i-- > 0;) {
        value = (value << 8) | size_field[i];
    }
    return value;
}

uint32_t Load32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void Store32(uint8_t* bytes, uint32_t value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

// The input of a call; none for a missing one.
std::span<const uint8_t> InputBytes(const uint8_t* input, uint64_t input_length)
{
    if (!input) {
        return {};
    }
    return {input, input_length};
}

// The announced size of a payload, or a refusal code.
int QueryExpandedSize(std::span<const uint8_t> input, uint64_t* length)
{
    if (input.size() <= LZMA_ALONE_HEADER_SIZE) {
        return ORDO_LZMA_BAD_ARGUMENTS;
    }
    if (input[0] != 0x5D || input[1] != 0x00) {
        return ORDO_LZMA_BAD_HEADER;
    }
    const uint64_t announced = AnnouncedSize(input);
    if (announced == 0 || announced == kUnknownSize) {
        return ORDO_LZMA_BAD_HEADER;
    }
    *length = announced;
    return ORDO_LZMA_OK;
}

// Decodes input, which is longer than its header, into output; *length
// receives the number of bytes made.
int Decode(std::span<uint8_t> output, std::span<const uint8_t> input, uint64_t* length)
{
    const uint64_t announced = AnnouncedSize(input);
    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &kHeapAllocator;
    lzma_ret result = lzma_alone_decoder(&stream, kDecoderMemoryLimit);
    if (result != LZMA_OK) {
        *length = 0;
        return static_cast<int>(result);
    }
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    result = lzma_code(&stream, LZMA_FINISH);
    const uint64_t produced = stream.total_out;
    lzma_end(&stream);

    *length = produced;
    if (produced < announced) {
        return ORDO_LZMA_SHORT_OUTPUT;
    }
    if (produced > kMaxProduced) {
        *length = kMaxProduced;
        return ORDO_LZMA_SHORT_OUTPUT;
    }
    // A full output buffer stops the decoder before it sees the end of the stream.
    if (result == LZMA_STREAM_END || result == LZMA_OK || result == LZMA_BUF_ERROR) {
        return ORDO_LZMA_OK;
    }
    return static_cast<int>(result);
}

}  // namespace

int OrdoDecompress(uint8_t* output, uint64_t* length, const uint8_t* input, uint64_t input_length)
{
    const std::span<const uint8_t> input_bytes = InputBytes(input, input_length);
    if (!output && length) {
        return QueryExpandedSize(input_bytes, length);
    }
    if (output && length && input_bytes.size() > LZMA_ALONE_HEADER_SIZE) {
        return Decode({output, *length}, input_bytes, length);
    }
    return ORDO_LZMA_BAD_ARGUMENTS;
}

bool ordo_expand_payload(gddvapi_handle* handle, uint64_t payload_size)
{
    const uint64_t position = handle->position;
    const uint64_t header_offset = static_cast<uint64_t>(handle->current_header - handle->buffer);
    const std::span<const uint8_t> buffer(handle->buffer, handle->size);
    // The reader has found the whole payload inside the buffer.
    assert(position <= buffer.size() && payload_size <= buffer.size() - position);
    const std::span<const uint8_t> before = buffer.first(position);
    const std::span<const uint8_t> payload = buffer.subspan(position, payload_size);
    const std::span<const uint8_t> behind = buffer.subspan(position + payload_size);
    // The header must not overlap the payload it describes, or updating it
    // would write into the bytes being replaced.
    if (position < header_offset + VAULT_MAX_HEADER_SIZE) {
        return false;
    }

    uint64_t expanded_size = 0;
    if (OrdoDecompress(nullptr, &expanded_size, payload.data(), payload.size()) != ORDO_LZMA_OK) {
        return false;
    }
    // A forged 13-byte header must not make the reader allocate gigabytes.
    if (expanded_size > VAULT_MAX_EXPANDED_SIZE) {
        return false;
    }
    auto* expanded = static_cast<uint8_t*>(std::calloc(expanded_size, 1));
    if (!expanded) {
        return false;
    }
    uint64_t produced = expanded_size;
    if (OrdoDecompress(expanded, &produced, payload.data(), payload.size()) != ORDO_LZMA_OK) {
        std::free(expanded);
        return false;
    }
    const uint64_t new_size = before.size() + expanded_size + behind.size();
    auto* rebuilt = static_cast<uint8_t*>(std::calloc(new_size, 1));
    if (!rebuilt) {
        std::free(expanded);
        return false;
    }

    uint8_t* header = handle->current_header;
    Store32(header + VAULT_FLAGS_OFFSET, Load32(header + VAULT_FLAGS_OFFSET) & ~VAULT_FLAG_COMPRESSED);
    Store32(header + VAULT_PAYLOAD_SIZE_OFFSET, static_cast<uint32_t>(expanded_size));

    // The header just updated is among the bytes before the payload.
    uint8_t* out = std::copy(before.begin(), before.end(), rebuilt);
    out = std::copy_n(expanded, expanded_size, out);
    std::copy(behind.begin(), behind.end(), out);
    std::free(handle->buffer);
    std::free(expanded);
    handle->segment_flags &= ~VAULT_FLAG_COMPRESSED;
    handle->segment_payload_size = static_cast<uint32_t>(expanded_size);
    handle->buffer = rebuilt;
    handle->size = new_size;
    handle->current_header = rebuilt + header_offset;
    return true;
}
