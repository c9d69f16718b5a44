/*
 * Renders a finished job twice from one JobOutcome: printSummary as text with a table of steps by
 * sockets, writeReport as a single JSON object. Both take a step's verdict for a socket from
 * laneStatus, which builds it from the failure reports through opName, locationOf and resultName,
 * so the two outputs agree on it. Sockets are numbered 1 to 4 while the masks count lanes from bit
 * 0, with socket s on lane 4 - s. The outcome is only read and nothing is kept here between calls.
 */
#include "tools/report.h"

#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

namespace nandprog {

namespace {

const char* opName(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
    case AlgorithmTypes::ID_CHECK: return "id check";
    case AlgorithmTypes::BLANK_CHECK: return "blank check";
    case AlgorithmTypes::ERASE: return "erase";
    case AlgorithmTypes::PROGRAM: return "program";
    case AlgorithmTypes::VERIFY: return "verify";
    case AlgorithmTypes::READ: return "read";
    case AlgorithmTypes::BADBLOCK_CHECK: return "bad-block check";
    default: return "operation";
    }
}

// The whole step's result code in words. A code without a case reads "failed", so the raw number
// stays in the JSON beside this text.
const char* resultName(u32 r) {
    switch (r) {
    case 0: return "ok";
    case 1: return "stopped by the operator";
    case 2: return "timed out or not supported";
    case 3: return "blank check failed";
    case 6: return "program failed";
    case 10: return "erase failed";
    case 11: return "verify failed";
    case 12: return "read failed";
    default: return "failed";
    }
}

std::string hex(u32 v) {
    std::ostringstream os;
    os << "0x" << std::hex << std::uppercase << v;
    return os.str();
}

// Where a failure report says the failure was: the block, and the page for
// the operations on pages; nothing for the others (an ID check, the bad-block
// findings of a power-up).
struct Location {
    u32 block;
    // Empty for an erase, which fails as a whole block.
    std::optional<u32> page;
};
std::optional<Location> locationOf(const sim::Host::FailReport& r, u32 pagesPerBlock) {
    // The block sits above the low 12 bits: address 0x5043 gives block 5 and low 0x43, which is
    // 67.
    const u32 block = r.address >> 12, low = r.address & 0xFFF;
    switch (r.op) {
    case AlgorithmTypes::ERASE: return Location{block, std::nullopt};
    case AlgorithmTypes::BLANK_CHECK:
    case AlgorithmTypes::VERIFY:
        // A compare that fails at a word may add the word's index to the
        // page (the standard path's blank check): the page is then the one
        // the device had read. A device already on a later page (a pipelined
        // compare) leaves the address as it is.
        if (r.deviceRow && *r.deviceRow / pagesPerBlock == block && *r.deviceRow % pagesPerBlock <= low)
            return Location{block, *r.deviceRow % pagesPerBlock};
        // With 64 pages per block and address 0x5043, device row 323 is block 5 page 3, and as 3
        // <= 67 page 3 was returned above. With address 0x5002 and row 325 the device is on page
        // 5, past page 2, so page 2 is reported here.
        return Location{block, low};
    case AlgorithmTypes::PROGRAM: return Location{block, low};
    default: return std::nullopt;
    }
}

std::string locationText(const Location& l) {
    std::string s = "block " + std::to_string(l.block);
    // This tests whether a page is present, not its value, so page 0 is printed.
    if (l.page) s += " page " + std::to_string(*l.page);
    return s;
}

// Why lane failed in the step, in words.
std::string laneStatus(const sim::StepResult& s, int lane, u32 pagesPerBlock) {
    const u8 bit = static_cast<u8>(1u << lane);
    // A lane that was not in the step gets a dash, neither pass nor fail.
    if (!s.ran || !(s.lanesBefore & bit)) return "-";
    if (s.lanesFailed & bit) {
        // The first report naming the lane gives the reason; writeReport lists the later ones too.
        for (const auto& r : s.reports) {
            if (r.lanes & bit) {
                std::string why = std::string("FAIL ") + opName(r.op);
                if (const std::optional<Location> at = locationOf(r, pagesPerBlock)) why += " at " + locationText(*at);
                return why;
            }
        }
        return "FAIL";
    }
    // The error and the result belong to the whole step, so they mark every lane that took part.
    // They come after the lane's own failure, which says more.
    if (s.error) return "FAIL error " + std::to_string(s.error->code);
    if (s.result) return std::string("FAIL ") + resultName(s.result);
    return "pass";
}

std::string blockList(const std::vector<std::uint32_t>& v) {
    if (v.empty()) return "none";
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Eight blocks are printed in full; with nine, the first eight are followed by ", ... (9
        // in all)".
        if (i == 8) return s + ", ... (" + std::to_string(v.size()) + " in all)";
        s += (i ? ", " : "") + std::to_string(v[i]);
    }
    return s;
}

}  // namespace

