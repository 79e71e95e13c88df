// Read-only access to a Windows-style INI file: section and key names without regard to case,
// every malformed value falling back to the caller's default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trv {

class TIniReader {
public:
    TIniReader() = default;
    // A missing or unreadable file reads as an empty one.
    explicit TIniReader(const std::string& fileName);
    static TIniReader FromText(std::string_view text);

    bool ValueExists(std::string_view section, std::string_view key) const;

    // A key that is present with an empty value reads as the empty text, not as the default.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, or hexadecimal written with "0x"; anything else gives def.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // An integer: 0 is false, any other value true; text that is no integer gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // "." is the decimal separator; text that is no finite number gives def.
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    // Every key line of the section as "name=value", in file order; a repeated key carries its
    // first value.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

private:
    struct TEntry {
        std::string section;
        std::string name;
        std::string value;
    };
    void Parse(std::string_view text);
    const TEntry* Find(std::string_view section, std::string_view key) const;
    static std::string IndexKey(std::string_view section, std::string_view key);

    std::vector<TEntry> FEntries;
    // Section and key in lower case -> the first entry of that key, built in one pass.
    std::unordered_map<std::string, std::size_t> FFirst;
};

}  // namespace trv
