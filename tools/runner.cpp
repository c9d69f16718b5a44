#include "tools/runner.h"

#include "frame/LM_Phapi.h"
#include "tools/randimage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace nandprog {

namespace fs = std::filesystem;

bool JobOutcome::passed() const {
    if (error) return false;
    for (const sim::StepResult& s : steps) {
        if (!s.ok()) return false;
        if (s.lanesFailed) return false;
    }
    return true;
}

std::vector<std::uint8_t> demoImage(const sim::NandGeometry& g, std::uint32_t blocks) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(g.blockBytes()) * blocks, 0xFF);
    const std::uint32_t mainBytes = g.mainUnits * g.unitBytes();
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            std::uint8_t* page = img.data() + (static_cast<std::size_t>(b) * g.pagesPerBlock + p) * g.pageBytes();
            // Main area: the block and page numbers, then a counting pattern.
            page[0] = static_cast<std::uint8_t>(b >> 8);
            page[1] = static_cast<std::uint8_t>(b);
            page[2] = static_cast<std::uint8_t>(p);
            page[3] = 0x5A;
            for (std::uint32_t i = 4; i < mainBytes; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + b * 13 + p);
            // The spare area stays erased: the factory mark word reads good.
        }
    }
    return img;
}

namespace {

sim::FpgaKind fpgaKind(FpgaKind k) {
    switch (k) {
    case FpgaKind::Standard: return sim::FpgaKind::Standard;
    case FpgaKind::Accelerated: return sim::FpgaKind::Accelerated;
    case FpgaKind::Streaming: return sim::FpgaKind::Streaming;
    }
    return sim::FpgaKind::Standard;
}

sim::Step stepOf(const std::string& op) {
    if (op == "id") return sim::Step::IdCheck;
    if (op == "erase") return sim::Step::Erase;
    if (op == "blank") return sim::Step::BlankCheck;
    if (op == "program") return sim::Step::Program;
    if (op == "verify") return sim::Step::Verify;
    return sim::Step::Read;
}

// Swaps the bytes of every 16-bit word (the image's low-first order and the
// devices' high-first order).
void swapWords(std::vector<std::uint8_t>& v) {
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
}

// An image file whose 16-bit words are stored low byte first, as the host
// holds it for the module: in the processor's order, high byte first (the
// host then answers InfoValueGet(HOST_INFO_WORD_ORDER) with 1). Dumps and
// read-back are turned back to the file's order.
class LowFirstImage : public sim::ImageSource {
public:
    explicit LowFirstImage(std::shared_ptr<sim::ImageSource> file) : m_file(std::move(file)) {}
    std::uint64_t size() const override { return m_file->size(); }
    std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) override {
        // Read whole words so a range that starts or ends inside one still
        // gets the right byte of it.
        const std::uint64_t first = offset & ~std::uint64_t(1);
        const std::uint64_t end = (offset + len + 1) & ~std::uint64_t(1);
        std::vector<std::uint8_t> words(end - first, 0xFF);
        const std::uint64_t got = m_file->read(first, words.data(), words.size());
        swapWords(words);
        const std::uint64_t skip = offset - first;
        if (got <= skip) return 0;
        const std::uint64_t n = std::min(len, got - skip);
        std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(skip), n, dst);
        return n;
    }

private:
    std::shared_ptr<sim::ImageSource> m_file;
};

}  // namespace

