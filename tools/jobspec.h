// What an operator asks of nandprog, parsed from its command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/nand/NandDevice.h"
#include "tools/settings.h"

namespace nandprog {

enum class FpgaKind { Standard, Accelerated, Streaming };

struct Fault {
    // program:S:B:P, erase:S:B, flip:S:B:P:COLUMN:MASK (bits inverted on
    // every read), wear:S:B:N (the block's mark appears after N reads of its
    // mark pages), busy:S (the device never gets ready).
    enum Kind { Program, Erase, Flip, Wear, Busy } kind;
    int socket;  // 1..4 as the operator sees them
    std::uint32_t block = 0;
    std::uint32_t page = 0;    // program and flip faults
    std::uint32_t column = 0;  // flip: bus unit in the page
    std::uint32_t value = 0;   // flip: the mask; wear: reads before the mark
};

struct JobSpec {
    bool demo = false;         // no arguments: the built-in demonstration
    bool listSchemes = false;  // --schemes: list the registered schemes, run nothing
    // --geometry: the devices' shape when it is not this module's device;
    // the engine is then built from records of that geometry.
    std::optional<sim::NandGeometry> geometry;
    std::string image;         // image file
    bool randomImage = false;  // --random-image BYTES:SEED instead of a file
    std::uint64_t randomImageBytes = 0;
    std::uint32_t randomImageSeed = 0;
    std::string settingsFile;  // --settings, read before the --set options
    std::vector<Setting> settings;
    std::vector<std::string> ops{"erase", "blank", "program", "verify"};
    std::vector<int> sockets{1, 2, 3, 4};
    std::vector<std::uint32_t> bad[5];  // factory bad blocks per socket (index 1..4)
    std::uint32_t randomBad = 0;
    std::uint32_t seed = 1;
    std::vector<Fault> faults;
    FpgaKind fpga = FpgaKind::Standard;
    bool imageLowByteFirst = false;  // the image's 16-bit words: low byte first
    std::string startFrom;           // folder of socketN.bin to start from
    std::string dump;                // folder for socketN.bin after the job
    std::string report;              // JSON report file
    std::string readOut;             // where read puts what the devices hold
    bool quiet = false;
};

// The fault as the command line names it, e.g. "program:1:0:64".
std::string faultText(const Fault& f);

// Throws UsageError with a one-line message.
JobSpec parseCommandLine(int argc, char** argv);

}  // namespace nandprog
