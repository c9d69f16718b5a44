/*
 * Collects debug text in a locked list through a sink that captures this, so the destructor
 * unhooks it before the list goes away. A second helper resets the processor with a chosen wait
 * state count on chip select 3.
 */
#include "support/capture.h"

#include "platform/ose/ose.h"

namespace testsupport {

DebugCapture::DebugCapture() {
    ose::dbgSinkSet([this](const char* text) {
        std::lock_guard<std::mutex> lock(m_mu);
        m_lines.emplace_back(text);
    });
}

DebugCapture::~DebugCapture() { ose::dbgSinkSet({}); }

std::vector<std::string> DebugCapture::lines() const {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_lines;
}

std::string DebugCapture::all() const {
    std::string s;
    // Joined without separators, so contains() also finds text split over two prints.
    for (const auto& l : lines()) s += l;
    return s;
}

bool DebugCapture::contains(const std::string& text) const { return all().find(text) != std::string::npos; }

}  // namespace testsupport

#include "support/rambus.h"

namespace testsupport {
void boardCs3(std::uint32_t waitStates) {
    hw::ProcessorConfig cpu;
    cpu.br3 = 0xFA400001u;
    // Only the low four bits count: 3 gives 0xFFFF0030, and so does 0x13.
    cpu.or3 = 0xFFFF0000u | ((waitStates & 0xF) << 4);
    hw::processorReset(cpu);
}
}
