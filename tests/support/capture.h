// Test support: what the module printed on the board's debug channel.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Collects debug-print text while alive.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> lines() const;
    std::string all() const;
    bool contains(const std::string& text) const;

private:
    mutable std::mutex m_mu;
    std::vector<std::string> m_lines;
};

}  // namespace testsupport