Runner::Runner(const JobSpec& given) : m_spec(given) {
    JobSpec& spec = m_spec;
    sim::ProgrammerConfig cfg;
    cfg.fpga = sim::FpgaConfig::of(fpgaKind(spec.fpga));
    if (spec.geometry) {
        cfg.geometry = *spec.geometry;
        m_records = std::make_unique<sim::DeviceFile>(sim::deviceFileOf(cfg.geometry, sim::deviceBadMax(cfg.geometry)));
    }
    cfg.lanes = 0;
    for (int s : spec.sockets) cfg.lanes |= static_cast<u8>(1u << (4 - s));
    const sim::NandGeometry& g = cfg.geometry;
    const std::uint64_t deviceBytes = static_cast<std::uint64_t>(g.blockBytes()) * g.blocks;

    if (spec.demo) {
        m_image = std::make_shared<sim::MemoryImage>(demoImage(g, std::min<std::uint32_t>(24, g.blocks)));
        spec.settings.insert(spec.settings.begin(), Setting{"Bad block handling type", std::uint32_t{1}});
        spec.bad[2] = {3, 7};
        spec.bad[4] = {1};
    } else if (spec.randomImage) {
        if (spec.randomImageBytes > deviceBytes)
            throw UsageError("image of " + std::to_string(spec.randomImageBytes) +
                             " bytes is larger than the device (" + std::to_string(deviceBytes) + " bytes)");
        m_image =
            std::make_shared<sim::MemoryImage>(randomImage(spec.randomImageBytes, spec.randomImageSeed, g.pageBytes(),
                                                           g.mainUnits * g.unitBytes(), g.pagesPerBlock));
    } else {
        // A folder, a device or a pipe is no image, and neither is nothing.
        if (inputFileSize(spec.image, "image file", UINT64_MAX) == 0)
            throw UsageError("image file '" + spec.image + "' is empty");
        try {
            m_image = std::make_shared<sim::FileImage>(spec.image);
        } catch (const std::runtime_error& e) {
            throw UsageError(e.what());
        }
        m_inputs.push_back(spec.image);
    }
    if (!spec.settingsFile.empty()) m_inputs.push_back(spec.settingsFile);
    if (m_image->size() > deviceBytes)
        throw UsageError("image of " + std::to_string(m_image->size()) + " bytes is larger than the device (" +
                         std::to_string(deviceBytes) + " bytes)");
    if (g.busWidth == 16 && m_image->size() % 2)
        throw UsageError("image of " + std::to_string(m_image->size()) +
                         " bytes is not a whole number of 16-bit words");
    if (spec.imageLowByteFirst) m_image = std::make_shared<LowFirstImage>(m_image);

    // The streaming FPGA's loader streams the image from the host's store.
    m_image->streamableSet(cfg.fpga.kind == sim::FpgaKind::Streaming);
    m_prog = std::make_unique<sim::Programmer>(cfg);
    sim::Host& host = m_prog->host;
    host.imageSet(m_image, deviceBytes, 1);
    const std::uint32_t imageBlocks =
        static_cast<std::uint32_t>((m_image->size() + g.blockBytes() - 1) / g.blockBytes());
    host.blockSelectionReset(imageBlocks, g.blocks);

    if (!spec.startFrom.empty()) {
        std::error_code ec;
        const fs::file_status st = fs::status(spec.startFrom, ec);
        if (!fs::exists(st)) throw UsageError("--start-from folder '" + spec.startFrom + "' does not exist");
        if (!fs::is_directory(st)) throw UsageError("--start-from '" + spec.startFrom + "' is not a folder");
    }
    for (int s = 1; s <= 4; ++s) {
        sim::NandFaults f;
        f.factoryBad = spec.bad[s];
        for (std::uint32_t b : f.factoryBad)
            if (b >= g.blocks)
                throw UsageError("bad block " + std::to_string(b) + " on socket " + std::to_string(s) +
                                 " is beyond the device's " + std::to_string(g.blocks) + " blocks");
        // The random bad blocks are drawn from blocks 1 on, apart from the
        // listed ones: a count beyond what is left could never be drawn.
        if (spec.randomBad) {
            std::vector<std::uint32_t> listed = f.factoryBad;
            std::sort(listed.begin(), listed.end());
            listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
            const std::uint32_t left =
                g.blocks - 1 - static_cast<std::uint32_t>(listed.size() - std::count(listed.begin(), listed.end(), 0u));
            if (spec.randomBad > left)
                throw UsageError("--random-bad " + std::to_string(spec.randomBad) + " cannot be met on socket " +
                                 std::to_string(s) + ": " + std::to_string(left) + " blocks are left to draw from");
        }
        f.randomBadCount = spec.randomBad;
        f.randomSeed = spec.seed + static_cast<std::uint32_t>(s);
        for (const Fault& fault : spec.faults) {
            if (fault.socket != s) continue;
            // Each field out of range is named as itself.
            const std::string what = "--fail " + faultText(fault) + ": ";
            if (fault.kind != Fault::Busy && fault.block >= g.blocks)
                throw UsageError(what + "block " + std::to_string(fault.block) + " is beyond the device's " +
                                 std::to_string(g.blocks) + " blocks");
            if ((fault.kind == Fault::Program || fault.kind == Fault::Flip) && fault.page >= g.pagesPerBlock)
                throw UsageError(what + "page " + std::to_string(fault.page) + " is beyond the device's " +
                                 std::to_string(g.pagesPerBlock) + " pages per block");
            if (fault.kind == Fault::Flip && fault.column >= g.pageUnits())
                throw UsageError(what + "column " + std::to_string(fault.column) + " is beyond the page's " +
                                 std::to_string(g.pageUnits()) + " bus units");
            switch (fault.kind) {
            case Fault::Program: f.programFail.push_back({fault.block, fault.page}); break;
            case Fault::Erase: f.eraseFail.push_back(fault.block); break;
            case Fault::Flip:
                f.bitFlips.push_back({fault.block, fault.page, fault.column, static_cast<std::uint16_t>(fault.value)});
                break;
            case Fault::Wear: f.goesBad.push_back({fault.block, fault.value}); break;
            case Fault::Busy: f.stuckBusy = true; break;
            }
        }
        sim::NandDevice& dev = m_prog->socket(s);
        startFromLoad(s, dev, deviceBytes);
        dev.faultsSet(f);
    }

    for (const Setting& s : spec.settings) {
        if (std::holds_alternative<std::uint32_t>(s.value))
            host.setValue(s.name, std::get<std::uint32_t>(s.value));
        else
            host.setString(s.name, std::get<std::string>(s.value));
    }
    outputsOpen();
}

