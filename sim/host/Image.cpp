#include "sim/host/Image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {

std::uint64_t MemoryImage::read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) {
    if (offset >= m_bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(len, m_bytes.size() - offset);
    std::memcpy(dst, m_bytes.data() + offset, n);
    return n;
}

FileImage::FileImage(const std::string& path) : m_path(path), m_in(path, std::ios::binary) {
    if (!m_in) throw std::runtime_error("cannot read image file '" + path + "'");
    m_in.seekg(0, std::ios::end);
    const std::streamoff end = m_in.tellg();
    if (end < 0) throw std::runtime_error("cannot read image file '" + path + "'");
    m_size = static_cast<std::uint64_t>(end);
}

std::uint64_t FileImage::read(std::uint64_t offset, std::uint8_t* dst, std::uint64_t len) {
    if (offset >= m_size) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(len, m_size - offset);
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(offset));
    m_in.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
    if (static_cast<std::uint64_t>(m_in.gcount()) != n)
        throw std::runtime_error("reading image file '" + m_path + "' failed");
    return n;
}

}  // namespace sim
