#pragma once
// A request's query as the device reads it: the raw text after '?' split at '&', each piece at
// its first '=', key and value percent-decoded ('+' is a blank). Keys are matched without case;
// a repeated key keeps its first value for the getters and every occurrence in GetItems.
// The raw form of every value is kept, so the simulator can tell a value that was not
// percent-encoded (a raw ',', '=', '/', ':', byte from 0x80 up, or a '%' without two hex digits).

#include <cstdint>
#include <string>
#include <vector>

struct DevSim_SQueryItem
{
    std::string m_sKey;   // decoded, as sent
    std::string m_sValue; // decoded UTF-8
    std::string m_sRaw;   // the value as it arrived
    bool m_bEncoded;      // key=value whose raw value holds only unreserved characters, '+' and %XX escapes
};

class DevSim_CQuery
{
public:
    // Replaces the content; an empty text gives an empty query.
    void Parse(const std::string& raw);

    bool Has(const char* key) const;
    // The decoded value, or def when the key is absent.
    std::string Get(const char* key, const std::string& def = std::string()) const;
    // The value as a decimal number, or def when absent or not wholly a number.
    int64_t GetInt(const char* key, int64_t def) const;
    const std::vector<DevSim_SQueryItem>& GetItems() const { return m_items; }

    // True when text is a properly percent-encoded query value.
    static bool IsEncoded(const std::string& raw);
    // The form encoding the client uses: unreserved kept, blank '+', everything else %XX of UTF-8.
    static std::string Encode(const std::string& value);
    // A whole decimal number (optional '-'), false for anything else or overflow.
    static bool ParseInt(const std::string& text, int64_t& value);

private:
    const DevSim_SQueryItem* Find(const char* key) const;

    std::vector<DevSim_SQueryItem> m_items;
};
