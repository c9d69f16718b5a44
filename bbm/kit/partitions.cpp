// The partition rules of the multi-partition families.
//
// The image is laid out as on a device without bad blocks: partition j's
// data lies at its start block and runs for its data length. On each socket
// that data goes to the good blocks of the partition from its start upward,
// skipping bad blocks inside the partition only, so every partition keeps
// its start block whatever lies before it. Blocks without partition data are
// deselected for programming. A socket on which a partition has more bad
// blocks than spare blocks (size - length) fails; the others go on.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

Partitions::Partitions(BadBlockMgr& owner, const PartitionRules& r) : rules(r), maps(owner), m_owner(owner) {}

void Partitions::Refuse(const char* fmt, ...) const {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Raise(m_owner, ERR_SETUP, rules.origin, text);
}

void Partitions::RulesCheck() const {
    if (const char* fault = RulesFault(rules)) Raise(m_owner, ERR_SETUP, rules.origin, fault);
}

void Partitions::Read() {
    BadBlockMgr& s = m_owner;
    const u32 devBlocks = Access::DevBlocks(s);
    const u32 ppb = Access::PagesPerBlock(s);
    u32 n = rules.partitions;
    if (rules.countSetting) {
        s.SFValueGetPrivate(rules.countSetting, &n, rules.origin.line, rules.origin.file);
        if (n == 0 && rules.countZero) Refuse("%s", rules.countZero);
        // The count sizes every walk over the partitions.
        const u32 most = rules.partitions ? rules.partitions : devBlocks;
        if (n == 0 || n > most)
            Refuse("%s %u out of range (1 to %u)", rules.countSetting, static_cast<unsigned>(n),
                   static_cast<unsigned>(most));
    }
    Resize(n);
    if (rules.offsetSetting) {
        u32 words = 0;
        s.SFValueGetPrivate(rules.offsetSetting, &words, rules.origin.line, rules.origin.file);
        const u32 perBlock = (Access::MainWords(s) + Access::SpareWords(s)) * ppb;
        if (words % perBlock) Refuse("This algorithm only supports data beginning at a block offset.");
        offset = words / perBlock;
    }
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 j = 0; j < n; ++j) {
        u32 value[3] = {};
        for (int k = 0; k < 3; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "%s Partition %u %s", rules.prefix,
                          static_cast<unsigned>(j + rules.firstNumber), kinds[k]);
            s.SFValueGetPrivate(name, &value[k], rules.origin.line, rules.origin.file);
        }
        Set(j, value[0], value[1], value[2]);
    }
}

void Partitions::Resize(u32 n) {
    for (auto* v : {&length, &gap, &spare}) v->assign(n, 0);
    for (auto* v : {&start, &end, &placed}) v->assign(n, kNoBlock);
    size.assign(n, 1);  // end - start + 1 of an unused partition
    for (auto& v : bad) v.assign(n, 0);
    offset = 0;
}

void Partitions::Set(u32 j, u32 first, u32 last, u32 data) {
    const u32 ppb = Access::PagesPerBlock(m_owner);
    const u32 unit = rules.unit == UNIT_PAGES   ? ppb
                     : rules.unit == UNIT_BYTES ? Access::MainWords(m_owner) * Access::WordBytes(m_owner) * ppb
                                                : 1;
    if (unit > 1) {
        first /= unit;
        last = rules.unit == UNIT_BYTES ? static_cast<u32>((static_cast<u64>(last) + 1) / unit) - 1 : last / unit;
        data = data / unit + (data % unit ? 1 : 0);
    }
    start[j] = first;
    end[j] = last;
    length[j] = data;
    size[j] = last - first + 1;
    if (last > Access::DevBlocks(m_owner) && last != kNoBlock) Refuse("Partition End Address exceeds device size.");
}

void Partitions::Checked() const {
    if (rules.order) OrderCheck();
}

