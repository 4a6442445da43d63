// The vault path of the converter: reads the tables kept in GDDV's data
// vault, writes one numbered file per passive table and the combined file
// from the least aggressive one.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "acpi/include/external.h"
#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "tool/tool.h"
#include "vault/vault.h"

ACPI_MODULE("gddvproc", ACPI_TOOLS);

uint32_t gddv_found = 0;
psvt_entry* best_psvts = nullptr;
int best_psvt_count = 0;
ppcc_record ppcc = {};
ppcc_record* ppcc_ptr = nullptr;

namespace {

constexpr const char* kPpccKey = "/participants/TCPU.D0/ppcc";
constexpr const char* kGenericKey = "/shared/tables/psvt/generic_os";
constexpr const char* kParticipantKey = "/participants/IETM.D0/psvt";
constexpr const char* kSharedKey = "/shared/tables/psvt/";

constexpr uint32_t kElementInteger = 4;
constexpr uint32_t kElementString = 8;
constexpr size_t kTypeWordSize = 4;
constexpr size_t kElementHeaderSize = 12;  // type word and 64-bit value or length
constexpr size_t kVersionElementSize = 12;
constexpr int64_t kNewestVersion = 2;
constexpr uint64_t KNOB_POWER_LIMIT = 0x10000;

// Every record the vault path made; records are shared between tables, so
// they are owned here and released together at the end of a run.
std::vector<PsvtRecordOwner> vault_records;

// ---- Value decoding

// A value's bytes; none for a missing value.
std::span<const uint8_t> ValueBytes(const uint8_t* value, uint64_t length)
{
    if (!value) {
        return {};
    }
    return {value, length};
}

// Reads the elements of one value without ever leaving its bytes.
class ValueReader {
public:
    enum class Result { kRead, kSkipped, kEnd };

    explicit ValueReader(std::span<const uint8_t> elements) : elements_(elements) {}

    bool AtEnd() const { return position_ == elements_.size(); }

    // The type word at the position; false when it does not fit.
    bool PeekType(uint32_t* type) const
    {
        const std::span<const uint8_t> rest = Rest();
        if (rest.size() < kTypeWordSize) {
            return false;
        }
        std::memcpy(type, rest.data(), sizeof(*type));
        return true;
    }

    // Passes over the type word at the position, which PeekType has seen.
    void SkipTypeWord()
    {
        assert(Rest().size() >= kTypeWordSize);
        position_ += kTypeWordSize;
    }

    // An integer element; another type passes over its type word only.
    Result Integer(uint64_t* out)
    {
        uint32_t type;
        if (!PeekType(&type)) {
            return Result::kEnd;
        }
        if (type != kElementInteger) {
            SkipTypeWord();
            return Result::kSkipped;
        }
        const std::span<const uint8_t> rest = Rest();
        if (rest.size() < kElementHeaderSize) {
            return Result::kEnd;
        }
        std::memcpy(out, rest.data() + kTypeWordSize, sizeof(*out));
        position_ += kElementHeaderSize;
        return Result::kRead;
    }

    // A string element; its text ends at its first zero byte or its length.
    Result String(std::string_view* text)
    {
        uint32_t type;
        if (!PeekType(&type)) {
            return Result::kEnd;
        }
        if (type != kElementString) {
            SkipTypeWord();
            return Result::kSkipped;
        }
        const std::span<const uint8_t> rest = Rest();
        if (rest.size() < kElementHeaderSize) {
            return Result::kEnd;
        }
        uint64_t declared;
        std::memcpy(&declared, rest.data() + kTypeWordSize, sizeof(declared));
        if (declared > rest.size() - kElementHeaderSize) {
            return Result::kEnd;
        }
        const auto* start = reinterpret_cast<const char*>(rest.data() + kElementHeaderSize);
        *text = std::string_view(start, strnlen(start, declared));
        position_ += kElementHeaderSize + declared;
        return Result::kRead;
    }

private:
    // Every step stays inside the elements, so the position never passes their end.
    std::span<const uint8_t> Rest() const { return elements_.subspan(position_); }

