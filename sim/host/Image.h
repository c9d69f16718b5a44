// The programming image as the host holds it: a file (or bytes in memory)
// of blocks of pages, each page its main-area then its spare-area bus words,
// in the byte order the job names. Past the end of the user data the image
// reads erased (all 0xFF), up to the device's size.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Bytes of user data.
    virtual std::uint64_t size() const = 0;
    // Copies up to len bytes from offset; answers the bytes copied.
    virtual std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) = 0;
    // Whether the host can stream the image (source kind 4).
    virtual bool streamable() const { return m_streamable; }
    void streamableSet(bool on) { m_streamable = on; }

private:
    bool m_streamable = false;
};

class MemoryImage : public ImageSource {
public:
    explicit MemoryImage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) override;
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

class FileImage : public ImageSource {
public:
    // Throws std::runtime_error naming the file when it cannot be read.
    explicit FileImage(const std::string& path);
    std::uint64_t size() const override { return m_size; }
    std::uint64_t read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) override;

private:
    std::string m_path;
    std::ifstream m_in;
    std::uint64_t m_size = 0;
};

}  // namespace sim