// Settings the selection and the maps cannot serve: a partition whose end
// lies before its start or whose data exceeds it would program data blocks
// without a physical block; partitions sharing blocks would put two logical
// blocks on one physical block. A used partition without data whose end
// lies before its start is empty: it holds nothing and meets nothing.
void Partitions::Check() const {
    const char* p = rules.prefix;
    auto num = [&](u32 j) { return static_cast<unsigned>(j + rules.firstNumber); };
    const u32 n = Count();
    for (u32 j = 0; j < n; ++j) {
        if (!Used(j) || Empty(j)) continue;
        if (end[j] < start[j]) Refuse("%s Partition %u End is below its Start.", p, num(j));
        if (length[j] > size[j]) Refuse("%s Partition %u Length exceeds the partition size.", p, num(j));
    }
    // Partitions in any order are laid out one by one; an image block the
    // engine never reaches (the device's block count and more) holds data
    // no socket would get.
    const bool anyOrder = rules.selection == SELECT_DATA || rules.selection == SELECT_OUTSIDE;
    if (rules.selection == SELECT_OUTSIDE) {
        const u64 devBlocks = Access::DevBlocks(m_owner);
        for (u32 j = 0; j < n; ++j) {
            if (!Used(j) || Empty(j) || length[j] == 0) continue;
            const u64 last = static_cast<u64>(start[j]) + length[j] + offset - 1;
            if (last >= devBlocks)
                Refuse("%s Partition %u data ends at image block %llu, beyond the device's last block %u.", p, num(j),
                       static_cast<unsigned long long>(last), static_cast<unsigned>(devBlocks - 1));
        }
    }
    for (u32 b = 0; b < n; ++b) {
        if (!Used(b)) continue;
        for (u32 a = 0; a < b; ++a) {
            if (!anyOrder) {
                // The gaps are taken between neighbours: partitions in use
                // from the first on, each after the one before.
                if (!Used(a)) Refuse("%s Partition %u is used after unused %s Partition %u.", p, num(b), p, num(a));
            } else if (Used(a) && !Empty(a) && !Empty(b) && start[a] <= end[b] && start[b] <= end[a]) {
                Refuse("%s Partition %u overlaps %s Partition %u.", p, num(b), p, num(a));
            }
        }
        // Ascending: each partition after the last one before it that holds
        // blocks (an empty one between them lies nowhere).
        const u32 a = Before(b);
        if (!anyOrder && !Empty(b) && a < b && start[b] <= end[a])
            Refuse("%s Partition %u must start after the end of %s Partition %u.", p, num(b), p, num(a));
    }
}

u32 Partitions::Before(u32 j) const {
    for (u32 a = j; a-- > 0;)
        if (Used(a) && !Empty(a)) return a;
    return j;
}

u32 Partitions::DataEndBefore(u32 j) const {
    const u32 a = Before(j);
    return a < j ? DataEnd(a) : 0;
}

void Partitions::Select() {
    switch (rules.selection) {
    case SELECT_GAPS: SelectGaps(); break;
    case SELECT_DATA: SelectData(); break;
    case SELECT_SPARES: SelectSpares(); break;
    case SELECT_OUTSIDE: SelectOutside(); break;
    }
    if (rules.commit == COMMIT_ONCE) Access::Api(m_owner)->BlockEnableCommit();
}

void Partitions::Deselect(u32 lo, u32 hi) {
    for (u32 b = hi; b > lo; --b) Access::Api(m_owner)->BlockEnableSet(BLOCK_OP_PROGRAM, b - 1, false);
}

u32 Partitions::DataEnd(u32 j) const {
    const u64 d = Access::DevBlocks(m_owner);
    const u64 e = static_cast<u64>(start[j]) + length[j];
    return static_cast<u32>(e < d ? e : d);
}

// From the last partition down, each partition's gap: the blocks between the
// data of the partition before it that holds blocks (or block 0) and its
// start; after the last used partition, the blocks to the device end. An
// empty partition has no gap of its own: the next one's reaches past it.
// With no partition in use there is nothing to program.
void Partitions::SelectGaps() {
    Check();
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const u32 n = Count();
    for (u32 j = n; j-- > 0;) {
        u32 lo = 0, hi = 0;
        if (!Used(j)) {
            if (j > 0 && Used(j - 1)) {
                lo = DataEndBefore(j);
                hi = devBlocks;
            } else if (j == 0) {
                hi = devBlocks;
            }
        } else {
            const u32 before = DataEndBefore(j);
            if (j == n - 1 && rules.deselectLastTail) Deselect(Empty(j) ? before : DataEnd(j), devBlocks);
            if (!Empty(j)) {
                lo = before;
                hi = start[j] < devBlocks ? start[j] : devBlocks;
            }
        }
        gap[j] = hi > lo ? hi - lo : 0;
        Deselect(lo, hi);
        if (rules.commit == COMMIT_EACH) Access::Api(m_owner)->BlockEnableCommit();
    }
}