    std::span<const uint8_t> elements_;
    size_t position_ = 0;
};

using Result = ValueReader::Result;

// The version of a value, or false when the value is too short to hold one.
bool ReadVersion(std::span<const uint8_t> value, int64_t* version)
{
    if (value.size() < kVersionElementSize) {
        return false;
    }
    std::memcpy(version, value.data() + kTypeWordSize, sizeof(*version));
    return true;
}

// A participant from a bounded path text: the name after its last '.'.
PsvtParticipant ParticipantFromText(std::string_view text)
{
    char* path = strndup(text.data(), text.size());
    if (!path) {
        return {};
    }
    PsvtParticipant participant = PsvtParticipant::FromText(get_node_name_from_path(path));
    std::free(path);
    return participant;
}

// Reads one twelve-element entry; false when the value ends inside it.
bool ReadEntry(ValueReader& reader, psvt_record* record, uint32_t* limit_kind)
{
    std::string_view text;
    Result result = reader.String(&text);
    if (result == Result::kEnd) {
        return false;
    }
    if (result == Result::kRead) {
        record->source = ParticipantFromText(text);
    }
    result = reader.String(&text);
    if (result == Result::kEnd) {
        return false;
    }
    if (result == Result::kRead) {
        record->target = ParticipantFromText(text);
    }
    uint64_t* const leading[] = {&record->priority, &record->sample_period, &record->temp, &record->source_domain,
                                 &record->control_knob};
    for (uint64_t* field : leading) {
        if (reader.Integer(field) == Result::kEnd) {
            return false;
        }
    }

    uint32_t type;
    if (!reader.PeekType(&type)) {
        return false;
    }
    if (type == kElementString) {
        if (reader.String(&text) != Result::kRead) {
            return false;
        }
        // The record keeps its own copy; a longer text keeps its first 127 characters.
        const size_t kept = std::min(text.size(), sizeof(record->limit_text) - 1);
        std::memcpy(record->limit_text, text.data(), kept);
        record->limit_text[kept] = '\0';
        record->limit.text = record->limit_text;
        *limit_kind = PSVT_LIMIT_TEXT;
    } else if (type == kElementInteger) {
        uint64_t limit;
        if (reader.Integer(&limit) != Result::kRead) {
            return false;
        }
        record->limit.value = static_cast<int64_t>(limit);
        *limit_kind = PSVT_LIMIT_INTEGER;
    } else {
        reader.SkipTypeWord();
        *limit_kind = PSVT_LIMIT_UNSET;
    }

    uint64_t* const trailing[] = {&record->step_size, &record->limit_coeff, &record->unlimit_coeff,
                                  &record->processed};
    for (uint64_t* field : trailing) {
        if (reader.Integer(field) == Result::kEnd) {
            return false;
        }
    }
    return true;
}

// Reads the entries of a passive-table value into table, logging each; the
// number read.  The records join vault_records.
int DecodePsvtEntries(std::span<const uint8_t> value, psvt_entry* table)
{
    if (value.size() <= kVersionElementSize) {
        return 0;
    }
    ValueReader reader(value.subspan(kVersionElementSize));
    int entries_read = 0;
    uint32_t type;
    while (entries_read < PSVT_TABLE_SIZE && reader.PeekType(&type) && type == kElementString) {
        PsvtRecordOwner record = make_psvt_record();
        if (!record) {
            // Without memory for a record the table counts as empty.
            std::fill_n(table, PSVT_TABLE_SIZE, psvt_entry{});
            return 0;
        }
        uint32_t limit_kind = PSVT_LIMIT_UNSET;
        if (!ReadEntry(reader, record.get(), &limit_kind)) {
            // An entry cut short by the end of the value is dropped.
            break;
        }
        table[entries_read] = {limit_kind, record.get()};
        vault_records.push_back(std::move(record));
        dump_psvt(entries_read, &table[entries_read]);
        ++entries_read;
        if (reader.AtEnd()) {
            break;
        }
    }
    return entries_read;
}

// Reads the six power-limit integers behind a PPCC value's version; a field
// whose element is not an integer keeps what it had.
void DecodePpccFields(std::span<const uint8_t> elements, ppcc_record* record)
{
    ValueReader reader(elements);
    int64_t* const fields[] = {&record->power_limit_index,   &record->power_limit_minimum,
                               &record->power_limit_maximum, &record->time_window_minimum,
                               &record->time_window_maximum, &record->step_size};
    for (int64_t* field : fields) {
        uint64_t read_value;
        const Result result = reader.Integer(&read_value);
        if (result == Result::kEnd) {
            return;
        }
        if (result == Result::kRead) {
            *field = static_cast<int64_t>(read_value);
        }
    }
}

// ---- Table selection

// Makes the best table a copy of the first count entries of table; it stays
// as it was when it cannot be allocated.
void TakeAsBest(const psvt_entry* table, int count)
{
    if (!best_psvts) {
        best_psvts = new (std::nothrow) psvt_entry[PSVT_TABLE_SIZE]();
        if (!best_psvts) {
            return;
        }
    }
    std::fill_n(best_psvts, PSVT_TABLE_SIZE, psvt_entry{});
    std::copy_n(table, count, best_psvts);
    best_psvt_count = count;
}

// Vault records name their participants by text; the first four characters decide.
bool SameParticipant(const PsvtParticipant& left, const PsvtParticipant& right)
{
    return left.text() && right.text() && std::strncmp(left.text(), right.text(), 4) == 0;
}

// What a vault key names, by the prefixes the vault path looks for.
enum class VaultKey { kPpcc, kGenericTable, kParticipantTable, kSharedTable, kOther };

struct KeyPrefix {
    const char* prefix;
    VaultKey kind;
};
// The generic table's prefix must come before the shared tables' it starts with.
constexpr KeyPrefix kKeyPrefixes[] = {
    {kPpccKey, VaultKey::kPpcc},
    {kGenericKey, VaultKey::kGenericTable},
    {kParticipantKey, VaultKey::kParticipantTable},
    {kSharedKey, VaultKey::kSharedTable},
};

VaultKey ClassifyKey(const char* key)
{
    if (!key) {
        return VaultKey::kOther;
    }
    const std::string_view text = key;
    for (const KeyPrefix& row : kKeyPrefixes) {
        if (text.starts_with(row.prefix)) {
            return row.kind;
        }
    }
    return VaultKey::kOther;
}

// Walks the vault's records in order: reads the power limits, writes the
// numbered file of every passive table it takes and chooses the best table.
// After a generic table no other table is looked at; a failed table ends the
// walk and keeps what was chosen before.
void SelectTables(const AcpiObject& vault)
{
    gddvapi_handle* reader = gddvapi_create(vault.buffer.pointer, vault.buffer.length, nullptr, nullptr);
    bool generic_found = false;
    bool participant_found = false;
    int table_number = 0;
    gddvapi_item item;
    while (gddvapi_next(reader, &item) == GDDVAPI_ITEM) {
        AcpiOsPrintf("Found: [%s] %s (ptr=%p len=%zd type=%u)\n", item.name_space ? item.name_space : "N/A",
                     item.key ? item.key : "", static_cast<void*>(item.value), static_cast<ssize_t>(item.value_length),
                     item.value_type);
        const VaultKey kind = ClassifyKey(item.key);
        if (kind == VaultKey::kPpcc) {
            parse_ppcc(item.value, item.value_length);
            continue;
        }
        if (generic_found || kind == VaultKey::kOther || (kind == VaultKey::kParticipantTable && participant_found)) {
            continue;
        }
        int count = 0;
        std::unique_ptr<psvt_entry[]> table(parse_psvt(item.value, item.value_length, table_number, &count));
        if (!table) {
            break;
        }
        gddv_found = 1;
        switch (kind) {
        case VaultKey::kGenericTable:
            // Taken whatever was chosen before; its number is not used up.
            TakeAsBest(table.get(), count);
            generic_found = true;
            AcpiOsPrintf("Found: %s\n", kGenericKey);
            break;
        case VaultKey::kParticipantTable:
            ++table_number;
            identify_least_aggressive_psvt(table.get(), count);
            participant_found = true;
            AcpiOsPrintf("Found: %s\n", kParticipantKey);
            break;
        case VaultKey::kSharedTable:
            ++table_number;
            identify_least_aggressive_psvt(table.get(), count);
            break;
        case VaultKey::kPpcc:
        case VaultKey::kOther:
            assert(false && "only passive tables are parsed");
            break;
        }
    }
    gddvapi_destroy(reader);
}

// ---- File output

// Writes a table's numbered file and copies it into the output directory;
// false when the file cannot be opened.
bool WriteNumberedFile(psvt_entry* table, int entries_read, int table_number, int* out_count)
{
    if (open_thermal_config_file(table_number, nullptr) != 1) {
        return false;
    }
    start_thermal_zone();
    while (*out_count < PSVT_TABLE_SIZE && table[*out_count].record) {
        ++*out_count;
    }
    AcpiOsPrintf("count %d count_psvt_enties() %d\n", entries_read, *out_count);
    add_thermal_zones(entries_read, table);
    end_thermal_zone();
    close_thermal_config_file();
    copy_thermal_config_file(table_number);
    return true;
}

// Writes the combined file from the best table, with the power limits when
// the vault had them; false when the file cannot be opened.
bool WriteCombinedFile()
{
    if (open_thermal_config_file(0, "default") != 1) {
        return false;
    }
    if (ppcc_ptr) {
        add_ppcc_element(ppcc_ptr);
    }
    start_thermal_zone();
    AcpiOsPrintf("best_psvt_count %d best_psvt_index %d\n", best_psvt_count, 0);
    if (best_psvts) {
        // The numbered files have set the marks; the combined file starts afresh.
        for (int i = 0; i < PSVT_TABLE_SIZE; ++i) {
            if (best_psvts[i].record) {
                best_psvts[i].record->processed = 0;
            }
        }
        add_thermal_zones(best_psvt_count, best_psvts);
    }
    end_thermal_zone();
    close_thermal_config_file();
    return true;
}

}  // namespace