Runner::~Runner() = default;

// A socket's start-from file, when the folder holds one: a regular file of
// whole pages no larger than the device, read once, a block at a time.
void Runner::startFromLoad(int socket, sim::NandDevice& dev, std::uint64_t deviceBytes) {
    if (m_spec.startFrom.empty()) return;
    const fs::path p = fs::path(m_spec.startFrom) / ("socket" + std::to_string(socket) + ".bin");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return;
    const std::string name = p.string();
    const std::uint64_t size = inputFileSize(name, "start-from file", deviceBytes);
    const sim::NandGeometry& g = dev.geometry();
    if (size % g.pageBytes())
        throw UsageError("start-from file '" + name + "' of " + std::to_string(size) +
                         " bytes is not a whole number of pages");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw UsageError("cannot read start-from file '" + name + "'");
    m_inputs.push_back(name);
    std::vector<std::uint8_t> block;
    for (std::uint64_t at = 0, b = 0; at < size; ++b) {
        const std::uint64_t n = std::min<std::uint64_t>(g.blockBytes(), size - at);
        block.resize(static_cast<std::size_t>(n));
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(n));
        if (static_cast<std::uint64_t>(in.gcount()) != n)
            throw UsageError("reading start-from file '" + name + "' failed");
        if (m_spec.imageLowByteFirst) swapWords(block);
        std::istringstream is(std::string(block.begin(), block.end()));
        dev.dumpLoad(is, static_cast<std::uint32_t>(b));
        at += n;
    }
}

// Every output is opened before the job, so a job whose results could not
// be kept does not run.
void Runner::outputsOpen() {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!m_spec.readOut.empty()) outputs.emplace_back("--read-out file", m_spec.readOut);
    if (!m_spec.report.empty()) outputs.emplace_back("report file", m_spec.report);
    if (!m_spec.dump.empty()) {
        outputs.emplace_back("--dump folder", m_spec.dump);
        for (int s : m_spec.sockets)
            outputs.emplace_back("dump file",
                                 (fs::path(m_spec.dump) / ("socket" + std::to_string(s) + ".bin")).string());
    }
    outputsDistinct(outputs);
    if (!m_spec.readOut.empty()) m_readOut = std::make_unique<OutputFile>(m_spec.readOut, "--read-out file", m_inputs);
    if (!m_spec.report.empty()) m_report = std::make_unique<OutputFile>(m_spec.report, "report file", m_inputs);
    if (!m_spec.dump.empty()) dumpOpen(m_spec.dump);
}

void Runner::dumpOpen(const std::string& folder) {
    m_dumpFiles.clear();
    m_dumpFolder = folder;
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (fs::exists(st) && !fs::is_directory(st)) throw UsageError("--dump '" + folder + "' is not a folder");
    fs::create_directories(folder, ec);
    if (ec) throw UsageError("cannot make --dump folder '" + folder + "': " + ec.message());
    for (int s : m_spec.sockets)
        m_dumpFiles[s] =
            std::make_unique<OutputFile>((fs::path(folder) / ("socket" + std::to_string(s) + ".bin")).string(),
                                         "dump file", m_inputs);
}

