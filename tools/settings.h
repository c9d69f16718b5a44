// The job's settings as an operator writes them: "Name = value" lines (a
// file, with # comments) or "Name=value" options. A value in decimal or
// 0x-hexadecimal is a number; anything else is text.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace nandprog {

struct Setting {
    std::string name;
    std::variant<std::uint32_t, std::string> value;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --help: the text is the help, and asking for it is no error.
struct HelpRequested : UsageError {
    using UsageError::UsageError;
};

// Text an operator gave, as an error message shows it: in quotes, control
// characters escaped (\t, \x1b), cut after kShownMax characters with how
// long it was, so that a message stays one readable line.
inline constexpr std::size_t kShownMax = 60;
std::string shown(const std::string& text);

// "Name=value" (blanks around both trimmed). Throws UsageError.
Setting parseSetting(const std::string& text);
// A settings file: a regular file of at most kSettingsFileMaxBytes. Throws
// UsageError naming the file (and the line).
inline constexpr std::uint64_t kSettingsFileMaxBytes = 1 << 20;
std::vector<Setting> parseSettingsFile(const std::string& path);
// A whole number in decimal or 0x-hex that fits 32 bits, or nothing.
bool parseNumber(const std::string& text, std::uint32_t* value);

}  // namespace nandprog