char* get_node_name_from_path(const char* path)
{
    if (!path) {
        return nullptr;
    }
    const char* dot = std::strrchr(path, '.');
    return strdup(dot ? dot + 1 : path);
}

bool parse_ppcc(const uint8_t* value, uint64_t value_length)
{
    const std::span<const uint8_t> bytes = ValueBytes(value, value_length);
    int64_t version;
    if (!ReadVersion(bytes, &version)) {
        return false;
    }
    if (version > kNewestVersion) {
        printf("Invalid version of tables\n");
        return false;
    }
    AcpiOsPrintf("processing ppcc \n");
    DecodePpccFields(bytes.subspan(kVersionElementSize), &ppcc);
    ppcc_ptr = &ppcc;
    AcpiOsPrintf("ppcc->PowerLimitIndex: %lld\n", static_cast<long long>(ppcc.power_limit_index));
    AcpiOsPrintf("ppcc->PowerLimitMinimum: %lld\n", static_cast<long long>(ppcc.power_limit_minimum));
    AcpiOsPrintf("ppcc->PowerLimitMaximum: %lld\n", static_cast<long long>(ppcc.power_limit_maximum));
    AcpiOsPrintf("ppcc->TimeWindowMinimum: %lld\n", static_cast<long long>(ppcc.time_window_minimum));
    AcpiOsPrintf("ppcc->TimeWindowMaximum: %lld\n", static_cast<long long>(ppcc.time_window_maximum));
    AcpiOsPrintf("ppcc->StepSize: %lld\n", static_cast<long long>(ppcc.step_size));
    return true;
}

