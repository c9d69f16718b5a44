/*
 * Checks the paths a job is given, and writes outputs so that a finished file takes its place in
 * one step. Reading goes through the size check first, so one set of refusals serves both. An
 * output is built in a temporary file by the constructor, filled through the stream, and takes its
 * final name in commit; without a successful commit the destructor deletes it. Failures are thrown
 * as UsageError with the file's role and path in the message.
 */
#include "tools/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/settings.h"

namespace nandprog {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& what, const std::string& path) { return what + " '" + path + "'"; }

}  // namespace

std::uint64_t inputFileSize(const std::string& path, const std::string& what, std::uint64_t maxBytes) {
    // Examined before it is opened: opening a pipe would wait for a writer.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw UsageError("cannot read " + quoted(what, path) + ": no such file");
    if (fs::is_directory(st)) throw UsageError(quoted(what, path) + " is a folder, not a file");
    if (!fs::is_regular_file(st)) throw UsageError(quoted(what, path) + " is not a regular file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) throw UsageError("cannot read " + quoted(what, path) + ": " + ec.message());
    // A file of exactly maxBytes passes; one byte more is refused.
    if (size > maxBytes)
        throw UsageError(quoted(what, path) + " of " + std::to_string(size) + " bytes is larger than " +
                         std::to_string(maxBytes) + " bytes");
    return size;
}

std::string inputFileRead(const std::string& path, const std::string& what, std::uint64_t maxBytes) {
    // The limit is applied here, before the buffer below is allocated at that size.
    const std::uint64_t size = inputFileSize(path, what, maxBytes);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + quoted(what, path));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank after it was measured gives fewer bytes than expected and is refused, not
    // returned with a tail of zeros.
    if (static_cast<std::uint64_t>(in.gcount()) != size) throw UsageError("reading " + quoted(what, path) + " failed");
    return bytes;
}

void outputsDistinct(const std::vector<std::pair<std::string, std::string>>& outputs) {
    std::vector<fs::path> places;
    for (const auto& [what, path] : outputs) {
        std::error_code ec;
        // Resolves links and dots in the part of the path that exists and tidies the rest as text,
        // so outputs not yet created can be compared: "out/a.bin" and "out/../out/a.bin" become
        // one place.
        fs::path place = fs::weakly_canonical(fs::absolute(path, ec), ec);
        if (ec) place = fs::absolute(path).lexically_normal();
        // A folder named with a trailing separator is the same folder.
        if (!place.has_filename()) place = place.parent_path();
        // One place is pushed for each output, so places[i] belongs to outputs[i] and the message
        // can name the earlier one.
        for (std::size_t i = 0; i < places.size(); ++i)
            if (places[i] == place)
                throw UsageError(quoted(what, path) + " is also the " + quoted(outputs[i].first, outputs[i].second));
        places.push_back(std::move(place));
    }
}

OutputFile::OutputFile(const std::string& path, const std::string& what, const std::vector<std::string>& inputs)
    : m_path(path), m_what(what) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) {
        if (fs::is_directory(st)) throw UsageError(quoted(what, path) + " is a folder, not a file");
        if (!fs::is_regular_file(st)) throw UsageError(quoted(what, path) + " is not a regular file");
        // Compares the files themselves, not their names, so an input reached through a link is
        // found too. Empty names are skipped.
        for (const std::string& in : inputs)
            if (!in.empty() && fs::equivalent(path, in, ec))
                throw UsageError(quoted(what, path) + " is also an input of the job");
        // The rename would replace a file the operator may not write, or
        // keeps from being written (no write permission for anyone).
        const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        // For root, access can succeed whatever the mode bits say, so a file of mode 0444 is
        // caught by the second test.
        if (::access(path.c_str(), W_OK) != 0 || (st.permissions() & writable) == fs::perms::none)
            throw UsageError("cannot write " + quoted(what, path) + ": the file is read-only");
    }
    // The new file sits beside its place, so the rename stays inside one
    // file system.
    std::string name = path + ".nandprog-XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X's, which is why it needs a
    // modifiable string.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw UsageError("cannot write " + quoted(what, path) + ": " + std::strerror(errno));
    // The umask can be read only by setting it, so it is put back at once. mkstemp makes the file
    // private to its owner; with a umask of 022 it becomes 0644, as an ordinary new file would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    ::close(fd);
    m_temp = name;
    // The buffer must be handed over before the open to be sure of taking effect, and must outlive
    // the stream that uses it.
    m_buffer.resize(1u << 20);
    m_out.rdbuf()->pubsetbuf(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_out.open(m_temp, std::ios::binary | std::ios::trunc);
    if (!m_out) {
        // The destructor does not run when a constructor throws, so the temporary file is removed
        // here.
        std::remove(m_temp.c_str());
        throw UsageError("cannot write " + quoted(what, path));
    }
}

OutputFile::~OutputFile() {
    if (m_committed) return;
    m_out.close();
    std::remove(m_temp.c_str());
}

void OutputFile::commit() {
    // A write that failed at any time leaves the stream failed.
    m_out.flush();
    // Closing can fail as well and marks the stream, so the test comes after it and before the
    // rename.
    m_out.close();
    if (!m_out) throw UsageError("cannot write " + quoted(m_what, m_path));
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0)
        throw UsageError("cannot write " + quoted(m_what, m_path) + ": " + std::strerror(errno));
    // Set last: a throw above leaves it false, and the destructor then removes the temporary file.
    m_committed = true;
}

}  // namespace nandprog
