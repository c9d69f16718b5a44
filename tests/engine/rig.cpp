#include "rig.h"

#include <algorithm>

namespace enginetest {

std::vector<std::string> reportCalls() {
    std::vector<std::string> out;
    for (const auto& c : schemeLog().calls)
        if (c != "BB_GetBadBlockInfo" && c != "CleanUpGetBlocksToMarkBad") out.push_back(c);
    return out;
}

bool logHas(const sim::StepResult& r, const std::string& text) {
    return std::find(r.log.begin(), r.log.end(), text) != r.log.end();
}

bool logHas(const sim::Host& host, const std::string& text) {
    const auto& log = host.eventLog();
    return std::find(log.begin(), log.end(), text) != log.end();
}

}  // namespace enginetest
