/*
 * Asks each entry of the module's scheme registry for its number and name, sorts the answers by
 * number and prints them as a table. The registry is read anew on each call, so nothing is kept
 * between calls.
 */
#include "tools/schemes.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "bbm/BadBlockMgr.h"

namespace nandprog {

std::vector<SchemeEntry> registeredSchemes() {
    std::vector<SchemeEntry> out;
    for (int i = 0; i < BadBlockMgr::BBSchemeCountGet(); ++i) {
        BadBlockMgr::BB_QUERY_FN f = BadBlockMgr::BBSchemeAt(i);
        void *id = nullptr, *name = nullptr;
        // The query hands back the number in the pointer itself, so id is cast and not
        // dereferenced, while name points to text. An entry that fails either query is left out of
        // the list.
        if (!f || !f(BadBlockMgr::BB_QUERY_ID, &id) || !f(BadBlockMgr::BB_QUERY_NAME, &name)) continue;
        out.push_back({static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id)),
                       name ? static_cast<const char*>(name) : ""});
    }
    std::stable_sort(out.begin(), out.end(), [](const SchemeEntry& a, const SchemeEntry& b) { return a.id < b.id; });
    return out;
}

void printSchemes(std::ostream& os) {
    const std::vector<SchemeEntry> schemes = registeredSchemes();
    os << "Bad-block schemes of this module (\"Bad block handling type\" = the number), " << schemes.size()
       << " in all:\n";
    for (const SchemeEntry& s : schemes) {
        // Numbers above 0xFF keep the names in one column.
        char hex[16], line[40];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(s.id));
        std::snprintf(line, sizeof line, "  %-5s %5u  ", hex, static_cast<unsigned>(s.id));
        os << line << s.name << '\n';
    }
}

}  // namespace nandprog
