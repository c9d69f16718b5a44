#include "tools/soak/job.h"

#include <algorithm>
#include <set>

namespace soak {

namespace {

using Rng = std::mt19937_64;

std::uint32_t below(Rng& r, std::uint32_t n) { return n ? static_cast<std::uint32_t>(r() % n) : 0; }
bool chance(Rng& r, std::uint32_t percent) { return below(r, 100) < percent; }
template <typename T>
const T& pick(Rng& r, const std::vector<T>& v) {
    return v[below(r, static_cast<std::uint32_t>(v.size()))];
}

std::string num(std::uint64_t v) { return std::to_string(v); }

// Settings any scheme may meet, with values an operator might type and
// values no database should hold.
struct SettingValues {
    const char* name;
    std::vector<std::string> plausible;
    std::vector<std::string> implausible;
};

const std::vector<SettingValues>& commonSettings() {
    static const std::vector<SettingValues> t = {
        {"Verify After Programming", {"0", "1"}, {"7"}},
        {"Error bits allowed in one page", {"0", "1", "4"}, {"17", "0xFFFFFFFE"}},
        {"BB: max allowed", {"10", "40"}, {"0", "2047", "2048", "0xFFFFFFFF"}},
        {"Skip Free Pages", {"0", "1"}, {}},
        {"Skip Last Free Space", {"0", "1"}, {}},
        {"Check BB Marker In DataFile", {"0", "1"}, {}},
        {"Fill bad block with zero", {"0", "1"}, {}},
        {"Fill00 to Initial BB", {"0", "1"}, {}},
        {"Disable Velocast", {"0", "1"}, {}},
        {"Verify Level", {"0", "1", "25"}, {"64", "100000"}},
        {"BB: mark position", {"0", "1"}, {"64", "0xFFFF"}},
        {"BB: mark mask", {"0xFFFF", "0xFF00"}, {"0"}},
        {"Bad Block Marker Offset", {"0", "5"}, {"32", "1000", "0xFFFFFFFF"}},
        {"Special BB Mark Valid", {"0", "1"}, {}},
        {"Bad Block Mark Masks", {"0", "0xFF00"}, {"0xFFFF"}},
        {"Hardware ECC", {"0", "1"}, {}},
        {"Force OTP Blank Check", {"0", "1"}, {}},
        {"Bad Block Flag Type", {"0", "1"}, {}},
        {"Special BB flag", {"0", "0xF0"}, {"0xFFFFFFFF"}},
    };
    return t;
}

// Partition layouts for the families set in blocks (Start, End, Length) or
// pages: a few partitions in order over the first blocks, each holding part
// of the image, sometimes broken.
void partitions(Rng& r, Job& j, const std::string& prefix, std::uint32_t first, std::uint32_t most, std::uint32_t unit,
                std::uint32_t imageBlocks, const Device& dev) {
    const std::uint32_t count = 1 + below(r, std::min<std::uint32_t>(most, 5));
    std::uint32_t at = 0;
    const std::uint32_t span = std::max<std::uint32_t>(imageBlocks + 8, 16);
    for (std::uint32_t k = 0; k < most; ++k) {
        const std::string base = prefix + " Partition " + num(first + k) + " ";
        if (k >= count) {
            j.settings.push_back({base + "Start", "0xFFFFFFFF"});
            j.settings.push_back({base + "End", "0xFFFFFFFF"});
            j.settings.push_back({base + "Length", "0"});
            continue;
        }
        std::uint32_t size = 1 + below(r, std::max<std::uint32_t>(span / count, 2));
        std::uint32_t start = at + (chance(r, 30) ? below(r, 3) : 0);
        std::uint32_t length = size > 1 ? size - 1 - below(r, std::min<std::uint32_t>(size - 1, 3)) : 1;
        if (chance(r, 3)) start = dev.blocks;  // at the device's end
        if (chance(r, 3)) length = size + 1;   // longer than the partition
        if (chance(r, 3)) size = 0;            // ends below its start
        std::uint32_t end = start + size - 1;
        at = start + size;
        j.settings.push_back({base + "Start", num(std::uint64_t(start) * unit)});
        j.settings.push_back({base + "End", num(std::uint64_t(end) * unit)});
        j.settings.push_back({base + "Length", num(std::uint64_t(length) * unit)});
    }
}

// A value for a setting: mostly one an operator might type, sometimes one
// no database should hold.
void one(Rng& r, Job& j, const char* name, std::vector<std::string> plausible, std::vector<std::string> implausible) {
    const bool odd = !implausible.empty() && chance(r, 8);
    j.settings.push_back({name, odd ? pick(r, implausible) : pick(r, plausible)});
}

// What each family of schemes needs beyond the common settings.
void schemeSettings(Rng& r, Job& j, std::uint32_t imageBlocks, const Device& dev) {
    const std::string blocks = num(dev.blocks), past = num(dev.blocks + 1);
    switch (j.scheme.id) {
    case 0x1A:
    case 0x74:
    case 0x72:
    case 0x81:
    case 0x99:
    case 0x69:
    case 0xBE:
    case 0xDD:
    case 0xD9:
    case 0xDB:
    case 0xE7:
    case 0x56:
    case 0xA0:
    case 0xB8:
    case 0x9C:
    case 0xAD:
    case 0xDC:
    case 0xEA:
    case 0x101:
        partitions(r, j, "QMP", 1, 16, 1, imageBlocks, dev);
        if (j.scheme.id == 0xDC || j.scheme.id == 0xEA) one(r, j, "BBT Enabled", {"0", "1"}, {"2", "0xFFFFFFFF"});
        if (j.scheme.id == 0x101 && chance(r, 50))
            one(r, j, "Internal ECC Starting Block #", {"0", num(imageBlocks / 2)}, {blocks, "0xFFFFFFFF"});
        if (j.scheme.id == 0xDB)
            for (const char* n : {"BBM location Pages", "BBM location Page within Block", "BBM location in Main Area",
                                  "BBM bytes in Main Area"})
                if (chance(r, 50)) one(r, j, n, {"0", "1", "2"}, {"64", "5000", "0xFFFFFFFF"});
        break;
    case 0x73:
    case 0xB6: {
        const std::uint32_t n = 1 + below(r, 5);
        one(r, j, "QMP Max Partitions", {num(n)}, {"0", "63", "0xFFFFFFFF"});
        partitions(r, j, "QMP", 0, n, 1, imageBlocks, dev);
        one(r, j, "QMP Data Offset", {"0", "0", num(dev.blockBytes() / 2)}, {"1", "0xFFFFFFFF"});
        if (chance(r, 30)) one(r, j, "BB Mark position", {"0", "1", "10"}, {"64", "0xFFFF"});
        break;
    }
    case 0x88: partitions(r, j, "IMP", 1, 16, 1, imageBlocks, dev); break;
    case 0xF4:
    case 0xED:
        partitions(r, j, "QMP", 1, 16, 1, imageBlocks, dev);
        for (std::uint32_t k = 1; k <= 16; ++k)
            if (!chance(r, 2)) j.settings.push_back({"QMP Partition " + num(k) + " Attribute", num(below(r, 4))});
        break;
    case 0xF3:
    case 0xF9: {
        // The multi-bad-block-scheme partitions: Start, Length, Size from
        // partition 0, and the runs' settings.
        const std::uint32_t count = 1 + below(r, 4);
        std::uint32_t at = 0;
        const std::uint32_t span = std::max<std::uint32_t>(imageBlocks + 8, 16);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::string base = "ALG_MBBS: Partition " + num(k) + " ";
            std::uint32_t size = 2 * (1 + below(r, std::max<std::uint32_t>(span / count / 2, 1)));
            std::uint32_t length = size - below(r, std::min<std::uint32_t>(size, 3));
            if (chance(r, 5)) length = size + 1;
            if (chance(r, 5)) size = dev.blocks;
            j.settings.push_back({base + "Start", num(at)});
            j.settings.push_back({base + "Length", num(length)});
            j.settings.push_back({base + "Size", num(size)});
            at += size;
        }
        if (chance(r, 40)) one(r, j, "ALG_MBBS: BBS 0 partition", {"0", "1"}, {"16", "0xFFFFFFFF"});
        if (j.scheme.id == 0xF3 && chance(r, 40)) one(r, j, "ALG_MBBS: BBS 1 partition", {"1", "2", "15"}, {"16"});
        if (j.scheme.id == 0xF9) {
            if (chance(r, 50)) one(r, j, "MBBS BCH4: Blocks Group for U-Boot", {"1", "2", "3"}, {"0", past});
            if (chance(r, 30)) one(r, j, "MBBS BCH4: BB-Table Init Version", {"0", "5"}, {"256"});
            if (chance(r, 30)) one(r, j, "BB-Table reserved block number", {"2", "4", "8"}, {"0", "1", past});
            if (chance(r, 20)) one(r, j, "BB-Table location", {num(dev.blocks - 1), num(dev.blocks - 5)}, {blocks});
            if (chance(r, 30)) one(r, j, "bad block detection", {"2"}, {"1"});
        }
        break;
    }
    case 0x42:
    case 0x95:
    case 0xD7: {
        const std::uint32_t n = 1 + below(r, 4);
        j.settings.push_back(
            {"SMP Partition Number", chance(r, 5) ? pick(r, std::vector<std::string>{"0", "29"}) : num(n)});
        partitions(r, j, "SMP", 1, n, dev.pagesPerBlock, imageBlocks, dev);
        break;
    }
    case 0x6B:
        one(r, j, "Blocks of Private Area", {num(imageBlocks + 1), num(imageBlocks + 10), "100"},
            {"0", blocks, past, "0xFFFFFFFF"});
        break;
    case 0x9:
    case 0x2B:
    case 0x38:
        if (chance(r, 60)) one(r, j, "EFS: Image Start block", {num(imageBlocks / 2), "1"}, {blocks, "0xFFFFFFFF"});
        if (chance(r, 60))
            one(r, j, "EFS: Device Start block", {num(imageBlocks / 2 + 2), "4"}, {blocks, "0xFFFFFFFF"});
        if (chance(r, 40)) one(r, j, "EFS: Boot/Code Partition Size", {"1", "2"}, {blocks, "0xFFFFFFFF"});
        break;
    case 0x5E:
    case 0x58:
        if (j.scheme.id == 0x5E || chance(r, 50)) {
            one(r, j, "Required good block area: Start block", {"0", "1", num(imageBlocks / 2)},
                {blocks, "0xFFFFFFFF"});
            one(r, j, "Required good block area: Number of blocks", {"1", "2", "4"}, {"0", blocks, "0xFFFFFFFF"});
        }
        break;
    case 0x3C:
        if (std::none_of(j.settings.begin(), j.settings.end(),
                         [](const auto& kv) { return kv.first == "Bad Block Marker Offset"; }))
            one(r, j, "Bad Block Marker Offset", {"0", "5", "31"}, {"32", "0xFFFFFFFF"});
        break;
    case 0xF7:
        if (chance(r, 50))
            one(r, j, "Special partition end block", {num(imageBlocks + 5), "1000"}, {"0", past, "0xFFFFFFFF"});
        break;
    default: break;
    }
}

void faults(Rng& r, Job& j, const Device& dev, std::uint32_t imageBlocks) {
    const std::uint32_t n = chance(r, 60) ? 0 : 1 + below(r, 3);
    const std::uint32_t span = std::max<std::uint32_t>(imageBlocks + 4, 8);
    for (std::uint32_t k = 0; k < n; ++k) {
        const int s = 1 + static_cast<int>(below(r, 4));
        const std::uint32_t b = below(r, span), p = below(r, dev.pagesPerBlock);
        switch (below(r, 5)) {
        case 0: j.faults.push_back("program:" + num(s) + ":" + num(b) + ":" + num(p)); break;
        case 1: j.faults.push_back("erase:" + num(s) + ":" + num(b)); break;
        case 2: {
            // Mostly in the image's data, where the verify must find it.
            const std::uint32_t at = imageBlocks && chance(r, 70) ? below(r, imageBlocks) : b;
            j.faults.push_back("flip:" + num(s) + ":" + num(at) + ":" + num(p) + ":" + num(below(r, 2112)) + ":" +
                               num(1u << below(r, 16)));
            break;
        }
        case 3: j.faults.push_back("wear:" + num(s) + ":" + num(b) + ":" + num(1 + below(r, 4))); break;
        default: j.faults.push_back("busy:" + num(s)); break;
        }
        if (std::find(j.faultSockets.begin(), j.faultSockets.end(), s) == j.faultSockets.end())
            j.faultSockets.push_back(s);
    }
}

// Most patterns fall among the image's blocks, where they move data.
// A job that a second one follows keeps its bad blocks near the start:
// the second job loads the devices' contents up to their last marked block.
void badBlocks(Rng& r, Job& j, const Device& dev, std::uint32_t imageBlocks) {
    const std::uint32_t near = imageBlocks + 4;
    const std::uint32_t blocks = j.second ? 64 : dev.blocks;
    for (int s = 1; s <= 4; ++s) {
        std::set<std::uint32_t> v;
        switch (below(r, 12)) {
        case 0:
        case 1:
        case 7:
        case 8:
        case 9:
        case 10: break;  // none
        case 2:
            for (int k = 0; k < 3; ++k) v.insert(1 + below(r, chance(r, 70) ? near : 40));
            break;
        case 3: {
            const std::uint32_t at = 1 + below(r, chance(r, 70) ? near : 30);
            for (std::uint32_t b = at; b < at + 2 + below(r, 6); ++b) v.insert(b);
            break;
        }
        case 4:
            v.insert(0);
            v.insert(2 + below(r, 10));
            break;  // block 0
        case 5:
            v.insert(blocks - 1);
            v.insert(blocks - 2 - below(r, 20));
            break;
        default:
            for (std::uint32_t k = 0; k < dev.maxBad + 1 + below(r, 3); ++k) v.insert(below(r, blocks));
            break;
        }
        std::string list;
        for (std::uint32_t b : v) list += (list.empty() ? "" : ",") + num(b);
        if (!list.empty()) j.bad[s].push_back(num(s) + ":" + list);
    }
    if (!j.second && chance(r, 10)) j.randomBad = 1 + below(r, 30);
}

std::uint64_t imageSize(Rng& r, const Device& dev, std::uint32_t maxBlocks) {
    switch (below(r, 10)) {
    case 0: return 2;  // one word, the smallest image (an empty one is refused)
    case 1: return dev.pageBytes * (1 + below(r, 3)) + 2 * below(r, dev.pageBytes / 2);  // partial page
    case 2: return chance(r, 20) ? 1 + 2 * below(r, 5000) : 2 + 2 * below(r, 5000);      // odd, or small
    default: return std::uint64_t(dev.blockBytes()) * (1 + below(r, maxBlocks));
    }
}

std::vector<std::string> opsList(Rng& r) {
    static const std::vector<std::vector<std::string>> t = {
        {"erase", "blank", "program", "verify"},
        {"erase", "program", "verify"},
        {"erase", "program", "verify", "read"},
        {"id", "erase", "blank", "program", "verify"},
        {"program", "verify"},
        {"erase", "blank"},
        {"read"},
    };
    return chance(r, 70) ? t[0] : pick(r, t);
}

}  // namespace

