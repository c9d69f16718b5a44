/*
 * Turns operator text into named settings. A settings file is read whole, stripped of comments and
 * passed line by line to the same parser that handles a single setting, which stores a number
 * where the value parses as one and text otherwise. Malformed input raises UsageError, quoting the
 * text in escaped form.
 */
#include "tools/settings.h"

#include <cctype>
#include <sstream>

#include "tools/files.h"

namespace nandprog {

namespace {
std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
}

std::string shown(const std::string& text) {
    std::string out = "'";
    std::size_t shownChars = 0, i = 0;
    for (; i < text.size() && shownChars < kShownMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A character of several bytes stays whole.
        if ((c & 0xC0) != 0x80) ++shownChars;
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) out += text[i++];
    out += "'";
    // The limit counts characters but the length given is in bytes: 61 plain letters show 60, then
    // "... (61 bytes)".
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

bool parseNumber(const std::string& text, std::uint32_t* value) {
    if (text.empty()) return false;
    int base = 10;
    std::size_t i = 0;
    // A bare "0x" stays decimal and fails at the x; a leading zero does not mean octal, so "010"
    // is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is.
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

Setting parseSetting(const std::string& text) {
    // Only the first '=' splits, so a value may itself contain one.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) throw UsageError("setting " + shown(text) + " is not of the form Name=value");
    Setting s;
    s.name = trim(text.substr(0, eq));
    if (s.name.empty()) throw UsageError("setting " + shown(text) + " has no name");
    const std::string value = trim(text.substr(eq + 1));
    // A failed parse is no error here: "-1", "4294967296" and an empty value are kept as text.
    std::uint32_t n;
    if (parseNumber(value, &n))
        s.value = n;
    else
        s.value = value;
    return s;
}

std::vector<Setting> parseSettingsFile(const std::string& path) {
    std::istringstream in(inputFileRead(path, "settings file", kSettingsFileMaxBytes));
    std::vector<Setting> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t hash = line.find('#');
        // The cut is made at the first '#' even inside a value, so a value in a file cannot
        // contain one.
        if (hash != std::string::npos) line.erase(hash);
        if (trim(line).empty()) continue;
        try {
            out.push_back(parseSetting(line));
        } catch (const UsageError& e) {
            throw UsageError(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return out;
}

}  // namespace nandprog
