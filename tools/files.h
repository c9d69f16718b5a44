// The files a job reads and writes. Inputs are regular files of a size that
// fits, read once; outputs are written to a new file beside their place and
// renamed into it when complete, so a job that stops half-way leaves nothing
// half-written and no output replaces a file the job reads.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace nandprog {

// The size of a regular file; throws UsageError naming what the file is for
// when it is missing, is no regular file (a folder, a device, a pipe) or is
// larger than maxBytes.
std::uint64_t inputFileSize(const std::string& path, const std::string& what, std::uint64_t maxBytes);

// A whole input file, at most maxBytes, read once.
std::string inputFileRead(const std::string& path, const std::string& what, std::uint64_t maxBytes);

// Outputs as (what, path): throws UsageError when two of them are one place,
// where the later would replace the earlier.
void outputsDistinct(const std::vector<std::pair<std::string, std::string>>& outputs);

class OutputFile {
public:
    // Checks that path can be written (no folder, device or pipe, not one of
    // inputs) and opens the new file beside it. Throws UsageError.
    OutputFile(const std::string& path, const std::string& what, const std::vector<std::string>& inputs);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the new file unless it was committed.
    ~OutputFile();

    std::ostream& stream() { return m_out; }
    const std::string& path() const { return m_path; }
    // Closes the new file and renames it into place; throws UsageError when
    // any write to it failed.
    void commit();

private:
    std::string m_path;
    std::string m_what;
    std::string m_temp;
    std::vector<char> m_buffer;  // many pages a write
    std::ofstream m_out;
    bool m_committed = false;
};

}  // namespace nandprog
