#include "outside/corekit/string_table.h"

#include <array>

TSTRINGTABLE StringTblG;

void TSTRINGTABLE::Register(HINSTANCE module, std::initializer_list<StringResource> strings) {
    std::map<int, std::string> table;
    for (const StringResource& s : strings)
        table.insert_or_assign(s.id, s.text ? s.text : "");
    std::lock_guard guard(lock_);
    tables_.insert_or_assign(module, std::move(table));
}

const char* TSTRINGTABLE::Get(HINSTANCE module, int id) {
    thread_local std::array<std::string, ResultSlots> results;
    thread_local size_t next = 0;
    std::string& result = results[next];
    next = (next + 1) % results.size();
    std::lock_guard guard(lock_);
    result.clear();
    if (auto table = tables_.find(module); table != tables_.end()) {
        if (auto found = table->second.find(id); found != table->second.end())
            result = found->second;
    }
    return result.c_str();
}

void RegisterStringTable(HINSTANCE module, std::initializer_list<StringResource> strings) {
    StringTblG.Register(module, strings);
}