JobOutcome Runner::run() {
    JobOutcome out;
    const sim::NandGeometry& g = m_prog->devices[0].geometry();
    out.geometry = g;
    out.imageBytes = m_image->size();
    out.imageBlocks = static_cast<std::uint32_t>((out.imageBytes + g.blockBytes() - 1) / g.blockBytes());
    if (m_records) {
        if (!m_prog->connect(*m_records)) throw UsageError("the engine could not be built from the device's records");
    } else if (!m_prog->connect()) {
        throw UsageError("the module did not answer the host's signal 3");
    }
    sim::Job job = m_prog->job();
    if (m_progress) job.progressSet(m_progress);
    if (m_readOut) {
        std::ostream& readOut = m_readOut->stream();
        const std::uint64_t limit =
            out.imageBytes ? out.imageBytes : static_cast<std::uint64_t>(g.blockBytes()) * g.blocks;
        const bool swap = m_spec.imageLowByteFirst;
        job.readSinkSet([&readOut, limit, swap](u64 offset, const u8* data, u64 bytes) {
            if (offset >= limit) return;
            std::vector<std::uint8_t> part(data, data + std::min(bytes, limit - offset));
            if (swap) swapWords(part);
            readOut.seekp(static_cast<std::streamoff>(offset));
            readOut.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
        });
    }
    std::vector<sim::Step> steps;
    for (const std::string& op : m_spec.ops) steps.push_back(stepOf(op));
    out.steps = job.runJob(steps);
    for (const sim::StepResult& s : out.steps) {
        if (s.error && !out.error) out.error = s.error;
        if (s.step == sim::Step::Read && s.readSocket) out.readSocket = s.readSocket;
    }
    out.eventLog = m_prog->host.eventLog();
    out.deviceSeconds = static_cast<double>(m_prog->fpga.nowNs()) / 1e9;
    for (int s = 1; s <= 4; ++s) {
        SocketOutcome& so = out.sockets[s];
        so.socket = s;
        so.used = std::find(m_spec.sockets.begin(), m_spec.sockets.end(), s) != m_spec.sockets.end();
        so.factoryBad = m_prog->socket(s).factoryBadBlocks();
    }
    mapBlocks(out);
    m_prog->disconnect();
    // What the module left behind once it was destroyed.
    out.buffersOutstanding = m_prog->host.buffersOutstanding();
    out.bufferFaults = m_prog->host.bufferFaults();
    out.poolBlocks = LM_Phapi::PoolCountGet();
    for (int s = 1; s <= 4; ++s) out.sockets[s].violations = m_prog->socket(s).violations();
    return out;
}

namespace {

// A key of a block's contents for finding equal blocks: words sampled
// across every page (an erased page reads all ones). Equal blocks have equal
// keys; blocks with equal keys are compared in full.
class BlockKey {
public:
    explicit BlockKey(const sim::NandGeometry& g) : m_g(g), m_erased(g.pageBytes(), 0xFF) {}
    const std::uint8_t* erased() const { return m_erased.data(); }
    // page(p): the bytes of page p of the block (pageBytes() of them).
    template <class Page>
    std::uint64_t of(Page&& page) const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        const std::uint32_t pb = m_g.pageBytes(), step = pb / SAMPLES;
        for (std::uint32_t p = 0; p < m_g.pagesPerBlock; ++p) {
            const std::uint8_t* bytes = page(p);
            for (std::uint32_t k = 0; k < SAMPLES; ++k) {
                std::uint64_t w = 0;
                std::memcpy(&w, bytes + std::min(k * step, pb - 8), 8);
                h = (h ^ w) * 0x100000001b3ull;
                h ^= h >> 29;
            }
        }
        return h;
    }

private:
    static constexpr std::uint32_t SAMPLES = 16;
    const sim::NandGeometry& m_g;
    std::vector<std::uint8_t> m_erased;
};

}  // namespace