std::string describeError(const sim::HostError& e) {
    std::string s = "error " + std::to_string(e.code) + " in " + e.file + " line " + std::to_string(e.line);
    if (e.text) {
        // Line ends are trimmed from a copy so that callers can go on writing on the same line.
        std::string t = *e.text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        s += ": " + t;
    }
    return s;
}

void printSummary(std::ostream& os, const JobSpec& spec, const JobOutcome& out, bool withLog) {
    if (withLog && !out.eventLog.empty()) {
        os << "Event log:\n";
        for (const std::string& l : out.eventLog) {
            os << "  " << l;
            if (l.empty() || l.back() != '\n') os << '\n';
        }
        os << '\n';
    }
    const sim::NandGeometry& g = out.geometry;
    os << "Device: " << g.blocks << " blocks of " << g.pagesPerBlock << " pages of " << g.mainUnits * g.unitBytes()
       << " + " << g.spareUnits * g.unitBytes() << " bytes, " << int(g.busWidth) << "-bit bus\n";
    os << "Image: " << out.imageBytes << " bytes (" << out.imageBlocks << " blocks)\n";
    // Columns of at least 34 characters, a blank between any two.
    const auto cell = [&os](const std::string& text) {
        // "pass" gets 30 blanks to fill 34 characters. A text of 40 gets one blank and pushes the
        // rest of its row to the right.
        os << text << std::string(text.size() < 33 ? 34 - text.size() : 1, ' ');
    };
    // The left alignment stays set on the stream for the step rows below, but setw holds for one
    // item and is repeated in each row.
    os << std::left << std::setw(12) << "step";
    for (int s = 1; s <= 4; ++s)
        if (out.sockets[s].used) cell("socket " + std::to_string(s));
    os << '\n';
    for (const sim::StepResult& st : out.steps) {
        os << std::setw(12) << sim::stepName(st.step);
        for (int s = 1; s <= 4; ++s)
            if (out.sockets[s].used) cell(laneStatus(st, 4 - s, out.geometry.pagesPerBlock));
        os << '\n';
    }
    os << '\n';
    for (int s = 1; s <= 4; ++s) {
        const SocketOutcome& so = out.sockets[s];
        if (!so.used) continue;
        os << "socket " << s << ": factory bad blocks " << blockList(so.factoryBad) << "; " << so.blocksWritten
           << " blocks hold data";
        if (!so.map.empty()) {
            // The test counts a moved block and keeps only the first pair: 0 -> 0, 1 -> 2, 2 -> 3
            // gives two moved, first 1 -> 2.
            std::uint32_t moved = 0;
            std::pair<std::uint32_t, std::uint32_t> first{0, 0};
            for (const auto& [l, p] : so.map)
                if (l != p && moved++ == 0) first = {l, p};
            os << "; " << so.map.size() << " image blocks found on the device";
            if (moved) os << ", " << moved << " of them moved (first: " << first.first << " -> " << first.second << ")";
        }
        // Runner::mapBlocks fills this list only when the job includes a program step.
        if (!so.notProgrammed.empty())
            os << "; " << so.notProgrammed.size()
               << " image blocks holding data not programmed: " << blockList(so.notProgrammed);
        os << '\n';
    }
    // Socket 0 means that no read step named a socket.
    if (out.readSocket) os << "read: socket " << out.readSocket << '\n';
    if (out.error) os << "\n" << describeError(*out.error) << '\n';
    os << "\nTime on the programmer: " << std::fixed << std::setprecision(3) << out.deviceSeconds << " s\n";
    os << (out.passed() ? "PASS: every socket passed every step\n" : "FAIL: see the table above\n");
    (void)spec;
}

