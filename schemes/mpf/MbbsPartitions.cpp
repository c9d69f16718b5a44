// The partitions of the multi-bad-block-scheme family.
#include "schemes/mpf/MbbsPartitions.h"

#include <cstdio>

namespace mbbs {

void Scheme::PartitionsRead() {
    const kit::Origin at = m_parts.rules.origin;
    m_parts.Resize(16);
    u32 prevStart = kit::kNoBlock, prevSize = kit::kNoBlock;
    for (u32 j = 0; j < 16; ++j) {
        static const char* const kinds[3] = {"Start", "Length", "Size"};
        u32 v[3] = {};
        bool found = true;
        for (int k = 0; k < 3 && found; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u %s", static_cast<unsigned>(j), kinds[k]);
            found = m_prog_api_p->SFValueGet(name, &v[k]);
        }
        const u32 start = found ? v[0] : kit::kNoBlock, length = found ? v[1] : kit::kNoBlock,
                  size = found ? v[2] : kit::kNoBlock;
        if (found && length > size) kit::Raise(*this, ERR_SETUP, at, "Partition size too small for data.");
        // An unused partition's start and size are all ones: a partition in
        // use after it fails here.
        if (found && j >= 2 && static_cast<u32>(prevStart + prevSize) > start)
            kit::Raise(*this, ERR_SETUP, at, "Partition overlap.");
        prevStart = start;
        prevSize = size;
        if (!found) continue;
        // The partition's blocks index the lane maps.
        if (start >= m_dev_blocks || size > m_dev_blocks - start || (size == 0 && start == 0))
            kit::Raisef(*this, ERR_SETUP, at,
                        "ALG_MBBS: Partition %u (Start %u, Size %u) does not lie within the device's %u blocks.",
                        static_cast<unsigned>(j), static_cast<unsigned>(start), static_cast<unsigned>(size),
                        static_cast<unsigned>(m_dev_blocks));
        m_parts.Set(j, start, start + size - 1, length);
    }
}

bool Scheme::MapRun(int lane, u32 first, u32 last, RunMode mode, u32 group) {
    bool noneLeft = false;
    for (u32 j = first; j <= last && j < m_parts.Count(); ++j) {
        if (!m_parts.Used(j)) continue;
        if (mode == RUN_SKIP) {
            if (m_parts.MapPartition(lane, j)) noneLeft = true;
            continue;
        }
        if (m_parts.MapInPlace(lane, j, mode == RUN_PAIRS, group) == 0) continue;
        if (kit::LaneFailf(*this, lane, m_parts.rules.shortage, static_cast<int>(j),
                           kit::LaneNumber(kit::LABEL_SOCKET, lane)))
            noneLeft = true;
        break;
    }
    return noneLeft;
}

}  // namespace mbbs
