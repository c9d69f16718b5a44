#include "engine/stdnand_state.h"

#include "platform/ose/ose.h"

namespace {
StdNandModuleState g_state;

// As the module's data section starts: the table marks the first word.
void stateReset() {
    g_state = StdNandModuleState{};
    g_state.default_BBmark_16bitsmallpage[0] = 2;
    g_state.default_BBmark_16bitsmallpage[6] = 15;
    g_state.bbMarkPages = -1;
}

struct Init {
    Init() { stateReset(); }
} g_init;

const ose::StateReset g_reset(&stateReset);
}

StdNandModuleState& StdNandState() { return g_state; }