// Every block first deselected, then the data of each used partition
// selected, so order and holes do not matter.
void Partitions::SelectData() {
    FlashProgAPI* api = Access::Api(m_owner);
    const u32 devBlocks = Access::DevBlocks(m_owner);
    for (u32 b = 0; b < devBlocks; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    const u32 n = Count();
    for (u32 j = 0; j < n; ++j) {
        if (!Used(j)) continue;
        if (static_cast<s32>(start[j]) < 0 || start[j] > devBlocks) Refuse("Partition Start Address is invalid value.");
        if (static_cast<u64>(start[j]) + length[j] > devBlocks) Refuse("Partition Length is invalid value.");
    }
    Check();
    const u32 last = lastDown ? Last() : n;
    for (u32 j = 0; j < n; ++j) {
        if (!Used(j)) continue;
        // From its end down: End, End - 1, ... for Length blocks.
        const u32 first = j == last ? end[j] + 1 - length[j] : start[j];
        for (u32 b = first; b < first + length[j]; ++b) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
    }
}

u32 Partitions::Last() const {
    for (u32 j = Count(); j-- > 0;)
        if (Used(j)) return j;
    return Count();
}

// From the last partition down, the blocks after each partition's data to
// its end; then every block outside the partitions (an empty partition has
// neither).
void Partitions::SelectSpares() {
    Check();
    FlashProgAPI* api = Access::Api(m_owner);
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const u32 n = Count();
    for (u32 j = n; j-- > 0;) {
        if (Empty(j)) {
            spare[j] = 0;
            continue;
        }
        const u32 dataEnd = start[j] + length[j];
        spare[j] = end[j] - dataEnd + 1;
        for (u32 b = end[j] + 1; b-- > dataEnd;) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    }
    u32 j = 0;
    for (u32 k = 0; k < devBlocks; ++k) {
        while (j < n && Empty(j)) ++j;
        if (j < n && k >= start[j]) {
            k = end[j];
            ++j;
        } else {
            api->BlockEnableSet(BLOCK_OP_PROGRAM, k, false);
        }
    }
}

// Every block outside the used partitions' data (and the offset's blocks)
// deselected, block by block; the partitions' data stays as the host chose.
void Partitions::SelectOutside() {
    Check();
    FlashProgAPI* api = Access::Api(m_owner);
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const u32 n = Count();
    for (u32 b = 0; b < devBlocks; ++b) {
        bool data = false;
        for (u32 j = 0; j < n && !data && b >= offset; ++j)
            data = Used(j) && b - offset >= start[j] && b - offset - start[j] < length[j];
        if (!data) api->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    }
}

// Per lane, the logical blocks start..end of each used partition go in
// order to the good blocks from start upward. A partition's last logical
// blocks may so run past its end (they carry no data); past the device end
// they stay unmapped.
// The order must take every device block to a position on the device and
// back: a block placed outside the device would be programmed nowhere.
void Partitions::OrderCheck() const {
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const u32 bytes = Access::MainWords(m_owner) * Access::WordBytes(m_owner) * Access::PagesPerBlock(m_owner);
    for (u32 b = 0; b < devBlocks; ++b) {
        const u32 p = rules.order->position(b, bytes, devBlocks);
        if (p >= devBlocks || rules.order->device(p, bytes, devBlocks) != b)
            Refuse("The block order takes device block %u outside this device's %u blocks.", static_cast<unsigned>(b),
                   static_cast<unsigned>(devBlocks));
    }
}

LaneList Partitions::Lane(int i) const {
    if (!rules.order) return Listed(m_owner, i);
    return {m_inOrder[i].data(), static_cast<u32>(m_inOrder[i].size())};
}

bool Partitions::Map() {
    bool noneLeft = false;
    const u32 n = Count();
    if (rules.order) {
        const u32 devBlocks = Access::DevBlocks(m_owner);
        const u32 bytes = Access::MainWords(m_owner) * Access::WordBytes(m_owner) * Access::PagesPerBlock(m_owner);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_inOrder[i].clear();
            for (const BadBlkTable& t : Listed(m_owner, i))
                m_inOrder[i].push_back({rules.order->position(t.bad_blk, bytes, devBlocks), 0});
            std::sort(m_inOrder[i].begin(), m_inOrder[i].end(),
                      [](const BadBlkTable& a, const BadBlkTable& b) { return a.bad_blk < b.bad_blk; });
        }
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        maps.Clear(i);
        for (u32 j = 0; j < n; ++j) {
            bad[i][j] = 0;
            if (Used(j) && MapPartition(i, j)) noneLeft = true;
        }
    }
    return noneLeft;
}

