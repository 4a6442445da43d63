// The vault path of the converter: reads the tables kept in GDDV's data
// vault, writes one numbered file per passive table and the combined file
// from the least aggressive one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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
constexpr uint64_t kVersionElementSize = 12;
constexpr int64_t kNewestVersion = 2;
constexpr uint64_t KNOB_POWER_LIMIT = 0x10000;

// Every record the vault path made; records are shared between tables, so
// they are owned here and released together at the end of a run.
std::vector<psvt_record*> vault_records;

// Reads the elements of one value without ever leaving its bytes.
class ValueReader {
public:
    enum class Result { kRead, kSkipped, kEnd };

    ValueReader(const uint8_t* value, uint64_t length) : value_(value), length_(length) {}

    uint64_t position() const { return position_; }
    void Seek(uint64_t position) { position_ = position; }

    // The type word at the position; false when it does not fit.
    bool PeekType(uint32_t* type) const
    {
        if (length_ - position_ < 4) {
            return false;
        }
        std::memcpy(type, value_ + position_, sizeof(*type));
        return true;
    }

    // An integer element; another type passes over its type word only.
    Result Integer(uint64_t* out)
    {
        uint32_t type;
        if (!PeekType(&type)) {
            return Result::kEnd;
        }
        if (type != kElementInteger) {
            position_ += 4;
            return Result::kSkipped;
        }
        if (length_ - position_ < 12) {
            return Result::kEnd;
        }
        std::memcpy(out, value_ + position_ + 4, sizeof(*out));
        position_ += 12;
        return Result::kRead;
    }

    // A string element; its text ends at its first zero byte or its length.
    Result String(const char** text, size_t* text_length)
    {
        uint32_t type;
        if (!PeekType(&type)) {
            return Result::kEnd;
        }
        if (type != kElementString) {
            position_ += 4;
            return Result::kSkipped;
        }
        if (length_ - position_ < 12) {
            return Result::kEnd;
        }
        uint64_t declared;
        std::memcpy(&declared, value_ + position_ + 4, sizeof(declared));
        if (declared > length_ - position_ - 12) {
            return Result::kEnd;
        }
        *text = reinterpret_cast<const char*>(value_ + position_ + 12);
        *text_length = strnlen(*text, declared);
        position_ += 12 + declared;
        return Result::kRead;
    }

private:
    const uint8_t* value_;
    uint64_t length_;
    uint64_t position_ = 0;
};

using Result = ValueReader::Result;

// The version of a value, or false when the value is too short to hold one.
bool ReadVersion(const uint8_t* value, uint64_t length, int64_t* version)
{
    if (length < kVersionElementSize) {
        return false;
    }
    std::memcpy(version, value + 4, sizeof(*version));
    return true;
}

void ReleaseRecord(psvt_record* record)
{
    std::free(record->source);
    std::free(record->target);
    std::free(record);
}

// A participant name from a bounded path text.
char* NameFromText(const char* text, size_t length)
{
    char* path = strndup(text, length);
    if (!path) {
        return nullptr;
    }
    char* name = get_node_name_from_path(path);
    std::free(path);
    return name;
}

