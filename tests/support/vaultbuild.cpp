/*
 * Assembles vault bytes from the inside out: elements join into a value, KeyRecord wraps the
 * value, and joined records form a payload that may pass through Compress before Segment puts a
 * header in front. SegmentV1 takes the records directly. Numbers are copied in host byte order
 * with no padding between fields.
 */
#include "tests/support/vaultbuild.h"

#include <lzma.h>

#include <cstring>
#include <stdexcept>

#include "vault/vault.h"

namespace zgtest {

namespace {

// The explicit template argument at each call fixes the field's width: Append<uint32_t>(out, 4)
// adds four bytes, whatever the argument's own type.
template <typename T>
void Append(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

std::string KeyRecord(const std::string& key, const std::string& value, uint32_t flags, bool marker,
                      uint32_t value_type)
{
    std::string out;
    if (marker) {
        Append<uint16_t>(out, 0xA0D8);
    }
    Append<uint32_t>(out, flags);
    // The key's size counts its terminating zero, the value's size is the bare length. Key "ab"
    // with value "xyz" stores 3 and 3, and the marked record takes 2+4+4+3+4+4+3 = 24 bytes.
    Append<uint32_t>(out, static_cast<uint32_t>(key.size() + 1));
    out += key;
    out += '\0';
    Append<uint32_t>(out, value_type);
    Append<uint32_t>(out, static_cast<uint32_t>(value.size()));
    out += value;
    return out;
}

std::string Segment(const std::string& tag, const std::string& payload, const SegmentOptions& options)
{
    std::string header(148, '\0');
    std::memcpy(&header[2], &options.header_size, 2);
    header[7] = 2;
    std::memcpy(&header[8], &options.flags, 4);
    std::memcpy(&header[12], options.name.data(), std::min<size_t>(options.name.size(), 32));
    ordo_sha_context context;
    ordo_sha_init(&context, ORDO_SHA256);
    // The digest covers the payload as passed in, so a compressed payload is hashed in its
    // compressed form.
    ordo_sha_update(&context, payload.data(), payload.size());
    ordo_sha_finish(&context);
    std::memcpy(&header[108], context.state, 32);
    if (!options.good_digest) {
        header[108] = static_cast<char>(header[108] ^ 0xFF);
    }
    const uint32_t payload_size =
        options.payload_size < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(options.payload_size);
    std::memcpy(&header[140], &payload_size, 4);
    std::memcpy(&header[144], tag.data(), std::min<size_t>(tag.size(), 4));
    return header.substr(0, std::max<size_t>(options.header_size, 148)) + payload;
}

// header_size must be at least 8, because byte 7 is written.
std::string SegmentV1(const std::string& records, uint16_t header_size)
{
    std::string header(header_size, '\0');
    std::memcpy(&header[2], &header_size, 2);
    header[7] = 1;
    return header + records;
}

std::string Compress(const std::string& payload)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 1)) {
        throw std::runtime_error("lzma preset");
    }
    options.dict_size = 1u << 16;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK) {
        throw std::runtime_error("lzma encoder");
    }
    // Leaves room for input that does not shrink, since lzma_code is called once: 1000 bytes get a
    // 2524-byte buffer.
    std::string out(payload.size() + payload.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(payload.data());
    stream.avail_in = payload.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    out.resize(stream.total_out);
    lzma_end(&stream);
    // Tested after lzma_end so that the throw does not leak the encoder. Running out of output
    // space also ends here.
    if (result != LZMA_STREAM_END) {
        throw std::runtime_error("lzma encode");
    }
    // The encoder cannot know the size up front and writes "unknown"; the vault wants the real one.
    const uint64_t size = payload.size();
    // In this format the size follows one properties byte and a four-byte dictionary size, hence
    // offset 5.
    std::memcpy(&out[5], &size, 8);
    return out;
}

std::string IntegerElement(uint64_t value)
{
    std::string out;
    Append<uint32_t>(out, 4);
    Append<uint64_t>(out, value);
    return out;
}

// "ab" becomes 4+8+3 = 15 bytes, with 3 as the stored length.
std::string StringElement(const std::string& text)
{
    std::string out;
    Append<uint32_t>(out, 8);
    Append<uint64_t>(out, text.size() + 1);
    out += text;
    out += '\0';
    return out;
}

std::string VersionElement(int64_t version)
{
    std::string out;
    Append<uint32_t>(out, 4);
    Append<int64_t>(out, version);
    return out;
}

// The version comes first, then twelve elements per entry in fixed order, with no entry count. The
// eighth is a string or an integer, so readers must go by its type. No entries leaves just the
// 12-byte version.
std::string PsvtValue(const std::vector<VaultPsvtEntry>& entries, int64_t version)
{
    std::string out = VersionElement(version);
    for (const VaultPsvtEntry& e : entries) {
        out += StringElement(e.source) + StringElement(e.target) + IntegerElement(e.priority) +
               IntegerElement(e.sample_period) + IntegerElement(e.temp) + IntegerElement(e.source_domain) +
               IntegerElement(e.control_knob) +
               (e.limit_is_text ? StringElement(e.limit_text) : IntegerElement(e.limit_value)) +
               IntegerElement(e.step_size) + IntegerElement(e.limit_coeff) + IntegerElement(e.unlimit_coeff) +
               IntegerElement(e.twelfth);
    }
    return out;
}

}  // namespace zgtest
