#include "tools/soak/check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "tools/randimage.h"
#include "tools/settings.h"

namespace soak {

namespace {

using json = nlohmann::json;

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The block hashes the run recorded for a socket (empty when none).
std::vector<std::uint64_t> flashOf(const RunResult& run, bool secondJob, int socket) {
    std::ifstream in(run.dir + (secondJob ? "/second.flash" : "/first.flash"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int s = 0;
        ls >> s;
        if (s != socket) continue;
        std::vector<std::uint64_t> out;
        std::uint64_t h;
        while (ls >> std::hex >> h) out.push_back(h);
        return out;
    }
    return {};
}

bool readReport(const RunResult& run, bool secondJob, json& out) {
    std::ifstream in(run.dir + (secondJob ? "/second.json" : "/first.json"));
    if (!in) return false;
    try {
        in >> out;
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

const std::string* settingOf(const Job& job, const std::string& name) {
    for (const auto& s : job.settings)
        if (s.first == name) return &s.second;
    return nullptr;
}

bool numberOf(const Job& job, const std::string& name, std::uint32_t* v) {
    const std::string* s = settingOf(job, name);
    return s && nandprog::parseNumber(*s, v);
}

bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The bad blocks the module's scan found on a socket, from its power-up
// line "SktN bad blocks= < count> a, b,": the settings decide where marks
// are read, so they, not the device's factory list, decide what is skipped.
bool scannedBad(const json& report, int socket, std::set<std::uint32_t>& out) {
    if (!report.contains("event_log")) return false;
    const std::string head = "Skt" + std::to_string(socket) + " bad blocks= <";
    bool found = false;
    for (const auto& e : report["event_log"]) {
        const std::string line = e.get<std::string>();
        if (line.rfind(head, 0) != 0) continue;
        std::istringstream in(line.substr(head.size()));
        std::size_t count = 0;
        char c = 0;
        if (!(in >> count >> c) || c != '>') continue;
        std::set<std::uint32_t> blocks;
        std::uint32_t b = 0;
        while (in >> b) {
            blocks.insert(b);
            in >> c;
        }
        if (blocks.size() != count) continue;
        out = blocks;
        found = true;
    }
    return found;
}

// Whether a device's complaint is about a block a fault was injected on:
// marking a block that failed as bad programs over what it holds.
bool onFaultyBlock(const Job& job, int socket, const std::string& what) {
    const auto at = what.find(" at block ");
    if (at == std::string::npos) return false;
    const std::string block = what.substr(at + 10, what.find(' ', at + 10) - (at + 10));
    for (const std::string& f : job.faults) {
        std::istringstream in(f);
        std::string kind, s, b;
        if (!std::getline(in, kind, ':') || !std::getline(in, s, ':') || !std::getline(in, b, ':')) continue;
        if (kind != "busy" && kind != "flip" && s == std::to_string(socket) && b == block) return true;
    }
    return false;
}

// Whether the job's steps leave a flash an independent reader can predict
// for a socket that passed: it was programmed and verified on a device that
// was erased first (or fresh).
bool predictable(const std::vector<std::string>& ops, bool secondJob) {
    const auto at = [&](const char* op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    const auto n = static_cast<std::ptrdiff_t>(ops.size());
    const auto prog = at("program"), ver = at("verify"), erase = at("erase");
    if (prog == n || ver == n || ver < prog) return false;
    return !secondJob || erase < prog;
}

// Each logical block of the image and where the scheme must have put it on
// a socket with the given bad blocks, where the scheme's rules are plain
// enough to say; empty when there is no such reader for the scheme.
std::vector<std::pair<std::uint32_t, std::uint32_t>> expectedPlacement(const Job& job, std::uint32_t imageBlocks,
                                                                       const std::set<std::uint32_t>& bad,
                                                                       const Device& dev, bool* known) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    *known = true;
    const std::uint32_t id = job.scheme.id;
    if (id == 0) {
        for (std::uint32_t b = 0; b < imageBlocks; ++b)
            if (!bad.count(b)) out.push_back({b, b});
        return out;
    }
    if (id == 1 || id == 0xB5 || id == 0x17 || id == 0xC0 || id == 0xFB || id == 0x5E || id == 0x58 || id == 0x3C ||
        id == 0x96 || id == 0x92) {
        std::uint32_t maxBad = dev.maxBad;
        numberOf(job, "BB: max allowed", &maxBad);
        if (maxBad >= dev.blocks) return out;
        const std::uint32_t n = std::min(imageBlocks, dev.blocks - maxBad);
        std::uint32_t phys = 0;
        for (std::uint32_t l = 0; l < n; ++l, ++phys) {
            while (phys < dev.blocks && bad.count(phys)) ++phys;
            if (phys >= dev.blocks) break;
            out.push_back({l, phys});
        }
        return out;
    }
    if (id == 0x1A || id == 0x74 || id == 0x72 || id == 0x81) {
        for (std::uint32_t k = 1; k <= 16; ++k) {
            const std::string base = "QMP Partition " + std::to_string(k) + " ";
            std::uint32_t start = 0, end = 0, length = 0;
            if (!numberOf(job, base + "Start", &start) || !numberOf(job, base + "End", &end) ||
                !numberOf(job, base + "Length", &length) || start == 0xFFFFFFFFu)
                continue;
            std::uint32_t phys = start;
            for (std::uint32_t l = start; l < start + length && l < imageBlocks; ++l, ++phys) {
                while (phys <= end && bad.count(phys)) ++phys;
                if (phys > end) break;
                out.push_back({l, phys});
            }
        }
        return out;
    }
    *known = false;
    return out;
}

void checkFlash(const Job& job, bool secondJob, const RunResult& run, const json& report, const Device& dev,
                std::vector<std::string>& v) {
    const std::uint64_t bytes = secondJob ? job.secondImageBytes : job.imageBytes;
    const std::vector<std::uint8_t> image =
        nandprog::randomImage(bytes, secondJob ? job.secondImageSeed : job.imageSeed, dev.pageBytes, dev.mainBytes,
                              dev.pagesPerBlock);
    const std::uint32_t bb = dev.blockBytes();
    const std::uint32_t imageBlocks = static_cast<std::uint32_t>((bytes + bb - 1) / bb);
    for (int s : job.sockets) {
        const json& so = report["sockets"][std::to_string(s)];
        if (!so.value("passed", false)) continue;
        if (has(job.faultSockets, s)) {
            bool wear = false;
            for (const std::string& f : job.faults)
                if (f.rfind("wear:" + std::to_string(s) + ":", 0) == 0) wear = true;
            if (wear) continue;  // where the block went bad during the job decides where data went
        }
        std::set<std::uint32_t> bad;
        if (!scannedBad(report, s, bad))
            for (const auto& b : so["factory_bad_blocks"]) bad.insert(b.get<std::uint32_t>());
        bool known = false;
        const auto placement = expectedPlacement(job, imageBlocks, bad, dev, &known);
        if (!known) return;
        const std::vector<std::uint64_t> flash = flashOf(run, secondJob, s);
        if (flash.empty()) {
            v.push_back("no record of socket " + std::to_string(s) + "'s flash");
            return;
        }
        std::vector<std::uint8_t> want(bb, 0xFF);
        for (const auto& [l, p] : placement) {
            std::fill(want.begin(), want.end(), 0xFF);
            const std::uint64_t at = std::uint64_t(l) * bb;
            if (at < image.size())
                std::copy_n(image.begin() + std::ptrdiff_t(at), std::min<std::uint64_t>(bb, image.size() - at),
                            want.begin());
            if (p < flash.size() && flash[p] != blockHash(want.data(), want.size())) {
                v.push_back("socket " + std::to_string(s) + " passed but its block " + std::to_string(p) +
                            " does not hold image block " + std::to_string(l));
                if (v.size() > 4) return;
            }
        }
    }
}

// A setting the job gave, read as a number other than 0.
bool nonZero(const Job& job, const std::string& name) {
    std::uint32_t v = 0;
    return numberOf(job, name, &v) && v != 0;
}

// A factory-bad block that the scan found keeps its mark and is never
// written, unless the job asks for that: "None" handles no bad block (its
// full erase takes the marks, its program writes block for block); zeros go
// over the mark pages of bad blocks with "Fill bad block with zero", "Fill00
// to Initial BB", "NFC MPF" (0x81) and "Multi-Partition w NFC an BBT"
// (0xA0), and type 88 writes its mark page into
// every page of them. Two schemes erase and program a block of their own
// whatever its state: "Skip with Check image ECC" (0xFE) block 0, "MTK
// Android Nand Writer 6516" (0xEE) the device's last block.
void checkFactoryBad(const Job& job, bool secondJob, const RunResult& run, const json& report, const Device& dev,
                     std::vector<std::string>& v) {
    const std::uint32_t id = job.scheme.id;
    const bool none = id == 0;
    const bool mayWrite = none || id == 0x81 || id == 0xA0 || id == 88 || nonZero(job, "Fill bad block with zero") ||
                          nonZero(job, "Fill00 to Initial BB");
    std::ifstream in(run.dir + (secondJob ? "/second.bad" : "/first.bad"));
    std::string what;
    int socket = 0;
    std::uint32_t blk = 0;
    while (in >> socket >> blk >> what) {
        if (!has(job.sockets, socket)) continue;
        std::set<std::uint32_t> scanned;
        if (!scannedBad(report, socket, scanned) || !scanned.count(blk)) continue;
        const bool own = (id == 0xFE && blk == 0) || (id == 0xEE && blk == dev.blocks - 1);
        if ((what == "lost" && none) || (what == "written" && mayWrite) || own) continue;
        v.push_back("socket " + std::to_string(socket) + ": factory-bad block " + std::to_string(blk) +
                    (what == "lost" ? " lost its mark" : " was written"));
        if (v.size() > 4) return;
    }
}

// An injected bit flip in the main area of a page of image data that the
// job programs and verifies fails its socket: the block the report finds
// holding that image block is where the verify read it. Settings that let
// the verify pass over a page or an error bit leave it unchecked.
void checkFlipsFail(const Job& job, bool secondJob, const json& report, const Device& dev,
                    std::vector<std::string>& v) {
    for (const char* n :
         {"Error bits allowed in one page", "Verify Level", "Skip Free Pages", "Skip Last Free Space", "Hardware ECC"})
        if (nonZero(job, n)) return;
    const std::uint64_t bytes = secondJob ? job.secondImageBytes : job.imageBytes;
    for (const std::string& f : job.faults) {
        std::istringstream in(f);
        std::string t;
        std::getline(in, t, ':');
        if (t != "flip") continue;
        std::uint32_t part[5] = {};  // socket, block, page, column, mask
        for (std::uint32_t& x : part)
            if (std::getline(in, t, ':')) x = static_cast<std::uint32_t>(std::stoul(t));
        const int s = static_cast<int>(part[0]);
        const std::uint32_t blk = part[1], page = part[2], column = part[3];
        if (!has(job.sockets, s) || column >= dev.mainBytes / 2) continue;
        const json& so = report["sockets"][std::to_string(s)];
        if (!so.value("passed", false) || !so.contains("logical_to_physical")) continue;
        for (const auto& [l, p] : so["logical_to_physical"].items()) {
            const std::uint64_t log = std::stoull(l);
            if (p.get<std::uint32_t>() != blk ||
                log * dev.blockBytes() + std::uint64_t(page + 1) * dev.pageBytes > bytes)
                continue;
            v.push_back("socket " + std::to_string(s) + " passed with a bit flip injected in block " +
                        std::to_string(blk) + " page " + std::to_string(page) + ", which holds image block " + l);
        }
    }
}

}  // namespace

std::vector<std::string> checkRun(const Job& job, bool secondJob, const RunResult& run, const Device& dev) {
    std::vector<std::string> v;
    if (run.timedOut) return {"the job did not end in time (a hang)"};
    if (run.exitCode < 0) return {"the runner ended by signal " + std::to_string(run.signal)};
    if (run.err.find("Sanitizer") != std::string::npos || run.err.find("runtime error:") != std::string::npos)
        v.push_back("a sanitizer report: " + run.err.substr(0, 400));
    if (run.exitCode > 2) v.push_back("exit status " + std::to_string(run.exitCode) + " (0, 1 or 2 expected)");
    if (run.exitCode == 2) {
        const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
        if (lines != 1 || run.err.size() < 3)
            v.push_back("exit 2 without exactly one line of message: '" + run.err + "'");
        return v;
    }
    json report;
    if (!readReport(run, secondJob, report)) {
        v.push_back("no readable report after exit " + std::to_string(run.exitCode));
        return v;
    }
    if (report.value("passed", false) != (run.exitCode == 0))
        v.push_back("exit " + std::to_string(run.exitCode) +
                    " but the report says passed=" + (report.value("passed", false) ? "true" : "false"));
    if (report.contains("host")) {
        const json& h = report["host"];
        for (const char* k : {"buffers_outstanding", "buffer_faults", "pool_blocks"})
            if (h.value(k, 0) != 0) v.push_back(std::string("host: ") + k + " = " + std::to_string(h.value(k, 0)));
    }
    // A second job that programs without erasing first writes over pages
    // the first one left: the device refusing that is the operator's doing.
    const std::vector<std::string>& ops = secondJob ? job.secondOps : job.ops;
    const auto erase = std::find(ops.begin(), ops.end(), "erase"), prog = std::find(ops.begin(), ops.end(), "program");
    const bool fresh = !secondJob || prog == ops.end() || erase < prog;
    for (int s : job.sockets) {
        const json& so = report["sockets"][std::to_string(s)];
        if (!fresh || !so.contains("strict_violations")) continue;
        for (const auto& e : so["strict_violations"]) {
            const std::string what = e.get<std::string>();
            if (onFaultyBlock(job, s, what)) continue;
            v.push_back("socket " + std::to_string(s) + ": the device saw " + what);
            break;
        }
    }
    checkFactoryBad(job, secondJob, run, report, dev, v);
    if (predictable(secondJob ? job.secondOps : job.ops, secondJob)) {
        checkFlash(job, secondJob, run, report, dev, v);
        checkFlipsFail(job, secondJob, report, dev, v);
    }
    return v;
}

std::vector<std::string> checkFaultsStayPut(const Job& job, const RunResult& faulted, const RunResult& clean) {
    std::vector<std::string> v;
    if (clean.exitCode != 0 && clean.exitCode != 1) return v;
    json a, b;
    if (faulted.exitCode == 2) {
        // The module ends a job once no socket is left to serve: that is
        // the faults' doing only where a socket without one was served
        // without them.
        bool explained = readReport(clean, false, b);
        for (int s : job.sockets)
            if (explained && !has(job.faultSockets, s) && b["sockets"][std::to_string(s)].value("passed", false))
                explained = false;
        if (!explained) v.push_back("a fault injected on some sockets ended the whole job: " + faulted.err);
        return v;
    }
    if (faulted.exitCode != 0 && faulted.exitCode != 1) return v;
    if (!readReport(faulted, false, a) || !readReport(clean, false, b)) return v;
    for (int s : job.sockets) {
        const std::string k = std::to_string(s);
        if (b["sockets"][k].value("passed", false) && !a["sockets"][k].value("passed", false) &&
            !has(job.faultSockets, s))
            v.push_back("socket " + k +
                        " passes without the injected faults and fails with them, but none was injected on it");
    }
    return v;
}

namespace {

// A scheme that logs when it was built ("... was built on Jan  1 2027
// 03:00:55") logs each build's own compile time: the stamp is blanked, so
// two builds of the same source give the same digest.
void blankBuildStamps(json& j) {
    static const std::regex stamp("was built on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    if (j.is_string())
        j = std::regex_replace(j.get<std::string>(), stamp, "was built on -");
    else if (j.is_structured())
        for (auto& e : j) blankBuildStamps(e);
}

}  // namespace

std::uint64_t digest(const RunResult& run) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    };
    mix(reinterpret_cast<const std::uint8_t*>(&run.exitCode), 0);
    const std::string code = std::to_string(run.exitCode);
    mix(reinterpret_cast<const std::uint8_t*>(code.data()), code.size());
    for (const char* part : {"first", "second"}) {
        std::ifstream in(run.dir + "/" + part + ".json");
        if (in) {
            json j;
            try {
                in >> j;
            } catch (const json::exception&) {
            }
            // Wall-clock figures differ from run to run; the rest may not.
            if (j.contains("steps"))
                for (auto& st : j["steps"]) st.erase("seconds");
            j.erase("image");
            blankBuildStamps(j);
            const std::string t = j.dump();
            mix(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
        }
        const auto d = fileBytes(run.dir + "/" + part + ".flash");
        mix(d.data(), d.size());
    }
    return h;
}

}  // namespace soak
