// The scheme registry: every scheme file's static initialiser appends its
// query function; the engine's Initialize picks the scheme whose number the
// job's setting names and builds it.
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/bbm_internal.h"
#include "frame/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {
constexpr int BBQ_MAX = 256;
// Constant-initialised, so registrations from any file's initialiser find
// the table ready whatever the order in which the files start.
BadBlockMgr::BB_QUERY_FN BBQ_Ptrs[BBQ_MAX] = {};
int iNumBBQEntries = 0;
char defaultSettingName[100] = "Bad block handling type";

u32 idOf(BadBlockMgr::BB_QUERY_FN f, bool* ok) {
    void* v = nullptr;
    *ok = f(BadBlockMgr::BB_QUERY_ID, &v);
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(v));
}
}

bool BadBlockMgr::QueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id, const char* file,
                              BB_CONSTRUCT_FN ctor) {
    switch (q) {
    case BB_QUERY_NAME:
        *out = const_cast<char*>(name);
        return true;
    case BB_QUERY_ID:
        *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        return true;
    case BB_QUERY_FILE_NAME:
        *out = const_cast<char*>(file);
        return true;
    case BB_QUERY_CONSTRUCT:
        *out = reinterpret_cast<void*>(ctor);
        return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(BB_QUERY_FN query) {
    if (iNumBBQEntries >= BBQ_MAX) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

int BadBlockMgr::BBSchemeCountGet() { return iNumBBQEntries; }

BadBlockMgr::BB_QUERY_FN BadBlockMgr::BBSchemeAt(int i) {
    return i >= 0 && i < iNumBBQEntries ? BBQ_Ptrs[i] : nullptr;
}

int BadBlockMgr::GetAllBBSchemes() {
    constexpr std::size_t TEXT = 2048;
    std::string text;
    text.reserve(TEXT);
    text = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BB_QUERY_FN f = BBQ_Ptrs[i];
        if (!f) ExcErrorMsg(ERR_ASSERT, __LINE__, BBM_FILE, "assert failed: fpQuery!=NULL");
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        const bool ok = f(BB_QUERY_NAME, &name) && f(BB_QUERY_ID, &id) && f(BB_QUERY_FILE_NAME, &file) &&
                        f(BB_QUERY_CONSTRUCT, &ctor);
        if (ok) {
            char line[200];
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "",
                          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                          file ? static_cast<const char*>(file) : "");
            text += line;
        } else {
            text += "Error querying BadBlocking Scheme\n";
        }
        if (text.size() >= 1024) {
            dbgprintf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty()) dbgprintf("%s", text.c_str());
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* settingName) {
    FlashProgAPI* api = params->prog_api_p;
    // The name is held in a buffer of its own, as long as the host's names
    // may be; the texts below are built without a fixed bound.
    const std::string setting = settingName ? settingName : defaultSettingName;

    u32 value = 0;
    if (!api->SFValueGet(setting.c_str(), &value)) {
        const std::string text = "Missing parameter: " + setting;
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, text.c_str());
    }

    BB_QUERY_FN chosen = nullptr;
    for (int i = 0; i < iNumBBQEntries && !chosen; ++i) {
        bool ok = false;
        const u32 id = BBQ_Ptrs[i] ? idOf(BBQ_Ptrs[i], &ok) : 0;
        if (ok && id == value) chosen = BBQ_Ptrs[i];
    }
    if (!chosen) {
        char id[24];
        std::snprintf(id, sizeof id, " ID=0x%2X", static_cast<unsigned>(value));
        const std::string text = "Unsupported " + setting + id;
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, text.c_str());
    }

    const char* name = nullptr;
    if (!BBSchemeGetName(chosen, &name))
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, "Error querying BadBlocking Scheme");
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogPost(line.c_str());

    void* ctor = nullptr;
    if (!chosen(BB_QUERY_CONSTRUCT, &ctor) || !ctor)
        api->ErrorThrow(ERR_SETUP, __LINE__, BBM_FILE, "Error constructing BadBlocking Scheme");
    return reinterpret_cast<BB_CONSTRUCT_FN>(ctor)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FN* out) {
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        bool ok = false;
        if (BBQ_Ptrs[i] && idOf(BBQ_Ptrs[i], &ok) == static_cast<u32>(id) && ok) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FN f, const char** name) {
    *name = nullptr;
    void* v = nullptr;
    if (!f || !f(BB_QUERY_NAME, &v)) return false;
    *name = static_cast<const char*>(v);
    return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FN f, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    void* ctor = nullptr;
    if (!f || !f(BB_QUERY_CONSTRUCT, &ctor) || !ctor) return false;
    *out = reinterpret_cast<BB_CONSTRUCT_FN>(ctor)(params);
    return true;
}
