/*
 * Turns the command line into a JobSpec, or throws: HelpRequested carrying the help text,
 * UsageError for input it refuses. The option parser first collects the raw words, and the
 * structured options are then decoded one after another by small helpers that name the option in
 * their messages. Injected failures are driven by one table, which serves parsing, the help, the
 * error text and the printing of a fault. Checks that involve two options come after both have
 * been decoded.
 */
#include "tools/jobspec.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <regex>
#include <stdexcept>

#include "sim/host/DeviceFile.h"

namespace nandprog {

namespace {

// The items of a list an option was given (what: the option and its value,
// as a message names them), none of them empty: an empty list, a doubled or
// a trailing separator is no list an operator meant.
std::vector<std::string> items(const std::string& text, char sep, const std::string& what) {
    // Without this test an empty text would be reported below as an empty item.
    if (text.empty()) throw UsageError(what + ": an empty list");
    std::vector<std::string> out;
    // For "1,3" the first pass takes "1" and moves at to 2; the second finds no separator, takes
    // "3" and returns. For "1," the second pass starts at the end of the text, takes an empty
    // piece and is refused.
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(sep, at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (out.back().empty()) throw UsageError(what + ": an empty item");
        if (next == std::string::npos) return out;
        at = next + 1;
    }
}

std::uint32_t number(const std::string& text, const std::string& what) {
    std::uint32_t v;
    // v is set by parseNumber and is used only after it reports success.
    if (!parseNumber(text, &v)) throw UsageError("bad number " + shown(text) + " in " + what);
    return v;
}

int socketNumber(const std::string& text, const std::string& what) {
    const std::uint32_t s = number(text, what);
    // The range check also makes the cast to int below lossless.
    if (s < 1 || s > 4) throw UsageError("socket " + shown(text) + " in " + what + " is not 1 to 4");
    return static_cast<int>(s);
}

// The accepted spellings for --ops. The error message and the help text in parseCommandLine repeat
// them by hand, so a new operation has to be added there too.
const char* const kOps[] = {"id", "erase", "blank", "program", "verify", "read"};

// The injected failures an operator can name: the kind, then its fields.
struct FaultForm {
    // The first word of a --fail value, compared exactly.
    const char* name;
    Fault::Kind kind;
    // In the order they are written after the name. The words are also keys: faultParse and
    // faultText choose the member of Fault by them, so a renamed word must be changed in both.
    std::vector<std::string> fields;
    const char* meaning;
};
// Each kind has one row here. A field word other than SOCKET, BLOCK, PAGE or COLUMN is stored in
// value, so a row can have at most one such field, as MASK in flip and READS in wear.
const FaultForm kFaultForms[] = {
    {"program", Fault::Program, {"SOCKET", "BLOCK", "PAGE"}, "the page's program fails"},
    {"erase", Fault::Erase, {"SOCKET", "BLOCK"}, "the block's erase fails"},
    {"flip", Fault::Flip, {"SOCKET", "BLOCK", "PAGE", "COLUMN", "MASK"}, "MASK's bits of bus unit COLUMN read inverted"},
    {"wear", Fault::Wear, {"SOCKET", "BLOCK", "READS"}, "the block's mark appears after READS reads of its mark pages"},
    {"busy", Fault::Busy, {"SOCKET"}, "the device never gets ready"},
};

// Gives the pattern an operator types, such as "erase:SOCKET:BLOCK".
std::string formOf(const FaultForm& f) {
    std::string s = f.name;
    for (const std::string& field : f.fields) s += ":" + field;
    return s;
}

// With meanings it makes the help text, as in "busy:SOCKET (the device never gets ready)"; without
// them, the shorter list for the error message.
std::string faultForms(bool withMeaning) {
    std::string s;
    for (const FaultForm& f : kFaultForms) {
        if (!s.empty()) s += withMeaning ? "; " : ", ";
        s += formOf(f);
        if (withMeaning) s += std::string(" (") + f.meaning + ")";
    }
    return s;
}

Fault faultParse(const std::string& text) {
    // items returns at least one piece or throws, so parts[0] exists.
    const std::vector<std::string> parts = items(text, ':', "--fail " + shown(text));
    const FaultForm* form = nullptr;
    // Name and number of fields must both fit: "erase:1:20" has three parts and matches the row
    // with two fields, while "erase:1:20:3" matches none and is answered with the list of forms.
    for (const FaultForm& f : kFaultForms)
        if (parts[0] == f.name && parts.size() == f.fields.size() + 1) form = &f;
    if (!form) throw UsageError("--fail " + shown(text) + ": expected " + faultForms(false));
    // Zeroed first, so members the chosen kind has no field for hold 0.
    Fault fault{};
    fault.kind = form->kind;
    // The part after the name belongs to field 0, hence i + 1. "flip:2:100:5:7:3" gives socket 2,
    // block 100, page 5, column 7 and value 3.
    for (std::size_t i = 0; i < form->fields.size(); ++i) {
        const std::string& field = form->fields[i];
        const std::string& value = parts[i + 1];
        if (field == "SOCKET")
            fault.socket = socketNumber(value, "--fail");
        else if (field == "BLOCK")
            fault.block = number(value, "--fail");
        else if (field == "PAGE")
            fault.page = number(value, "--fail");
        else if (field == "COLUMN")
            fault.column = number(value, "--fail");
        else
            fault.value = number(value, "--fail");
    }
    // A mask of 0 would invert nothing, and 0xFFFF covers the 16 bits of the widest bus. The test
    // waits until here because value means something else for other kinds.
    if (fault.kind == Fault::Flip && (fault.value == 0 || fault.value > 0xFFFF))
        throw UsageError("--fail " + shown(text) + ": the mask is 1 to 0xFFFF");
    // The mark appears at the READS-th read: none never comes.
    if (fault.kind == Fault::Wear && fault.value == 0)
        throw UsageError("--fail " + shown(text) + ": READS is 1 or more");
    return fault;
}

}  // namespace

// The reverse of faultParse, from the same table: an erase fault on socket 1, block 20 becomes
// "erase:1:20". Numbers come out in decimal.
std::string faultText(const Fault& f) {
    for (const FaultForm& form : kFaultForms) {
        if (form.kind != f.kind) continue;
        std::string s = form.name;
        for (const std::string& field : form.fields) {
            // The same choice of member as in faultParse; the two must agree, or the text would
            // name other numbers than were given.
            std::uint32_t v = field == "SOCKET"   ? static_cast<std::uint32_t>(f.socket)
                              : field == "BLOCK"  ? f.block
                              : field == "PAGE"   ? f.page
                              : field == "COLUMN" ? f.column
                                                  : f.value;
            s += ":" + std::to_string(v);
        }
        return s;
    }
    // Reached for a kind that has no row in the table.
    return "?";
}

namespace {

// BLOCKSxPAGESxMAIN+SPARE/xBUS, e.g. 1024x64x2048+64/x8.
sim::NandGeometry geometryParse(const std::string& text) {
    // Built once, on the first call. The whole text has to match, so anything before or after the
    // pattern is refused.
    static const std::regex form(R"((\d+)x(\d+)x(\d+)\+(\d+)/x(\d+))");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        throw UsageError("--geometry " + shown(text) +
                         ": expected BLOCKSxPAGESxMAIN+SPARE/xBUS, e.g. 1024x64x2048+64/x8");
    std::uint32_t v[5];
    // Group 0 is the whole match, so the numbers start at group 1: 1024x64x2048+64/x8 gives 1024,
    // 64, 2048, 64 and 8. The pattern sets no limit on digits, so number still has to accept each
    // one.
    for (int i = 0; i < 5; ++i) v[i] = number(m[i + 1].str(), "--geometry");
    // The pattern checks the form alone; whether such a device can exist is decided by
    // deviceShaped, whose refusal is passed on as a usage error with its reason.
    try {
        return sim::deviceShaped(v[0], v[1], v[2], v[3], v[4]);
    } catch (const std::invalid_argument& e) {
        throw UsageError("--geometry " + text + ": cannot be programmed here: " + e.what());
    }
}

}  // namespace

JobSpec parseCommandLine(int argc, char** argv) {
    JobSpec spec;
    // With no arguments the demonstration runs on the defaults of JobSpec, and none of the
    // decoding below takes place.
    if (argc <= 1) {
        spec.demo = true;
        return spec;
    }
    CLI::App app{"nandprog: runs a programming job on four simulated sockets"};
    // These hold the raw text of options that need decoding after the parse; the others are bound
    // directly to members of spec.
    std::vector<std::string> sets, bads, fails;
    // fpga and wordOrder start with their default words, so the comparisons further down also
    // settle the case where the option is absent.
    std::string ops, sockets, fpga = "standard", wordOrder = "high-first", randomImage, geometry;
    app.add_option("image", spec.image, "image file (blocks of pages, each page its main then its spare area)");
    app.add_flag("--demo", spec.demo, "run the built-in demonstration job");
    app.add_flag("--schemes", spec.listSchemes,
                 "list the bad-block schemes the module holds (the numbers of \"Bad block handling type\") and stop");
    app.add_option("--random-image", randomImage,
                   "a random image of BYTES bytes (1 or more) drawn from SEED, as BYTES:SEED");
    // --set, --bad and --fail take one value each time they are given, so the
    // image may follow them.
    app.add_option("--set", sets, "a setting, Name=value (repeatable)")->allow_extra_args(false);
    app.add_option("--settings", spec.settingsFile, "file of 'Name = value' lines, # comments");
    app.add_option("--ops", ops, "operations, in order: any of id,erase,blank,program,verify,read");
    app.add_option("--sockets", sockets, "sockets to use, e.g. 1,3 (default all: 1,2,3,4)");
    app.add_option("--bad", bads, "factory bad blocks, SOCKET:BLOCK,BLOCK... (repeatable)")->allow_extra_args(false);
    app.add_option("--random-bad", spec.randomBad, "this many factory bad blocks at random on each socket");
    app.add_option("--seed", spec.seed, "seed of --random-bad");
    app.add_option("--fail", fails, "injected failure (repeatable): " + faultForms(true))->allow_extra_args(false);
    app.add_option("--fpga", fpga, "the programmer's FPGA: standard, accelerated or streaming");
    app.add_option("--word-order", wordOrder,
                   "byte order of the image's 16-bit words: high-first or low-first (default high-first)");
    app.add_option("--geometry", geometry,
                   "devices of another geometry than this module's: BLOCKSxPAGESxMAIN+SPARE/xBUS, sizes in bytes, "
                   "bus 8 or 16 bits, e.g. 1024x32x512+16/x8 (default 2048x64x4096+128/x16)");
    app.add_option("--start-from", spec.startFrom, "folder of socketN.bin dumps to start from");
    app.add_option("--dump", spec.dump, "folder for socketN.bin dumps after the job");
    app.add_option("--report", spec.report, "JSON report file");
    app.add_option("--read-out", spec.readOut,
                   "file for what read finds on the one socket it reads: the one the host chooses, the first socket "
                   "still active as the read begins (the summary and the report name it)");
    app.add_flag("--quiet", spec.quiet, "print only the summary");
    try {
        // A help request is itself a kind of ParseError, so it has to be caught first; otherwise
        // it would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested(app.help());
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    // Returns before the settings file is read or the remaining options are decoded, so listing
    // the schemes needs no image.
    if (spec.listSchemes) return spec;

    // Settings from the file come first in the list and those of --set follow in the order given,
    // wherever --settings stood on the command line.
    if (!spec.settingsFile.empty()) spec.settings = parseSettingsFile(spec.settingsFile);
    for (const std::string& s : sets) spec.settings.push_back(parseSetting(s));

    // Asks whether the option was given, not whether its text is empty, so an empty list reaches
    // items and is refused while an absent option keeps the default operations.
    if (app.count("--ops")) {
        spec.ops.clear();
        for (const std::string& op : items(ops, ',', "--ops " + shown(ops))) {
            if (std::find(std::begin(kOps), std::end(kOps), op) == std::end(kOps))
                throw UsageError("unknown operation " + shown(op) + " (id, erase, blank, program, verify, read)");
            // Order and repeats are kept: "blank,program,blank" gives three operations.
            spec.ops.push_back(op);
        }
    }
    if (app.count("--sockets")) {
        // The default sockets are dropped before the named ones are added.
        spec.sockets.clear();
        for (const std::string& s : items(sockets, ',', "--sockets " + shown(sockets))) {
            const int n = socketNumber(s, "--sockets");
            // A socket named twice is taken once, at its first position: "3,1,3" gives 3 and 1.
            if (std::find(spec.sockets.begin(), spec.sockets.end(), n) == spec.sockets.end()) spec.sockets.push_back(n);
        }
    }
    for (const std::string& b : bads) {
        const std::size_t colon = b.find(':');
        if (colon == std::string::npos) throw UsageError("--bad " + shown(b) + ": expected SOCKET:BLOCK,BLOCK...");
        // "2:5,17" has its colon at 1, so the socket is 2 and blocks 5 and 17 are added to its
        // list. A second --bad for the same socket adds to that list.
        const int s = socketNumber(b.substr(0, colon), "--bad");
        for (const std::string& blk : items(b.substr(colon + 1), ',', "--bad " + shown(b)))
            spec.bad[s].push_back(number(blk, "--bad"));
    }
    // Faults keep the order in which they were given.
    for (const std::string& f : fails) spec.faults.push_back(faultParse(f));
    if (fpga == "standard")
        spec.fpga = FpgaKind::Standard;
    else if (fpga == "accelerated")
        spec.fpga = FpgaKind::Accelerated;
    else if (fpga == "streaming")
        spec.fpga = FpgaKind::Streaming;
    else
        throw UsageError("--fpga " + shown(fpga) + ": expected standard, accelerated or streaming");
    // Must be settled before the geometry is examined below, which tests the result against the
    // bus width.
    if (wordOrder == "high-first")
        spec.imageLowByteFirst = false;
    else if (wordOrder == "low-first")
        spec.imageLowByteFirst = true;
    else
        throw UsageError("--word-order " + shown(wordOrder) + ": expected high-first or low-first");
    if (app.count("--geometry")) {
        spec.geometry = geometryParse(geometry);
        // Byte order has a meaning for 16-bit words only. Asking for low-first on an 8-bit bus is
        // refused, not ignored; high-first passes because it is also the default.
        if (spec.geometry->busWidth == 8 && spec.imageLowByteFirst)
            throw UsageError("--word-order low-first: the devices of --geometry " + geometry +
                             " have an 8-bit bus; their image is bytes, not words");
    }
    if (app.count("--random-image")) {
        const std::size_t colon = randomImage.find(':');
        std::uint32_t bytes = 0;
        // The colon is tested first, since the pieces are cut at its position. "4096:7" gives 4096
        // bytes and seed 7; both numbers must parse.
        if (colon == std::string::npos || !parseNumber(randomImage.substr(0, colon), &bytes) ||
            !parseNumber(randomImage.substr(colon + 1), &spec.randomImageSeed))
            throw UsageError("--random-image " + shown(randomImage) + ": expected BYTES:SEED");
        // As an empty image file is no image.
        if (!bytes) throw UsageError("--random-image " + shown(randomImage) + ": an image of 0 bytes");
        // The two sources of an image exclude each other, so neither silently wins.
        if (!spec.image.empty()) throw UsageError("both an image file and --random-image given");
        spec.randomImage = true;
        spec.randomImageBytes = bytes;
    }
    // Comes last, so a mistake in another option is reported before a missing image. The
    // demonstration and a random image need no file.
    if (!spec.demo && !spec.randomImage && spec.image.empty()) throw UsageError("no image file given (or --demo)");
    return spec;
}

}  // namespace nandprog