Job draw(std::uint64_t seed, const std::vector<SchemeInfo>& schemes, const Device& dev, std::uint32_t maxBlocks) {
    Rng r(seed * 0x9E3779B97F4A7C15ull + 0x5EED);
    Job j;
    j.seed = seed;
    j.scheme = pick(r, schemes);
    j.imageBytes = imageSize(r, dev, maxBlocks);
    j.imageSeed = static_cast<std::uint32_t>(r());
    const std::uint32_t imageBlocks =
        static_cast<std::uint32_t>((j.imageBytes + dev.blockBytes() - 1) / dev.blockBytes());
    j.settings.push_back({"Bad block handling type", num(j.scheme.id)});
    for (const SettingValues& s : commonSettings()) {
        if (!chance(r, 15)) continue;
        const bool odd = !s.implausible.empty() && chance(r, 8);
        j.settings.push_back({s.name, odd ? pick(r, s.implausible) : pick(r, s.plausible)});
    }
    schemeSettings(r, j, imageBlocks, dev);
    j.second = chance(r, 15);
    badBlocks(r, j, dev, imageBlocks);
    faults(r, j, dev, imageBlocks);
    j.fpga = pick(r, std::vector<std::string>{"standard", "accelerated", "streaming"});
    if (chance(r, 20)) {
        j.sockets.clear();
        for (int s = 1; s <= 4; ++s)
            if (chance(r, 50)) j.sockets.push_back(s);
        if (j.sockets.empty()) j.sockets.push_back(1 + static_cast<int>(below(r, 4)));
    }
    j.ops = opsList(r);
    // A bit flip shows on every read of its page, so a blank check finds it
    // before anything is programmed there: most jobs with one go without a
    // blank check, and the verify is what must find it.
    const bool flip =
        std::any_of(j.faults.begin(), j.faults.end(), [](const std::string& f) { return f.rfind("flip:", 0) == 0; });
    if (flip && chance(r, 70)) j.ops.erase(std::remove(j.ops.begin(), j.ops.end(), "blank"), j.ops.end());
    j.lowFirst = chance(r, 15);
    if (j.second) {
        j.secondImageBytes = imageSize(r, dev, maxBlocks);
        j.secondImageSeed = static_cast<std::uint32_t>(r());
        j.secondOps = opsList(r);
    }
    return j;
}