// Reads one twelve-element entry; false when the value ends inside it.
bool ReadEntry(ValueReader& reader, psvt_record* record, uint32_t* limit_kind)
{
    const char* text;
    size_t text_length;
    Result result = reader.String(&text, &text_length);
    if (result == Result::kEnd) {
        return false;
    }
    if (result == Result::kRead) {
        record->source = NameFromText(text, text_length);
    }
    result = reader.String(&text, &text_length);
    if (result == Result::kEnd) {
        return false;
    }
    if (result == Result::kRead) {
        record->target = NameFromText(text, text_length);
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
        if (reader.String(&text, &text_length) != Result::kRead) {
            return false;
        }
        // The record keeps its own copy; a longer text keeps its first 127 characters.
        const size_t kept = text_length < sizeof(record->limit_text) ? text_length : sizeof(record->limit_text) - 1;
        std::memcpy(record->limit_text, text, kept);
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
        reader.Seek(reader.position() + 4);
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

// Makes the best table a copy of the first count entries of table; false
// when the best table cannot be allocated.
bool TakeAsBest(const psvt_entry* table, int count)
{
    if (!best_psvts) {
        best_psvts = new (std::nothrow) psvt_entry[PSVT_TABLE_SIZE]();
        if (!best_psvts) {
            return false;
        }
    }
    std::memset(static_cast<void*>(best_psvts), 0, sizeof(psvt_entry) * PSVT_TABLE_SIZE);
    std::memcpy(static_cast<void*>(best_psvts), table, sizeof(psvt_entry) * count);
    best_psvt_count = count;
    return true;
}

bool SameParticipant(const void* left, const void* right)
{
    return left && right && std::strncmp(static_cast<const char*>(left), static_cast<const char*>(right), 4) == 0;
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
    int64_t version;
    if (!value || !ReadVersion(value, value_length, &version)) {
        return false;
    }
    if (version > kNewestVersion) {
        printf("Invalid version of tables\n");
        return false;
    }
    AcpiOsPrintf("processing ppcc \n");
    ValueReader reader(value, value_length);
    reader.Seek(kVersionElementSize);
    int64_t* const fields[] = {&ppcc.power_limit_index,   &ppcc.power_limit_minimum, &ppcc.power_limit_maximum,
                               &ppcc.time_window_minimum, &ppcc.time_window_maximum, &ppcc.step_size};
    for (int64_t* field : fields) {
        uint64_t read_value;
        const Result result = reader.Integer(&read_value);
        if (result == Result::kEnd) {
            break;
        }
        if (result == Result::kRead) {
            *field = static_cast<int64_t>(read_value);
        }
    }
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
    // A value too short for its version holds no entries and is read as version 0.
    int64_t version = 0;
    if (value && ReadVersion(value, value_length, &version) && version > kNewestVersion) {
        printf("Invalid version of tables\n");
        return nullptr;
    }
    auto* table = new (std::nothrow) psvt_entry[PSVT_TABLE_SIZE]();
    if (!table) {
        return nullptr;
    }
    gddv_found = 1;

    int entries_read = 0;
    if (value && value_length > kVersionElementSize) {
        ValueReader reader(value, value_length);
        reader.Seek(kVersionElementSize);
        uint32_t type;
        while (entries_read < PSVT_TABLE_SIZE && reader.PeekType(&type) && type == kElementString) {
            auto* record = static_cast<psvt_record*>(std::calloc(1, sizeof(psvt_record)));
            if (!record) {
                std::memset(static_cast<void*>(table), 0, sizeof(psvt_entry) * PSVT_TABLE_SIZE);
                entries_read = 0;
                break;
            }
            uint32_t limit_kind = PSVT_LIMIT_UNSET;
            if (!ReadEntry(reader, record, &limit_kind)) {
                // An entry cut short by the end of the value is dropped.
                ReleaseRecord(record);
                break;
            }
            vault_records.push_back(record);
            table[entries_read].limit_kind = limit_kind;
            table[entries_read].record = record;
            dump_psvt(entries_read, &table[entries_read]);
            ++entries_read;
            if (reader.position() >= value_length) {
                break;
            }
        }
    }

    if (open_thermal_config_file(table_number, nullptr) != 1) {
        delete[] table;
        return nullptr;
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
    return table;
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
    for (psvt_record* record : vault_records) {
        ReleaseRecord(record);
    }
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

    gddvapi_handle* reader = gddvapi_create(vault.buffer.pointer, vault.buffer.length, nullptr, nullptr);
    bool generic_found = false;
    bool participant_found = false;
    int table_number = 0;
    gddvapi_item item;
    while (gddvapi_next(reader, &item) == GDDVAPI_ITEM) {
        AcpiOsPrintf("Found: [%s] %s (ptr=%p len=%zd type=%u)\n", item.name_space ? item.name_space : "N/A",
                     item.key ? item.key : "", static_cast<void*>(item.value), static_cast<ssize_t>(item.value_length),
                     item.value_type);
        if (item.key && std::strncmp(item.key, kPpccKey, std::strlen(kPpccKey)) == 0) {
            parse_ppcc(item.value, item.value_length);
        }
        if (generic_found || !item.key) {
            continue;
        }
        int count = 0;
        if (std::strncmp(item.key, kGenericKey, std::strlen(kGenericKey)) == 0) {
            psvt_entry* table = parse_psvt(item.value, item.value_length, table_number, &count);
            if (!table) {
                break;
            }
            TakeAsBest(table, count);
            gddv_found = 1;
            generic_found = true;
            delete[] table;
            AcpiOsPrintf("Found: %s\n", kGenericKey);
            continue;
        }
        if (!participant_found && std::strncmp(item.key, kParticipantKey, std::strlen(kParticipantKey)) == 0) {
            psvt_entry* table = parse_psvt(item.value, item.value_length, table_number, &count);
            if (!table) {
                break;
            }
            ++table_number;
            identify_least_aggressive_psvt(table, count);
            gddv_found = 1;
            delete[] table;
            participant_found = true;
            AcpiOsPrintf("Found: %s\n", kParticipantKey);
        }
        if (std::strncmp(item.key, kSharedKey, std::strlen(kSharedKey)) == 0) {
            psvt_entry* table = parse_psvt(item.value, item.value_length, table_number, &count);
            if (!table) {
                break;
            }
            gddv_found = 1;
            ++table_number;
            identify_least_aggressive_psvt(table, count);
            delete[] table;
        }
    }
    gddvapi_destroy(reader);

    if (!gddv_found) {
        return 0;
    }
    if (open_thermal_config_file(0, "default") != 1) {
        gddv_found = 0;
        return 0;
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
    return 1;
}

int process_gddv()
{
    return process_gddv_result(exec_qorval_method(QORVAL_GDDV_PATH));
}