void writeReport(std::ostream& os, const JobSpec& spec, const JobOutcome& out) {
    using nlohmann::json;
    json j;
    j["image"] = {{"file", spec.demo ? "(demonstration)" : spec.image},
                  {"bytes", out.imageBytes},
                  {"blocks", out.imageBlocks}};
    const sim::NandGeometry& g = out.geometry;
    j["device"] = {{"blocks", g.blocks},
                   {"pages_per_block", g.pagesPerBlock},
                   {"main_bytes", g.mainUnits * g.unitBytes()},
                   {"spare_bytes", g.spareUnits * g.unitBytes()},
                   {"bus_width", g.busWidth}};
    j["passed"] = out.passed();
    j["device_seconds"] = out.deviceSeconds;
    // Starts as an object because a default json value is null; without settings the report then
    // shows {}. A name set twice keeps its last value.
    json settings = json::object();
    for (const Setting& s : spec.settings) {
        if (std::holds_alternative<std::uint32_t>(s.value))
            settings[s.name] = std::get<std::uint32_t>(s.value);
        else
            settings[s.name] = std::get<std::string>(s.value);
    }
    j["settings"] = settings;
    json steps = json::array();
    for (const sim::StepResult& st : out.steps) {
        json e = {{"step", sim::stepName(st.step)},
                  {"ran", st.ran},
                  {"result", st.result},
                  {"result_text", resultName(st.result)},
                  {"seconds", st.seconds}};
        // The key is left out when the step had no error, while an error without text has a null
        // text.
        if (st.error) {
            e["error"] = {{"code", st.error->code},
                          {"line", st.error->line},
                          {"file", st.error->file},
                          {"text", st.error->text ? json(*st.error->text) : json(nullptr)}};
        }
        json reports = json::array();
        for (const auto& r : st.reports) {
            // A mask of 1010 in binary has lanes 1 and 3, giving sockets 3 and 1 in that order.
            json sockets = json::array();
            for (int lane = 0; lane < 4; ++lane)
                if (r.lanes & (1u << lane)) sockets.push_back(4 - lane);
            json report = {{"operation", opName(r.op)}, {"sockets", sockets}, {"address", hex(r.address)}};
            // Operations without a location get no block or page key; the raw address is there in
            // either case.
            if (const std::optional<Location> at = locationOf(r, g.pagesPerBlock)) {
                report["block"] = at->block;
                if (at->page) report["page"] = *at->page;
            }
            report["data"] = r.data;
            reports.push_back(report);
        }
        e["failure_reports"] = reports;
        json per = json::object();
        for (int s = 1; s <= 4; ++s)
            if (out.sockets[s].used) per[std::to_string(s)] = laneStatus(st, 4 - s, out.geometry.pagesPerBlock);
        e["sockets"] = per;
        e["event_log"] = st.log;
        steps.push_back(e);
    }
    j["steps"] = steps;
    json sockets = json::object();
    for (int s = 1; s <= 4; ++s) {
        const SocketOutcome& so = out.sockets[s];
        if (!so.used) continue;
        // JSON keys are strings, so logical block numbers become text and sort as text: "10" comes
        // before "2".
        json m = json::object();
        for (const auto& [l, p] : so.map) m[std::to_string(l)] = p;
        // A job error fails every used socket. Otherwise only steps that ran with this lane count,
        // so a failure on socket 2 alone (lane 2, mask 4) leaves the others passed while the job's
        // own "passed" is false.
        bool passed = !out.error;
        for (const sim::StepResult& st : out.steps)
            if (st.ran && (st.lanesBefore & (1u << (4 - s))) && !st.lanePassed(4 - s)) passed = false;
        sockets[std::to_string(s)] = {{"passed", passed},
                                      {"factory_bad_blocks", so.factoryBad},
                                      {"blocks_with_data", so.blocksWritten},
                                      {"logical_to_physical", m},
                                      {"strict_violations", so.violations},
                                      {"image_blocks_not_programmed", so.notProgrammed}};
    }
    j["sockets"] = sockets;
    j["read_socket"] = out.readSocket ? json(out.readSocket) : json(nullptr);
    j["event_log"] = out.eventLog;
    // Runner::run takes these counts after disconnecting the module, so they show what remained
    // after the job.
    j["host"] = {{"buffers_outstanding", out.buffersOutstanding},
                 {"buffer_faults", out.bufferFaults},
                 {"pool_blocks", out.poolBlocks}};
    if (out.error)
        j["error"] = {{"code", out.error->code},
                      {"line", out.error->line},
                      {"file", out.error->file},
                      {"text", out.error->text ? json(*out.error->text) : json(nullptr)}};
    // The text is built in full before it is written. Strings must be valid UTF-8, or dump throws
    // and os receives nothing.
    os << j.dump(2) << '\n';
}

}  // namespace nandprog
