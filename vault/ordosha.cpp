// SHA-256 digest of vault payloads.
#include <cstring>

#include "acpi/include/module.h"
#include "vault/vault.h"

// Computes SHA-256 over data that may arrive in pieces, and renders digests as hex text. A context
// goes through init, then updates, then one finish; its block buffer and fill count carry a
// partial block from one update to the next. Finishing overwrites the working state with the
// digest bytes, so the result is read from there. A block size of 0 marks a context that init
// refused or that is already finished, and update and finish leave it alone.
ACPI_MODULE("ordosha", ACPI_TOOLS);

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// count must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the calls here
// use 2 to 25.
constexpr uint32_t RotateRight(uint32_t value, unsigned count)
{
    return (value >> count) | (value << (32 - count));
}

// Bytes 01 02 03 04 give 0x01020304 whatever the host's byte order.
uint32_t LoadBigEndian(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void StoreBigEndian(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

}  // namespace

void ordo_sha256_transform(uint32_t state[8], const uint8_t block[64])
{
    uint32_t schedule[64];
    for (int i = 0; i < 16; ++i) {
        schedule[i] = LoadBigEndian(block + 4 * i);
    }
    // Each further word mixes four earlier ones: word 16 comes from words 0, 1, 9 and 14. The sums
    // wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 =
            RotateRight(schedule[i - 15], 7) ^ RotateRight(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const uint32_t s1 =
            RotateRight(schedule[i - 2], 17) ^ RotateRight(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t temp1 = h + sum1 + choice + kRoundConstants[i] + schedule[i];
        const uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t temp2 = sum0 + majority;
        // The order matters: each variable takes its neighbour's old value, and e needs d before d
        // is replaced.
        h = g;
        g = f;
        f = e;
        e = d + temp1;
        d = c;
        c = b;
        b = a;
        a = temp1 + temp2;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// An unknown algorithm leaves the context all zero.
void ordo_sha_init(ordo_sha_context* context, uint16_t algorithm)
{
    if (!context) {
        return;
    }
    std::memset(context, 0, sizeof(*context));
    // 2 is the older code for the same algorithm.
    if (algorithm != 2 && algorithm != ORDO_SHA256) {
        return;
    }
    context->algorithm = ORDO_SHA256;
    context->digest_size = ORDO_SHA256_DIGEST_SIZE;
    context->block_size = 64;
    std::memcpy(context->state, kInitialState, sizeof(kInitialState));
}

void ordo_sha_update(ordo_sha_context* context, const void* data, uint64_t length)
{
    if (!context || !data || length == 0) {
        return;
    }
    // Requiring a free byte in the block also guarantees that every pass below makes progress.
    if (context->block_size < 8 || context->block_size > 64 || context->buffered >= context->block_size) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // With 10 bytes buffered and 100 arriving, 54 complete a block and the other 46 stay
        // buffered.
        const uint64_t room = context->block_size - context->buffered;
        const uint64_t take = length < room ? length : room;
        std::memcpy(context->block + context->buffered, bytes, take);
        context->buffered = static_cast<uint16_t>(context->buffered + take);
        bytes += take;
        length -= take;
        if (context->buffered == context->block_size) {
            ordo_sha256_transform(context->state, context->block);
            context->bit_count += 512;
            context->buffered = 0;
        }
    }
}

void ordo_sha_finish(ordo_sha_context* context)
{
    if (!context || context->block_size != 64 || context->buffered >= 64) {
        return;
    }
    // Only whole blocks are in bit_count, so the buffered bytes are added here, before padding
    // changes the block.
    const uint64_t message_bits = context->bit_count + uint64_t{context->buffered} * 8;
    size_t used = context->buffered;
    context->block[used++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes buffered, the marker ends at 56 and the
    // length still fits; with 56, it needs another block.
    if (used > 56) {
        std::memset(context->block + used, 0, 64 - used);
        ordo_sha256_transform(context->state, context->block);
        used = 0;
    }
    std::memset(context->block + used, 0, 56 - used);
    for (int i = 0; i < 8; ++i) {
        context->block[56 + i] = static_cast<uint8_t>(message_bits >> (56 - 8 * i));
    }
    ordo_sha256_transform(context->state, context->block);

    // The words are serialised into a separate array because the state is both source and
    // destination.
    uint8_t digest[32];
    for (int i = 0; i < 8; ++i) {
        StoreBigEndian(digest + 4 * i, context->state[i]);
    }
    std::memcpy(context->state, digest, sizeof(digest));
    std::memset(context->block, 0, sizeof(context->block));
    context->block_size = 0;
    context->buffered = 0;
}

// The text needs two characters per byte plus a terminator, so a 32-byte digest takes 65. On
// refusal a non-null text is left zeroed.
char* ordo_hash_tostring(const uint8_t* digest, size_t digest_size, char* text, size_t text_size)
{
    if (!text) {
        return nullptr;
    }
    std::memset(text, 0, text_size);
    if (!digest || text_size <= 2 * digest_size) {
        return nullptr;
    }
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < digest_size; ++i) {
        text[2 * i] = kHexDigits[digest[i] >> 4];
        text[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    return text;
}