// Where each logical block of the image landed: the physical block holding
// exactly its bytes (the first unused one in ascending order when several do).
// The blocks are compared where they are, one image block at a time against
// the pages the devices hold.
void Runner::mapBlocks(JobOutcome& out) const {
    const sim::NandGeometry& g = m_prog->devices[0].geometry();
    const std::uint32_t bb = g.blockBytes(), pb = g.pageBytes();
    const BlockKey key(g);
    struct Socket {
        SocketOutcome* outcome;
        const sim::NandDevice* dev;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> blocks;  // (key, physical block), ascending
        std::vector<bool> taken;
    };
    std::vector<Socket> sockets;
    for (int s = 1; s <= 4; ++s) {
        SocketOutcome& so = out.sockets[s];
        if (!so.used) continue;
        Socket k{&so, &m_prog->socket(s), {}, std::vector<bool>(g.blocks, false)};
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            bool erased = true;
            for (std::uint32_t p = 0; p < g.pagesPerBlock && erased; ++p) erased = k.dev->pageErased(b, p);
            if (erased) continue;
            ++so.blocksWritten;
            k.blocks.emplace_back(key.of([&](std::uint32_t p) {
                const std::uint8_t* d = k.dev->pageData(b, p);
                return d ? d : key.erased();
            }),
                                  b);
        }
        std::sort(k.blocks.begin(), k.blocks.end());
        sockets.push_back(std::move(k));
    }
    if (sockets.empty()) return;
    // After a program step, an image block with data that no block holds was
    // not programmed. A block the scheme wrote with spare bytes of its own
    // (codes, marks) still holds the image's main areas; one in which it put
    // a page of its own (a table page in place of an image page) still holds
    // the other pages, each at its place in the block.
    const bool programmed = std::find(m_spec.ops.begin(), m_spec.ops.end(), "program") != m_spec.ops.end();
    const std::uint32_t mainBytes = g.mainUnits * g.unitBytes();
    std::vector<std::uint8_t> want(bb);
    auto mainSame = [&](const Socket& s, std::uint32_t b, std::uint32_t p) {
        const std::uint8_t* d = s.dev->pageData(b, p);
        return std::memcmp(d ? d : key.erased(), want.data() + static_cast<std::size_t>(p) * pb, mainBytes) == 0;
    };
    auto held = [&](const Socket& s) {
        for (const auto& [unused, b] : s.blocks) {
            bool same = true;
            for (std::uint32_t p = 0; p < g.pagesPerBlock && same; ++p) same = mainSame(s, b, p);
            if (same) return true;
        }
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            const std::uint8_t* w = want.data() + static_cast<std::size_t>(p) * pb;
            if (std::all_of(w, w + mainBytes, [](std::uint8_t x) { return x == 0xFF; })) continue;
            for (const auto& [unused, b] : s.blocks)
                if (mainSame(s, b, p)) return true;
        }
        return false;
    };
    for (std::uint32_t l = 0; l < out.imageBlocks; ++l) {
        std::fill(want.begin(), want.end(), 0xFF);
        m_image->read(static_cast<std::uint64_t>(l) * bb, want.data(), bb);
        if (std::all_of(want.begin(), want.end(), [](std::uint8_t x) { return x == 0xFF; })) continue;
        const std::uint64_t k = key.of([&](std::uint32_t p) { return want.data() + static_cast<std::size_t>(p) * pb; });
        for (Socket& s : sockets) {
            const std::size_t found = s.outcome->map.size();
            auto it = std::lower_bound(s.blocks.begin(), s.blocks.end(), std::make_pair(k, std::uint32_t{0}));
            for (; it != s.blocks.end() && it->first == k; ++it) {
                const std::uint32_t b = it->second;
                if (s.taken[b]) continue;
                bool same = true;
                for (std::uint32_t p = 0; p < g.pagesPerBlock && same; ++p) {
                    const std::uint8_t* d = s.dev->pageData(b, p);
                    same = std::memcmp(d ? d : key.erased(), want.data() + static_cast<std::size_t>(p) * pb, pb) == 0;
                }
                if (!same) continue;
                s.taken[b] = true;
                s.outcome->map[l] = b;
                break;
            }
            if (programmed && s.outcome->map.size() == found && !held(s)) s.outcome->notProgrammed.push_back(l);
        }
    }
}

void Runner::readOutCommit() {
    if (m_readOut) m_readOut->commit();
}

void Runner::dump(const std::string& folder) {
    if (folder != m_dumpFolder || m_dumpFiles.empty()) dumpOpen(folder);
    const sim::NandGeometry& g = m_prog->devices[0].geometry();
    const std::size_t pageBytes = g.pageBytes();
    std::vector<std::uint8_t> block(g.blockBytes());
    for (int s : m_spec.sockets) {
        const sim::NandDevice& dev = m_prog->socket(s);
        // Trailing erased blocks are left out: a dump reads erased past its end.
        std::uint32_t last = 0;
        for (std::uint32_t b = 0; b < g.blocks; ++b)
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p)
                if (!dev.pageErased(b, p)) {
                    last = b + 1;
                    break;
                }
        // A block a write: the stream hands a write this large straight to
        // the file, one system call for the block's pages.
        OutputFile& file = *m_dumpFiles.at(s);
        std::ostream& o = file.stream();
        for (std::uint32_t b = 0; b < last && o; ++b) {
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                std::uint8_t* at = block.data() + p * pageBytes;
                const std::uint8_t* d = dev.pageData(b, p);
                if (d)
                    std::memcpy(at, d, pageBytes);
                else
                    std::memset(at, 0xFF, pageBytes);
            }
            if (m_spec.imageLowByteFirst) swapWords(block);
            o.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        }
        file.commit();
    }
}

}  // namespace nandprog