// With a data offset the partition's logical blocks are its blocks plus
// the offset: image block start + offset is the first on the device's
// block start, and every data block of the partition has its place.
bool Partitions::MapPartition(int i, u32 j) {
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const LaneList list = Lane(i);
    const u32 s = start[j], e = end[j];
    bad[i][j] = e >= s ? list.BadIn(s, e) : 0;
    const bool shortOf = bad[i][j] > size[j] - length[j];
    const bool noneLeft =
        shortOf && LaneFailf(m_owner, i, rules.shortage, static_cast<int>(j), LaneNumber(rules.label, i));
    if (e >= devBlocks) Raise(m_owner, ERR_ASSERT, rules.origin, "assert failed: endPart<m_dev_blocks");
    if (static_cast<s32>(s) < 0) Raise(m_owner, ERR_ASSERT, rules.origin, "assert failed: logBlock>=0");
    if (Paired(j)) {
        PairedMap(i, j);
        const u32 dataLast = length[j] ? maps.At(i, s + length[j] - 1) : s;
        // A lane the count of its bad blocks failed already has its line.
        if (!shortOf && (dataLast == kNoBlock || dataLast > e))
            return LaneFailf(m_owner, i, rules.shortage, static_cast<int>(j), LaneNumber(rules.label, i));
        return noneLeft;
    }
    if (placed[j] != kNoBlock) {
        // Placed elsewhere: no offset or block order applies.
        if (e >= s && placed[j] < devBlocks) {
            const u64 last = static_cast<u64>(placed[j]) + (e - s);
            RangeMap(list, devBlocks, {placed[j], static_cast<u32>(last < devBlocks ? last : devBlocks - 1), s},
                     maps.Lane(i));
        }
        return noneLeft;
    }
    if (e >= s && s + offset < devBlocks) {
        const u32 last = e + offset < devBlocks ? e + offset : devBlocks - 1;
        u32* map = maps.Lane(i);
        if (lastDown && j == Last()) {
            // Its good blocks from its end down, none below its start.
            for (u32 log = s; log <= e; ++log) {
                const u32 phys = SkipDown(list, log, e);
                map[log] = phys != kNoBlock && phys >= s ? phys : kNoBlock;
            }
        } else {
            RangeMap(list, devBlocks, {s + offset, last, s}, map);
        }
        if (rules.order) {
            const u32 bytes = Access::MainWords(m_owner) * Access::WordBytes(m_owner) * Access::PagesPerBlock(m_owner);
            for (u32 log = s + offset; log <= last; ++log)
                if (map[log] != kNoBlock) map[log] = rules.order->device(map[log], bytes, devBlocks);
        }
    }
    return noneLeft;
}

bool Partitions::Paired(u32 j) const {
    return m_pairFirst != kNoBlock && offset == 0 && !rules.order && placed[j] == kNoBlock && Used(j) && !Empty(j) &&
           m_pairFirst >= start[j] && m_pairLast <= end[j] && m_pairFirst <= m_pairLast;
}

// The blocks before the range one by one, the range in pairs, the blocks
// after it one by one, each walk going on from where the one before ended.
void Partitions::PairedMap(int i, u32 j) {
    u32 from = start[j];
    if (m_pairFirst > start[j]) from = maps.Walk(i, start[j], m_pairFirst - 1, from);
    from = maps.Walk(i, m_pairFirst, m_pairLast, from, true);
    if (m_pairLast < end[j]) maps.Walk(i, m_pairLast + 1, end[j], from);
}

u32 Partitions::MapInPlace(int i, u32 j, bool pairs, u32 group) {
    const u32 devBlocks = Access::DevBlocks(m_owner);
    const LaneList list = Lane(i);
    const u32 s = start[j], e = end[j];
    if (!Used(j) || e < s) {
        bad[i][j] = 0;
        return 1;
    }
    bad[i][j] = list.BadIn(s, e);
    u32* map = maps.Lane(i);
    if (s + offset < devBlocks) {
        const u32 last = e + offset < devBlocks ? e + offset : devBlocks - 1;
        RangeMap(list, devBlocks, {s + offset, last, s, pairs, true}, map);
    }
    const u64 step = group ? group : static_cast<u64>(e) - s + 1;
    u32 empty = 0;
    for (u64 g = s; g <= e; g += step) {
        bool hit = false;
        for (u64 b = g; b < g + step && b <= e && b + offset < devBlocks && !hit; ++b)
            hit = map[b + offset] != kNoBlock;
        if (!hit) ++empty;
    }
    return empty;
}

}  // namespace kit
