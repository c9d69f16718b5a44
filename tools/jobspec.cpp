#include "tools/jobspec.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

namespace nandprog {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

std::uint32_t number(const std::string& text, const std::string& what) {
    std::uint32_t v;
    if (!parseNumber(text, &v)) throw UsageError("bad number '" + text + "' in " + what);
    return v;
}

int socketNumber(const std::string& text, const std::string& what) {
    const std::uint32_t s = number(text, what);
    if (s < 1 || s > 4) throw UsageError("socket " + text + " in " + what + " is not 1 to 4");
    return static_cast<int>(s);
}

const char* const kOps[] = {"id", "erase", "blank", "program", "verify", "read"};

}  // namespace

JobSpec parseCommandLine(int argc, char** argv) {
    JobSpec spec;
    if (argc <= 1) {
        spec.demo = true;
        return spec;
    }
    CLI::App app{"nandprog: runs a programming job on four simulated sockets"};
    std::vector<std::string> sets, bads, fails;
    std::string ops, sockets, fpga = "standard", wordOrder = "high-first", randomImage;
    app.add_option("image", spec.image, "image file (blocks of pages, main then spare words)");
    app.add_flag("--demo", spec.demo, "run the built-in demonstration job");
    app.add_option("--random-image", randomImage, "a random image of BYTES bytes drawn from SEED, as BYTES:SEED");
    // --set, --bad and --fail take one value each time they are given, so the
    // image may follow them.
    app.add_option("--set", sets, "a setting, Name=value (repeatable)")->allow_extra_args(false);
    app.add_option("--settings", spec.settingsFile, "file of 'Name = value' lines");
    app.add_option("--ops", ops, "operations: id,erase,blank,program,verify,read");
    app.add_option("--sockets", sockets, "sockets to use, e.g. 1,3 (default all)");
    app.add_option("--bad", bads, "factory bad blocks, SOCKET:BLOCK,BLOCK... (repeatable)")->allow_extra_args(false);
    app.add_option("--random-bad", spec.randomBad, "factory bad blocks at random on each socket");
    app.add_option("--seed", spec.seed, "seed of --random-bad");
    app.add_option("--fail", fails, "injected failure: program:SOCKET:BLOCK:PAGE or erase:SOCKET:BLOCK (repeatable)")
        ->allow_extra_args(false);
    app.add_option("--fpga", fpga, "standard, accelerated or streaming");
    app.add_option("--word-order", wordOrder, "byte order of the image's 16-bit words: high-first or low-first");
    app.add_option("--start-from", spec.startFrom, "folder of socketN.bin dumps to start from");
    app.add_option("--dump", spec.dump, "folder for socketN.bin dumps after the job");
    app.add_option("--report", spec.report, "JSON report file");
    app.add_option("--read-out", spec.readOut,
                   "file for what read finds on the socket it reads (the first one still active)");
    app.add_flag("--quiet", spec.quiet, "print only the summary");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested(app.help());
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }

    if (!spec.settingsFile.empty()) spec.settings = parseSettingsFile(spec.settingsFile);
    for (const std::string& s : sets) spec.settings.push_back(parseSetting(s));

    if (!ops.empty()) {
        spec.ops.clear();
        for (const std::string& op : split(ops, ',')) {
            if (std::find(std::begin(kOps), std::end(kOps), op) == std::end(kOps))
                throw UsageError("unknown operation '" + op + "' (id, erase, blank, program, verify, read)");
            spec.ops.push_back(op);
        }
    }
    if (!sockets.empty()) {
        spec.sockets.clear();
        for (const std::string& s : split(sockets, ',')) {
            const int n = socketNumber(s, "--sockets");
            if (std::find(spec.sockets.begin(), spec.sockets.end(), n) == spec.sockets.end()) spec.sockets.push_back(n);
        }
    }
    for (const std::string& b : bads) {
        const std::size_t colon = b.find(':');
        if (colon == std::string::npos) throw UsageError("--bad " + b + ": expected SOCKET:BLOCK,BLOCK...");
        const int s = socketNumber(b.substr(0, colon), "--bad");
        for (const std::string& blk : split(b.substr(colon + 1), ',')) spec.bad[s].push_back(number(blk, "--bad"));
    }
    for (const std::string& f : fails) {
        const std::vector<std::string> parts = split(f, ':');
        Fault fault{};
        if (parts.size() == 4 && parts[0] == "program") {
            fault.kind = Fault::Program;
            fault.page = number(parts[3], "--fail");
        } else if (parts.size() == 3 && parts[0] == "erase") {
            fault.kind = Fault::Erase;
        } else if (parts.size() == 6 && parts[0] == "flip") {
            fault.kind = Fault::Flip;
            fault.page = number(parts[3], "--fail");
            fault.column = number(parts[4], "--fail");
            fault.value = number(parts[5], "--fail");
            if (fault.value == 0 || fault.value > 0xFFFF) throw UsageError("--fail " + f + ": the mask is 1 to 0xFFFF");
        } else if (parts.size() == 4 && parts[0] == "wear") {
            fault.kind = Fault::Wear;
            fault.value = number(parts[3], "--fail");
        } else if (parts.size() == 2 && parts[0] == "busy") {
            fault.kind = Fault::Busy;
        } else {
            throw UsageError("--fail " + f +
                             ": expected program:SOCKET:BLOCK:PAGE, erase:SOCKET:BLOCK, "
                             "flip:SOCKET:BLOCK:PAGE:COLUMN:MASK, wear:SOCKET:BLOCK:READS or busy:SOCKET");
        }
        fault.socket = socketNumber(parts[1], "--fail");
        if (parts.size() > 2) fault.block = number(parts[2], "--fail");
        spec.faults.push_back(fault);
    }
    if (fpga == "standard")
        spec.fpga = FpgaKind::Standard;
    else if (fpga == "accelerated")
        spec.fpga = FpgaKind::Accelerated;
    else if (fpga == "streaming")
        spec.fpga = FpgaKind::Streaming;
    else
        throw UsageError("--fpga " + fpga + ": expected standard, accelerated or streaming");
    if (wordOrder == "high-first")
        spec.imageLowByteFirst = false;
    else if (wordOrder == "low-first")
        spec.imageLowByteFirst = true;
    else
        throw UsageError("--word-order " + wordOrder + ": expected high-first or low-first");
    if (!randomImage.empty()) {
        const std::size_t colon = randomImage.find(':');
        std::uint32_t bytes = 0;
        if (colon == std::string::npos || !parseNumber(randomImage.substr(0, colon), &bytes) ||
            !parseNumber(randomImage.substr(colon + 1), &spec.randomImageSeed))
            throw UsageError("--random-image " + randomImage + ": expected BYTES:SEED");
        if (!spec.image.empty()) throw UsageError("both an image file and --random-image given");
        spec.randomImage = true;
        spec.randomImageBytes = bytes;
    }
    if (!spec.demo && !spec.randomImage && spec.image.empty()) throw UsageError("no image file given (or --demo)");
    return spec;
}

}  // namespace nandprog