std::vector<std::string> Job::args(const std::string& dir, bool secondJob, bool withFaults, bool withDump) const {
    std::vector<std::string> a;
    const std::uint64_t bytes = secondJob ? secondImageBytes : imageBytes;
    const std::uint32_t iseed = secondJob ? secondImageSeed : imageSeed;
    a.push_back("--random-image");
    a.push_back(num(bytes) + ":" + num(iseed));
    for (const auto& [name, value] : settings) {
        a.push_back("--set");
        a.push_back(name + "=" + value);
    }
    std::string list;
    for (const std::string& o : secondJob ? secondOps : ops) list += (list.empty() ? "" : ",") + o;
    a.push_back("--ops");
    a.push_back(list);
    std::string socks;
    for (int s : sockets) socks += (socks.empty() ? "" : ",") + num(s);
    a.push_back("--sockets");
    a.push_back(socks);
    // The second job runs on the same devices: their factory bad blocks
    // are the same, on top of what the first job left on them.
    {
        for (int s = 1; s <= 4; ++s)
            for (const std::string& b : bad[s]) {
                a.push_back("--bad");
                a.push_back(b);
            }
        if (randomBad) {
            a.push_back("--random-bad");
            a.push_back(num(randomBad));
            a.push_back("--seed");
            a.push_back(num(seed & 0xFFFFFFFF));
        }
    }
    if (secondJob) {
        a.push_back("--start-from");
        a.push_back(dir + "/first");
    }
    if (withFaults)
        for (const std::string& f : faults) {
            a.push_back("--fail");
            a.push_back(f);
        }
    a.push_back("--fpga");
    a.push_back(fpga);
    if (lowFirst) {
        a.push_back("--word-order");
        a.push_back("low-first");
    }
    const std::string out = dir + (secondJob ? "/second" : "/first");
    if (!secondJob && second && withDump) {
        a.push_back("--dump");
        a.push_back(out);
    }
    a.push_back("--report");
    a.push_back(out + ".json");
    a.push_back("--quiet");
    return a;
}

std::uint64_t blockHash(const std::uint8_t* data, std::size_t bytes) {
    bool erased = true;
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < bytes; ++i) {
        erased = erased && data[i] == 0xFF;
        h = (h ^ data[i]) * 0x100000001b3ull;
    }
    return erased ? 0 : (h ? h : 1);
}

std::string commandLine(const std::vector<std::string>& args) {
    std::string s = "nandprog";
    for (const std::string& a : args) {
        const bool plain = !a.empty() && a.find_first_not_of(
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.,:/=") ==
                                             std::string::npos;
        if (plain) {
            s += " " + a;
        } else {
            std::string q = "'";
            for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
            s += " " + q + "'";
        }
    }
    return s;
}

}  // namespace soak