psvt_entry* parse_psvt(const uint8_t* value, uint64_t value_length, int table_number, int* out_count)
{
    *out_count = 0;
    const std::span<const uint8_t> bytes = ValueBytes(value, value_length);
    // A value too short for its version holds no entries and is read as version 0.
    int64_t version = 0;
    if (ReadVersion(bytes, &version) && version > kNewestVersion) {
        printf("Invalid version of tables\n");
        return nullptr;
    }
    std::unique_ptr<psvt_entry[]> table(new (std::nothrow) psvt_entry[PSVT_TABLE_SIZE]());
    if (!table) {
        return nullptr;
    }
    gddv_found = 1;
    const int entries_read = DecodePsvtEntries(bytes, table.get());
    if (!WriteNumberedFile(table.get(), entries_read, table_number, out_count)) {
        return nullptr;
    }
    return table.release();
}

void identify_least_aggressive_psvt(psvt_entry* table, int count)
{
    if (!best_psvts) {
        TakeAsBest(table, count);
        return;
    }
    if (best_psvt_count == 0) {
        AcpiOsPrintf("credit_new =%d  credit_current=%d\n", 0, 0);
        return;
    }
    int credit_new = 0;
    int credit_current = 0;
    for (int b = 0; b < best_psvt_count; ++b) {
        const psvt_record* best = best_psvts[b].record;
        if (!best) {
            continue;
        }
        for (int q = 0; q < count; ++q) {
            const psvt_record* offered = table[q].record;
            if (!offered || !SameParticipant(best->source, offered->source) ||
                !SameParticipant(best->target, offered->target) || best->control_knob != KNOB_POWER_LIMIT ||
                offered->control_knob != KNOB_POWER_LIMIT || best->source_domain != offered->source_domain) {
                continue;
            }
            if (best->temp > offered->temp) {
                ++credit_current;
            } else if (best->temp < offered->temp) {
                ++credit_new;
            }
        }
    }
    AcpiOsPrintf("credit_new =%d  credit_current=%d\n", credit_new, credit_current);
    if (credit_current < credit_new) {
        TakeAsBest(table, count);
    }
}

void release_gddv_tables()
{
    vault_records.clear();
    delete[] best_psvts;
    best_psvts = nullptr;
    best_psvt_count = 0;
    ppcc = {};
    ppcc_ptr = nullptr;
}

int process_gddv_result(const AcpiObject* gddv)
{
    release_gddv_tables();
    gddv_found = 0;
    // Anything but a package whose first element is a buffer counts as a failed evaluation.
    if (!gddv || gddv->type != ACPI_TYPE_PACKAGE || gddv->package.count == 0 || !gddv->package.elements ||
        gddv->package.elements[0].type != ACPI_TYPE_BUFFER) {
        return 0;
    }
    const AcpiObject& vault = gddv->package.elements[0];
    AcpiOsPrintf("[Package] GDDV Contains %u Elements:%x\n", gddv->package.count, vault.type);
    SelectTables(vault);
    if (!gddv_found) {
        return 0;
    }
    if (!WriteCombinedFile()) {
        gddv_found = 0;
        return 0;
    }
    return 1;
}

int process_gddv()
{
    return process_gddv_result(exec_qorval_method(QORVAL_GDDV_PATH));
}
