/*
 * Keeps a registry-like store of keys and typed values in two text files in the REGEDIT4 import
 * format, one file per root key. Each root has a cached in-memory tree guarded by one process-wide
 * mutex. Reads bring the cache up to date by rereading the file and reparsing only when its bytes
 * changed, and a thread's read scope lets repeated reads skip even the reread. Every change runs
 * as a Transaction: lock the root's lock file, reload the file unconditionally, change the tree,
 * then write it back through a temporary file and rename. Key handles hold a root and a path of
 * names, not nodes, and names compare without case for ASCII letters only.
 */
#include "platform/RegistryStore.h"

#include "platform/HexDigit.h"
#include "platform/LastError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// A key handle: the root index (0 or 1), whether it is one of the two static root handles, and the
// key names from the root down. It points at no node; every call resolves the path again.
struct PlatRegKey
{
    int root;
    bool isRoot;
    std::vector<std::u16string> path;
};

namespace
{
// Static root handles with empty paths; PlatReg_CloseKey never deletes them.
PlatRegKey s_rootKeys[2] = {{0, true, {}}, {1, true, {}}};
} // namespace

HKEY const HKEY_LOCAL_MACHINE = &s_rootKeys[0];
HKEY const HKEY_CURRENT_USER = &s_rootKeys[1];

namespace
{
// Indexed by root. They head every section of a file and name both the data file and the lock
// file.
const char* const kRootNames[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// Whole-file reads and parses since the start (PlatReg_GetStatistics).
std::atomic<uint64_t> s_nFileReads{0};
std::atomic<uint64_t> s_nParses{0};

// The read scopes of this thread (PlatReg_CReadScope): how deep, and which roots' files have
// been read since the outermost one opened.
thread_local int t_nReadScopes = 0;
// Per thread, so one thread's read scope never lets another thread skip a file read.
thread_local bool t_bReadInScope[2] = {false, false};

// ---------------------------------------------------------------------------------------------
// Text helpers

template <class C> C FoldAscii(C c)
{
    // Only A to Z fold; other letters compare as they are, so "é" and "É" are different names.
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + 32) : c;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// Without case only: names equal under this order are the same name.
bool FoldedLess(const std::u16string& a, const std::u16string& b)
{
    // Compares unit by unit after folding; a proper prefix sorts first, so "ab" sorts before
    // "ABC".
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Sort order of sub keys: without case first, then exact so that the order is total.
bool NameLess(const std::u16string& a, const std::u16string& b)
{
    // Example: "Key" and "key" are equal when folded, so the exact comparison decides, and "Key"
    // comes first because 'K' is below 'k'.
    if (FoldedLess(a, b))
        return true;
    if (FoldedLess(b, a))
        return false;
    return a < b;
}

std::u16string Folded(const std::u16string& s)
{
    std::u16string f(s);
    for (char16_t& c : f)
        c = FoldAscii(c);
    return f;
}

// True when every surrogate is paired.
bool IsWellFormedUtf16(const char16_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        char16_t c = p[i];
        // A high surrogate must be followed by a low one, and the pair is skipped together; a low
        // surrogate met on its own fails.
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
    }
    return true;
}

bool HasControl(const char16_t* p, size_t n)
{
    // C0 controls and DEL; everything from U+0080 up passes, C1 controls included.
    for (size_t i = 0; i < n; ++i)
        if (p[i] < 0x20 || p[i] == 0x7F)
            return true;
    return false;
}

// Well-formed UTF-16 only (callers check first).
void AppendUtf8(std::string& out, const char16_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t cp = p[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n)
        {
            // Example: U+1F600 is stored as D83D DE00; 0x10000 + (0x3D << 10) + 0x200 gives
            // 0x1F600, written as the four bytes F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

// Invalid sequences (an administrator's editor may produce them) become U+FFFD.
std::u16string DecodeUtf8(const std::string& s)
{
    std::u16string out;
    size_t i = 0, n = s.size();
    while (i < n)
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        // The lead byte fixes the length. C0, C1 and F5 to FF can only begin overlong or
        // out-of-range forms, so they fall to the replacement branch at once.
        if (c < 0x80)
        {
            cp = c;
            len = 1;
        }
        else if (c >= 0xC2 && c <= 0xDF)
        {
            cp = c & 0x1F;
            len = 2;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            cp = c & 0x0F;
            len = 3;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            cp = c & 0x07;
            len = 4;
        }
        else
        {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        // A truncated or broken sequence replaces only its lead byte, and decoding resumes at the
        // next byte, so a valid character right after it survives.
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
        {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, encoded surrogates and code points above
        // U+10FFFF. Two-byte overlongs are already excluded by the C2 lower bound.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok)
        {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
        i += len;
    }
    return out;
}

bool ValidKeyName(const std::u16string& n)
{
    // One to PLATREG_MAX_KEY_NAME units, with no backslash, since that separates path components.
    return !n.empty() && n.size() <= PLATREG_MAX_KEY_NAME && n.find(u'\\') == std::u16string::npos &&
           !HasControl(n.data(), n.size()) && IsWellFormedUtf16(n.data(), n.size());
}

bool ValidValueName(const char16_t* p, size_t n)
{
    // May be empty: the empty name is the default value, written as @ in the file.
    return n <= PLATREG_MAX_VALUE_NAME && !HasControl(p, n) && IsWellFormedUtf16(p, n);
}

// Splits a '\'-separated key path; an empty text is no component at all.
bool SplitPath(const char16_t* sub, std::vector<std::u16string>& parts)
{
    // Null or empty gives no components and succeeds. Any empty component fails: a doubled,
    // leading or trailing backslash. parts is appended to, not cleared.
    if (!sub || !*sub)
        return true;
    std::u16string s(sub);
    size_t start = 0;
    for (;;)
    {
        size_t pos = s.find(u'\\', start);
        std::u16string part =
            s.substr(start, pos == std::u16string::npos ? std::u16string::npos : pos - start);
        if (!ValidKeyName(part))
            return false;
        parts.push_back(std::move(part));
        if (pos == std::u16string::npos)
            return true;
        start = pos + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// The in-memory tree

struct Value
{
    std::u16string name;
    // Any type number is kept; only REG_SZ, REG_DWORD and REG_BINARY get their own text form, and
    // every other type is written as hex data with its number.
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

// Sub keys and values are found by name without case; a node may hold any number of either
// (a store of 100,000 keys must load and answer in linear time), so neither is ever searched
// by walking all of them.
struct Node
{
    std::u16string name;
    std::vector<std::unique_ptr<Node>> children; // kept in NameLess order, names unique without case
    std::vector<Value> values;                   // in order of first write
    std::unordered_map<std::u16string, size_t> valueIndex; // folded name -> position in values

    Node* FindChild(const std::u16string& n) const
    {
        auto it = LowerBound(n);
        return it != children.end() && EqualNoCase((*it)->name, n) ? it->get() : nullptr;
    }
    // Inserts at the sorted place. The caller must know that no child of the same folded name
    // exists, because a second one would break the single-match rule of LowerBound.
    Node* AddChild(std::unique_ptr<Node> child)
    {
        auto it = LowerBound(child->name);
        return children.insert(it, std::move(child))->get();
    }
    Node* GetOrAddChild(const std::u16string& n)
    {
        if (Node* c = FindChild(n))
            return c;
        auto child = std::make_unique<Node>();
        child->name = n;
        return AddChild(std::move(child));
    }
    bool RemoveChild(const std::u16string& n)
    {
        // Erasing the unique_ptr destroys the whole subtree below the child.
        auto it = LowerBound(n);
        if (it == children.end() || !EqualNoCase((*it)->name, n))
            return false;
        children.erase(it);
        return true;
    }
    Value* FindValue(const std::u16string& n)
    {
        auto it = valueIndex.find(Folded(n));
        return it == valueIndex.end() ? nullptr : &values[it->second];
    }
    // A write to an existing name in any case keeps the first spelling and its position; only the
    // type and the data change.
    void SetValue(const std::u16string& n, uint32_t type, std::vector<uint8_t> data)
    {
        auto [it, added] = valueIndex.emplace(Folded(n), values.size());
        if (!added)
        {
            Value& v = values[it->second];
            v.type = type;
            v.data = std::move(data);
            return;
        }
        values.push_back(Value{n, type, std::move(data)});
    }
    bool RemoveValue(const std::u16string& n)
    {
        auto it = valueIndex.find(Folded(n));
        if (it == valueIndex.end())
            return false;
        // erase shifts the later values down, so the whole index is rebuilt; this costs time
        // linear in the node's values.
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
        valueIndex.clear();
        for (size_t i = 0; i < values.size(); ++i)
            valueIndex.emplace(Folded(values[i].name), i);
        return true;
    }
    std::unique_ptr<Node> Clone() const
    {
        auto n = std::make_unique<Node>();
        n->name = name;
        n->values = values;
        // The index copies unchanged, because positions in the copied values are the same.
        n->valueIndex = valueIndex;
        for (const auto& c : children)
            n->children.push_back(c->Clone());
        return n;
    }

private:
    // Names that are equal without case sort next to each other in NameLess order, and a node
    // holds at most one of them, so the first one not below n without case is the only match.
    std::vector<std::unique_ptr<Node>>::const_iterator LowerBound(const std::u16string& n) const
    {
        return std::lower_bound(children.begin(), children.end(), n,
                                [](const std::unique_ptr<Node>& c, const std::u16string& x) {
                                    return FoldedLess(c->name, x);
                                });
    }
};

// Levels of the tree from n down (n itself counts one); trees never exceed the depth limit.
size_t Height(const Node& n)
{
    // Recurses once per level, which the depth limit keeps shallow.
    size_t below = 0;
    for (const auto& c : n.children)
        below = std::max(below, Height(*c));
    return below + 1;
}

Node* Resolve(Node& tree, const std::vector<std::u16string>& path)
{
    // An empty path resolves to the tree itself; every name matches without case.
    Node* n = &tree;
    for (const auto& part : path)
    {
        n = n->FindChild(part);
        if (!n)
            return nullptr;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// File format

// The text of a REG_SZ value without its terminator, when a quoted string can carry it.
bool PlainString(const std::vector<uint8_t>& d, std::u16string& s)
{
    // Reads the bytes as UTF-16 little-endian units. A quoted string is used only when the data
    // ends in exactly one zero unit and holds no other zero, control character or lone surrogate;
    // any other data goes out as hex with its type and survives byte for byte.
    if (d.size() < 2 || d.size() % 2 != 0)
        return false;
    size_t units = d.size() / 2;
    s.assign(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        s[i] = static_cast<char16_t>(d[2 * i] | (d[2 * i + 1] << 8));
    if (s.back() != 0)
        return false;
    s.pop_back();
    return s.find(u'\0') == std::u16string::npos && !HasControl(s.data(), s.size()) &&
           IsWellFormedUtf16(s.data(), s.size());
}

void AppendQuoted(std::string& out, const char16_t* p, size_t n)
{
    // Only backslash and quote are escaped, the two escapes ParseQuoted undoes. Names and plain
    // strings hold no control characters, so no line break can enter the text.
    std::string utf8;
    AppendUtf8(utf8, p, n);
    out += '"';
    for (char c : utf8)
    {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

const char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, const std::vector<uint8_t>& d)
{
    // Lower-case pairs separated by commas, all on one line: bytes 0x01 and 0xAB give "01,ab". The
    // parser also accepts continuation lines.
    for (size_t i = 0; i < d.size(); ++i)
    {
        if (i)
            out += ',';
        out += kHexDigits[d[i] >> 4];
        out += kHexDigits[d[i] & 15];
    }
}

void AppendValueData(std::string& out, const Value& v)
{
    std::u16string s;
    if (v.type == REG_SZ && PlainString(v.data, s))
    {
        AppendQuoted(out, s.data(), s.size());
        return;
    }
    if (v.type == REG_DWORD && v.data.size() == 4)
    {
        // Taken little-endian from the four bytes and written as eight digits, most significant
        // first: bytes 78 56 34 12 give dword:12345678.
        uint32_t x =
            v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
        char buf[16];
        for (int i = 0; i < 8; ++i)
            buf[i] = kHexDigits[(x >> (28 - 4 * i)) & 15];
        out += "dword:";
        out.append(buf, 8);
        return;
    }
    // Every other value is hex data. hex(n) records the type in hex, so type 7 gives "hex(7):",
    // and empty data leaves nothing after the colon.
    if (v.type == REG_BINARY)
        out += "hex:";
    else
    {
        char buf[32];
        snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
    }
    AppendHex(out, v.data);
}

void SerializeNode(std::string& out, const Node& n, const std::string& path, bool isRoot)
{
    // The root's own section appears only when it holds values; a key below the root always gets a
    // section, even when empty, and that is how empty keys survive a save.
    if (!isRoot || !n.values.empty())
    {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : n.values)
        {
            if (v.name.empty())
                out += '@';
            else
                AppendQuoted(out, v.name.data(), v.name.size());
            out += '=';
            AppendValueData(out, v);
            out += '\n';
        }
        out += '\n';
    }
    // Depth first in child order, each section headed by its full path with the stored spelling of
    // every name.
    for (const auto& c : n.children)
    {
        std::string childPath = path;
        childPath += '\\';
        AppendUtf8(childPath, c->name.data(), c->name.size());
        SerializeNode(out, *c, childPath, false);
    }
}

std::string Serialize(const Node& tree, int root)
{
    // The header is always REGEDIT4, which passes the header check in Parse.
    std::string out = "REGEDIT4\n\n";
    SerializeNode(out, tree, kRootNames[root], true);
    return out;
}

std::string TrimmedText(std::string_view s)
{
    // Trims spaces and tabs at both ends, and a carriage return at the end as well, so CR LF files
    // parse like LF ones.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    size_t n = strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (FoldAscii(s[i]) != FoldAscii(prefix[i]))
            return false;
    return true;
}

// s[i] is the opening quote; on success i is just past the closing quote.
bool ParseQuoted(const std::string& s, size_t& i, std::string& out)
{
    ++i;
    while (i < s.size())
    {
        char c = s[i];
        // Only a backslash before another backslash or a quote is an escape; any other backslash
        // stays as text.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"'))
        {
            out += s[i + 1];
            i += 2;
        }
        else if (c == '"')
        {
            ++i;
            return true;
        }
        else
        {
            out += c;
            ++i;
        }
    }
    // No closing quote: false, with out holding the partial text.
    return false;
}

bool ParseHexBytes(const std::string& s, std::vector<uint8_t>& out)
{
    // Pairs of hex digits separated by commas, with blanks allowed around them; an empty text and
    // a trailing comma pass. Example: "0a, ff" gives 10 and 255, while "a,ff" fails because every
    // byte needs two digits.
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            break;
        int hi = Platform_HexDigit(s[i]);
        int lo = i + 1 < s.size() ? Platform_HexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i < s.size())
        {
            if (s[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

// Parses the text after '='. False for anything this store does not understand.
bool ParseValueData(const std::string& text, Value& v)
{
    std::string t = TrimmedText(text);
    // A quoted string becomes REG_SZ in UTF-16 little-endian with a two-byte terminator. Any text
    // after the closing quote fails the line.
    if (!t.empty() && t[0] == '"')
    {
        size_t i = 0;
        std::string raw;
        if (!ParseQuoted(t, i, raw) || !TrimmedText(t.substr(i)).empty())
            return false;
        std::u16string s = DecodeUtf8(raw);
        v.type = REG_SZ;
        v.data.clear();
        for (char16_t c : s)
        {
            v.data.push_back(static_cast<uint8_t>(c & 0xFF));
            v.data.push_back(static_cast<uint8_t>(c >> 8));
        }
        v.data.push_back(0);
        v.data.push_back(0);
        return true;
    }
    if (StartsWithNoCase(t, "dword:"))
    {
        std::string h = TrimmedText(t.substr(6));
        // One to eight hex digits, so "dword:1" is 1; stored little-endian, the reverse of
        // AppendValueData.
        if (h.empty() || h.size() > 8)
            return false;
        uint32_t x = 0;
        for (char c : h)
        {
            int d = Platform_HexDigit(c);
            if (d < 0)
                return false;
            x = x * 16 + static_cast<uint32_t>(d);
        }
        v.type = REG_DWORD;
        v.data = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                  static_cast<uint8_t>(x >> 24)};
        return true;
    }
    if (StartsWithNoCase(t, "hex:"))
    {
        v.type = REG_BINARY;
        v.data.clear();
        return ParseHexBytes(t.substr(4), v.data);
    }
    if (StartsWithNoCase(t, "hex("))
    {
        // The type has one to eight hex digits between "hex(" and "):", which caps close at 12.
        // Example: "hex(2):41,00,00,00" gives type 2 and four bytes.
        size_t close = t.find("):");
        if (close == std::string::npos || close == 4 || close > 12)
            return false;
        uint32_t type = 0;
        for (size_t k = 4; k < close; ++k)
        {
            int d = Platform_HexDigit(t[k]);
            if (d < 0)
                return false;
            type = type * 16 + static_cast<uint32_t>(d);
        }
        v.type = type;
        v.data.clear();
        return ParseHexBytes(t.substr(close + 2), v.data);
    }
    return false;
}

// While a file is parsed its sections come in any order (an administrator's editor keeps
// none): children are appended, found through one table, and every node is sorted once at the
// end, so that the parse stays linear in the number of keys.
struct ParseKey
{
    // Identifies a child during the parse by its parent node and its folded name, so sections
    // spelled "Foo" and "FOO" under one parent reach the same node.
    const Node* parent;
    std::u16string folded;
    bool operator==(const ParseKey& o) const { return parent == o.parent && folded == o.folded; }
};

struct ParseKeyHash
{
    size_t operator()(const ParseKey& k) const
    {
        // Mixes the parent pointer into the name hash, so that equal names under different parents
        // spread apart in the table.
        return std::hash<std::u16string>()(k.folded) ^ (std::hash<const void*>()(k.parent) * 0x9E3779B97F4A7C15ull);
    }
};

void SortTree(Node& tree)
{
    // Uses an explicit stack instead of recursion. Each node's children are sorted once into
    // NameLess order, after which FindChild's binary search holds.
    std::vector<Node*> stack{&tree};
    while (!stack.empty())
    {
        Node* n = stack.back();
        stack.pop_back();
        std::sort(n->children.begin(), n->children.end(),
                  [](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) { return NameLess(a->name, b->name); });
        for (const auto& c : n->children)
            stack.push_back(c.get());
    }
}

// Lenient: what is understood is kept, anything else only raises the error flag.
void Parse(const std::string& content, int root, Node& tree, bool& errors)
{
    // Counted for the statistics, including parses of text passed to PlatReg_RewriteText.
    ++s_nParses;
    std::unordered_map<ParseKey, Node*, ParseKeyHash> index;
    errors = false;
    // Views into the content: a copy of every line would double the allocations of a load.
    std::vector<std::string_view> lines;
    {
        const std::string_view all(content);
        size_t start = 0;
        // A UTF-8 byte order mark is skipped. Lines are split at LF only, and TrimmedText cuts the
        // CR of a CR LF line.
        if (all.size() >= 3 && all.compare(0, 3, "\xEF\xBB\xBF") == 0)
            start = 3;
        while (start <= all.size())
        {
            size_t nl = all.find('\n', start);
            if (nl == std::string_view::npos)
            {
                // A last line without LF is kept; a final LF adds no empty line.
                if (start < all.size())
                    lines.push_back(all.substr(start));
                break;
            }
            lines.push_back(all.substr(start, nl - start));
            start = nl + 1;
        }
    }
    const std::u16string rootName(kRootNames[root], kRootNames[root] + strlen(kRootNames[root]));
    Node* current = nullptr;
    bool sawHeader = false;
    for (size_t li = 0; li < lines.size(); ++li)
    {
        std::string line = TrimmedText(lines[li]);
        if (line.empty() || line[0] == ';')
            continue;
        // The first line that is neither blank nor a comment should be one of the two headers.
        // Anything else raises the error flag and is then parsed as an ordinary line.
        if (!sawHeader)
        {
            sawHeader = true;
            if (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00")
                continue;
            errors = true;
        }
        if (line[0] == '[')
        {
            // Cleared first, so the values under a bad or deleting section are each dropped with
            // the error flag.
            current = nullptr;
            // The last ']' closes the name, so a key name that contains ']' is kept.
            size_t close = line.rfind(']');
            if (close == std::string::npos || close < 1)
            {
                errors = true;
                continue;
            }
            std::string name = line.substr(1, close - 1);
            if (!name.empty() && name[0] == '-')
                continue; // a deletion section of an import file: nothing to keep
            std::u16string path = DecodeUtf8(name);
            if (path.find(u'\0') != std::u16string::npos)
            {
                errors = true; // a name no caller could ever spell
                continue;
            }
            size_t bs = path.find(u'\\');
            // With no backslash, substr(0, npos) is the whole name, so a section naming just the
            // root selects the tree itself. Any other root name is an error, since a file holds
            // one root.
            if (!EqualNoCase(path.substr(0, bs), rootName))
            {
                errors = true;
                continue;
            }
            std::vector<std::u16string> parts;
            if (bs != std::u16string::npos && !SplitPath(path.c_str() + bs + 1, parts))
            {
                errors = true;
                continue;
            }
            // A backslash with nothing after it is an error, and so is a path deeper than
            // PLATREG_MAX_DEPTH.
            if ((bs != std::u16string::npos && parts.empty()) || parts.size() > PLATREG_MAX_DEPTH)
            {
                errors = true;
                continue;
            }
            current = &tree;
            for (const auto& p : parts)
            {
                // Levels are found through the index rather than FindChild, because children are
                // still unsorted; a key named in two sections lands on one node.
                ParseKey key{current, Folded(p)};
                auto found = index.find(key);
                if (found != index.end())
                {
                    current = found->second;
                    continue;
                }
                auto child = std::make_unique<Node>();
                child->name = p;
                Node* made = child.get();
                current->children.push_back(std::move(child));
                index.emplace(std::move(key), made);
                current = made;
            }
            continue;
        }
        if (!current)
        {
            errors = true;
            continue;
        }
        std::string name;
        size_t i = 0;
        // @ is the default value, whose name is empty; a quoted name may hold escaped quotes and
        // backslashes.
        if (line[0] == '@')
            i = 1;
        else if (line[0] == '"')
        {
            if (!ParseQuoted(line, i, name))
            {
                errors = true;
                continue;
            }
        }
        else
        {
            errors = true;
            continue;
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] != '=')
        {
            errors = true;
            continue;
        }
        std::string data = TrimmedText(line.substr(i + 1));
        // Long hex data may continue on the following lines after a trailing '\'.
        if (StartsWithNoCase(data, "hex"))
        {
            // Only hex data continues: a trailing backslash joins the next line, which is consumed
            // so the outer loop does not read it again.
            while (!data.empty() && data.back() == '\\' && li + 1 < lines.size())
            {
                data.pop_back();
                data += TrimmedText(lines[++li]);
            }
        }
        // "=-" deletes a value in an import file; nothing is stored.
        if (data == "-")
            continue;
        Value v;
        v.name = DecodeUtf8(name);
        if (!ValidValueName(v.name.data(), v.name.size()) || !ParseValueData(data, v))
        {
            errors = true;
            continue;
        }
        // SetValue keeps the first spelling, so a name written twice ends with its last data.
        current->SetValue(v.name, v.type, std::move(v.data));
    }
    // One sort over the whole tree, after which every node's children are in NameLess order with
    // no folded duplicates.
    SortTree(tree);
}

// ---------------------------------------------------------------------------------------------
// Files

std::string StoreDirectory()
{
    // An environment variable overrides the location outright. Otherwise the base is
    // XDG_CONFIG_HOME when it is absolute, else HOME/.config, then the password entry's home, then
    // /tmp, with the program's folder below it.
    const char* env = getenv("TARVO_REGISTRY_DIR");
    if (env && *env)
        return env;
    std::string base;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
    {
        const char* home = getenv("HOME");
        if (home && home[0] == '/')
            base = home;
        else if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            base = pw->pw_dir;
        else
            base = "/tmp";
        base += "/.config";
    }
    return base + "/tarvo-gui";
}

std::string StoreFile(const std::string& dir, int root)
{
    // One file per root, named after the root with the .reg suffix.
    return dir + "/" + kRootNames[root] + ".reg";
}

bool MakeDirectories(const std::string& dir)
{
    // Creates each prefix of the path in turn with mode 0700, and parts that already exist are
    // fine. A leading slash gives an empty first prefix, which is skipped. The final stat rejects
    // a path whose last part exists but is not a folder.
    std::string cur;
    size_t pos = 0;
    while (pos <= dir.size())
    {
        size_t next = dir.find('/', pos);
        if (next == std::string::npos)
            next = dir.size();
        cur = dir.substr(0, next);
        if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
        {
            Platform_SetLastErrorFromErrno();
            return false;
        }
        pos = next + 1;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        Platform_SetLastErrorFromErrno(ENOTDIR);
        return false;
    }
    return true;
}

bool ReadWhole(int fd, std::string& out)
{
    char buf[16384];
    for (;;)
    {
        // Reads to the end of the file and retries on EINTR; on failure errno is left for the
        // caller.
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

bool WriteWhole(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        // Loops over short writes, retrying on EINTR.
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The cache of one root. loaded false makes the next Load read and parse. exists says whether the
// file was there at the last read or write. errors says the last parse met text it could not keep,
// which makes the next Save put the old text aside first.
struct RootState
{
    bool loaded = false;
    std::string file;
    bool exists = false;
    bool errors = false;
    std::string content; // the file as last read or written
    Node tree;
};

// Guards s_state; every public call that reads or changes a tree holds it for its whole run.
std::mutex s_mutex;
RootState s_state[2];

// Load's file road: reads the file (counted) and parses it when force or its bytes changed.
int LoadFile(int root, bool force, const std::string& file)
{
    RootState& rs = s_state[root];
    // A missing file is an empty store, not an error: the tree is reset and exists becomes false.
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno != ENOENT)
        {
            Platform_SetLastErrorFromErrno();
            rs.loaded = false;
            return PLATREG_IO_ERROR;
        }
        rs.tree = Node();
        rs.file = file;
        rs.exists = false;
        rs.errors = false;
        rs.content.clear();
        rs.loaded = true;
        return PLATREG_OK;
    }
    std::string content;
    ++s_nFileReads;
    bool ok = ReadWhole(fd, content);
    if (!ok)
        Platform_SetLastErrorFromErrno();
    close(fd);
    if (!ok)
    {
        rs.loaded = false;
        return PLATREG_IO_ERROR;
    }
    // Unchanged bytes of the same file keep the cached tree and skip the parse. A root marked not
    // loaded, or one whose file was absent before, always parses.
    if (!force && rs.loaded && rs.exists && rs.file == file && rs.content == content)
        return PLATREG_OK;
    rs.tree = Node();
    Parse(content, root, rs.tree, rs.errors);
    // The bytes are kept, both to compare at the next read and as the text Save backs up when it
    // held errors.
    rs.content = std::move(content);
    rs.file = file;
    rs.exists = true;
    rs.loaded = true;
    return PLATREG_OK;
}

// Brings the cached tree of a root up to date with its file; force parses it in any case. The
// file is read every time and parsed only when its bytes changed: an editor may rewrite it in
// place within one time-stamp tick, so its status is no proof that it is unchanged. Inside a
// read scope the file is read once, and the reads that follow (not force) trust the cache.
int Load(int root, bool force)
{
    RootState& rs = s_state[root];
    // The directory is looked up on every call, so a changed environment switches files, and the
    // cache counts only when rs.file matches.
    std::string file = StoreFile(StoreDirectory(), root);
    if (!force && t_nReadScopes > 0 && t_bReadInScope[root] && rs.loaded && rs.file == file)
        return PLATREG_OK;
    const int st = LoadFile(root, force, file);
    // Marks the root read in this scope only on success, so a failed read is tried again by the
    // next call.
    if (st == PLATREG_OK && t_nReadScopes > 0)
        t_bReadInScope[root] = true;
    return st;
}

// Replaces the root's file with the cached tree: temporary file, sync, rename, sync folder.
int Save(int root, const std::string& dir)
{
    RootState& rs = s_state[root];
    std::string file = StoreFile(dir, root);
    // Only when the last parse dropped something. A failed backup does not stop the save.
    if (rs.errors && !rs.content.empty())
    {
        // Keep the administrator's text that could not be understood before it is replaced.
        std::string bak = file + ".bak";
        unlink(bak.c_str());
        int bfd = open(bak.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (bfd >= 0)
        {
            (void)WriteWhole(bfd, rs.content);
            (void)fsync(bfd);
            close(bfd);
        }
    }
    std::string tmp = file + ".tmp";
    unlink(tmp.c_str()); // a writer killed earlier may have left one
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        Platform_SetLastErrorFromErrno();
        return PLATREG_IO_ERROR;
    }
    // Serialized only after the temporary file is open, from the tree as the transaction left it.
    std::string content = Serialize(rs.tree, root);
    if (!WriteWhole(fd, content) || fsync(fd) != 0)
    {
        Platform_SetLastErrorFromErrno();
        close(fd);
        unlink(tmp.c_str());
        return PLATREG_IO_ERROR;
    }
    close(fd);
    // rename swaps the file in one step, so a reader sees either the old text or the new one,
    // never a partial one; the folder's fsync below makes the rename itself durable.
    if (rename(tmp.c_str(), file.c_str()) != 0)
    {
        Platform_SetLastErrorFromErrno();
        unlink(tmp.c_str());
        return PLATREG_IO_ERROR;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0)
    {
        (void)fsync(dfd);
        close(dfd);
    }
    // The cache now matches the file byte for byte, so the next Load skips the parse.
    rs.file = file;
    rs.exists = true;
    rs.errors = false;
    rs.content = std::move(content);
    return PLATREG_OK;
}

// Holds the file locks of a change: each root's lock file, locked in root order.
class Transaction
{
public:
    Transaction() = default;
    ~Transaction()
    {
        for (int fd : m_fds)
            if (fd >= 0)
                close(fd); // releases the flock
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Locks the roots in the order given; callers pass them ascending ({0, 1} for both), so two
    // processes never each hold one lock while waiting for the other. Lock files are kept apart
    // from the data files, which rename replaces. On failure, the destructor releases the locks
    // taken so far.
    int Begin(std::initializer_list<int> roots)
    {
        m_dir = StoreDirectory();
        if (!MakeDirectories(m_dir))
            return PLATREG_IO_ERROR;
        for (int root : roots)
        {
            std::string lock = m_dir + "/" + kRootNames[root] + ".lock";
            int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                Platform_SetLastErrorFromErrno();
                return PLATREG_IO_ERROR;
            }
            m_fds[root] = fd;
            int r;
            do
                r = flock(fd, LOCK_EX);
            while (r != 0 && errno == EINTR);
            if (r != 0)
            {
                Platform_SetLastErrorFromErrno();
                return PLATREG_IO_ERROR;
            }
            // Another process may have written since this one last looked.
            int st = Load(root, true);
            if (st != PLATREG_OK)
                return st;
        }
        return PLATREG_OK;
    }
    int Commit(int root)
    {
        // After a failed save the cache is marked not loaded, so the next read rereads the file
        // instead of showing the unsaved change.
        int st = Save(root, m_dir);
        if (st != PLATREG_OK)
            s_state[root].loaded = false;
        return st;
    }
    // A change that failed halfway must not linger in the cache.
    static void Discard(int root) { s_state[root].loaded = false; }

private:
    std::string m_dir;
    int m_fds[2] = {-1, -1};
};

// The cached node of an open key, brought up to date with its file; called with the store
// lock held. Null, with st saying why, when the store cannot be read or the key is gone.
Node* LoadedNode(HKEY key, int& st)
{
    st = Load(key->root, false);
    if (st != PLATREG_OK)
        return nullptr;
    Node* n = Resolve(s_state[key->root].tree, key->path);
    if (!n)
        st = PLATREG_NOT_FOUND;
    return n;
}

bool ValidHandle(HKEY key)
{
    // Accepts only non-null handles whose root is 0 or 1.
    return key && (key->root == 0 || key->root == 1);
}

bool IsInside(const std::vector<std::u16string>& inner, const std::vector<std::u16string>& outer)
{
    // True when outer is a prefix of inner, compared without case, equal paths included.
    if (inner.size() < outer.size())
        return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (!EqualNoCase(inner[i], outer[i]))
            return false;
    return true;
}

std::u16string NameOf(const char16_t* name)
{
    // A null name means the default value, like the empty name.
    return name ? std::u16string(name) : std::u16string();
}

} // namespace

int PlatReg_OpenKey(HKEY parent, const char16_t* subKey, bool create, HKEY* out, bool* created)
{
    // Resolves parent's path plus subKey. Path and depth are checked before the lock. A plain open
    // reads through the cache, and only a create that finds the key missing starts a transaction.
    if (created)
        *created = false;
    if (!out)
        return PLATREG_INVALID_ARG;
    *out = nullptr;
    if (!ValidHandle(parent))
        return PLATREG_INVALID_ARG;
    std::vector<std::u16string> parts;
    if (!SplitPath(subKey, parts))
        return PLATREG_INVALID_ARG;
    std::vector<std::u16string> full = parent->path;
    full.insert(full.end(), parts.begin(), parts.end());
    // A path that deep cannot exist, so a plain open reports NOT_FOUND and a create reports
    // INVALID_ARG.
    if (full.size() > PLATREG_MAX_DEPTH)
        return create ? PLATREG_INVALID_ARG : PLATREG_NOT_FOUND;

    std::lock_guard<std::mutex> guard(s_mutex);
    int root = parent->root;
    int st = Load(root, false);
    if (st != PLATREG_OK)
        return st;
    Node* n = Resolve(s_state[root].tree, full);
    if (!n && create)
    {
        Transaction txn;
        st = txn.Begin({root});
        if (st != PLATREG_OK)
            return st;
        // Resolved again after Begin, because the forced reload may show keys another process made
        // or removed.
        Node* p = Resolve(s_state[root].tree, parent->path);
        if (!p)
            return PLATREG_NOT_FOUND; // the parent was deleted meanwhile
        bool made = false;
        for (const auto& part : parts)
        {
            Node* c = p->FindChild(part);
            if (!c)
            {
                c = p->GetOrAddChild(part);
                made = true;
            }
            p = c;
        }
        // Nothing new, for instance because another process made the key before the lock was
        // taken: no write, and *created stays false.
        if (made)
        {
            st = txn.Commit(root);
            if (st != PLATREG_OK)
                return st;
            if (created)
                *created = true;
        }
        n = Resolve(s_state[root].tree, full);
    }
    if (!n)
        return PLATREG_NOT_FOUND;
    // Remember the names as the store spells them.
    auto* key = new PlatRegKey{root, false, {}};
    Node* walk = &s_state[root].tree;
    for (const auto& part : full)
    {
        // Every step is found, since the same path resolved above under the same lock.
        walk = walk->FindChild(part);
        key->path.push_back(walk->name);
    }
    *out = key;
    return PLATREG_OK;
}

void PlatReg_CloseKey(HKEY key)
{
    // Root handles are static and stay; any other handle is freed and must not be used again.
    if (key && !key->isRoot)
        delete key;
}

bool PlatReg_IsRoot(HKEY key)
{
    return key && key->isRoot;
}

int PlatReg_QueryValue(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size)
{
    // data without size is rejected; size alone asks for the length; with neither, only the type
    // is returned.
    if (!ValidHandle(key) || (data && !size))
        return PLATREG_INVALID_ARG;
    std::lock_guard<std::mutex> guard(s_mutex);
    int st;
    Node* n = LoadedNode(key, st);
    if (!n)
        return st;
    Value* v = n->FindValue(NameOf(name));
    if (!v)
        return PLATREG_NOT_FOUND;
    if (type)
        *type = v->type;
    uint32_t need = static_cast<uint32_t>(v->data.size());
    if (!size)
        return PLATREG_OK;
    if (data)
    {
        // Too small: *size receives the needed length and data is untouched. Example: a 6-byte
        // value and a 4-byte buffer set *size to 6 and return MORE_DATA.
        if (*size < need)
        {
            *size = need;
            return PLATREG_MORE_DATA;
        }
        if (need)
            memcpy(data, v->data.data(), need);
    }
    *size = need;
    return PLATREG_OK;
}

int PlatReg_SetValue(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size)
{
    // Null data is allowed only with size 0, which stores an empty value.
    if (!ValidHandle(key) || (!data && size))
        return PLATREG_INVALID_ARG;
    std::u16string n = NameOf(name);
    if (!ValidValueName(n.data(), n.size()))
        return PLATREG_INVALID_ARG;
    std::lock_guard<std::mutex> guard(s_mutex);
    Transaction txn;
    // Begin reloads the file under the lock, so the change applies to the latest text, not to the
    // older cache.
    int st = txn.Begin({key->root});
    if (st != PLATREG_OK)
        return st;
    Node* node = Resolve(s_state[key->root].tree, key->path);
    if (!node)
        return PLATREG_NOT_FOUND;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    node->SetValue(n, type, std::vector<uint8_t>(p, p + size));
    return txn.Commit(key->root);
}

int PlatReg_DeleteValue(HKEY key, const char16_t* name)
{
    if (!ValidHandle(key))
        return PLATREG_INVALID_ARG;
    std::u16string n = NameOf(name);
    std::lock_guard<std::mutex> guard(s_mutex);
    Transaction txn;
    int st = txn.Begin({key->root});
    if (st != PLATREG_OK)
        return st;
    Node* node = Resolve(s_state[key->root].tree, key->path);
    if (!node)
        return PLATREG_NOT_FOUND;
    // A missing value returns before Commit, so nothing is written.
    if (!node->RemoveValue(n))
        return PLATREG_NOT_FOUND;
    return txn.Commit(key->root);
}

int PlatReg_QueryInfo(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLen, uint32_t* values,
                      uint32_t* maxValueNameLen)
{
    if (!ValidHandle(key))
        return PLATREG_INVALID_ARG;
    std::lock_guard<std::mutex> guard(s_mutex);
    int st;
    Node* n = LoadedNode(key, st);
    if (!n)
        return st;
    // Lengths are in UTF-16 units without a terminator: the longest sub key name and the longest
    // value name.
    size_t maxKey = 0, maxVal = 0;
    for (const auto& c : n->children)
        maxKey = std::max(maxKey, c->name.size());
    for (const auto& v : n->values)
        maxVal = std::max(maxVal, v.name.size());
    if (subKeys)
        *subKeys = static_cast<uint32_t>(n->children.size());
    if (maxSubKeyLen)
        *maxSubKeyLen = static_cast<uint32_t>(maxKey);
    if (values)
        *values = static_cast<uint32_t>(n->values.size());
    if (maxValueNameLen)
        *maxValueNameLen = static_cast<uint32_t>(maxVal);
    return PLATREG_OK;
}

int PlatReg_EnumKey(HKEY key, uint32_t index, std::u16string& name)
{
    if (!ValidHandle(key))
        return PLATREG_INVALID_ARG;
    std::lock_guard<std::mutex> guard(s_mutex);
    int st;
    Node* n = LoadedNode(key, st);
    if (!n)
        return st;
    // Indexes the sorted children; a key added or removed between calls shifts the names at later
    // indexes.
    if (index >= n->children.size())
        return PLATREG_NO_MORE_ITEMS;
    name = n->children[index]->name;
    return PLATREG_OK;
}

int PlatReg_EnumValue(HKEY key, uint32_t index, std::u16string& name)
{
    if (!ValidHandle(key))
        return PLATREG_INVALID_ARG;
    std::lock_guard<std::mutex> guard(s_mutex);
    int st;
    Node* n = LoadedNode(key, st);
    if (!n)
        return st;
    // Values are in order of first write; deleting one shifts later indexes down by one.
    if (index >= n->values.size())
        return PLATREG_NO_MORE_ITEMS;
    name = n->values[index].name;
    return PLATREG_OK;
}

int PlatReg_DeleteTree(HKEY parent, const char16_t* subKey)
{
    if (!ValidHandle(parent))
        return PLATREG_INVALID_ARG;
    std::vector<std::u16string> parts;
    if (!SplitPath(subKey, parts))
        return PLATREG_INVALID_ARG;
    std::vector<std::u16string> full = parent->path;
    full.insert(full.end(), parts.begin(), parts.end());
    if (full.empty())
        return PLATREG_INVALID_ARG; // a root key stays
    std::lock_guard<std::mutex> guard(s_mutex);
    int root = parent->root;
    Transaction txn;
    int st = txn.Begin({root});
    if (st != PLATREG_OK)
        return st;
    std::u16string last = full.back();
    full.pop_back();
    Node* p = Resolve(s_state[root].tree, full);
    // Removing the last name from its parent takes the whole subtree with it.
    if (!p || !p->RemoveChild(last))
        return PLATREG_NOT_FOUND;
    return txn.Commit(root);
}

int PlatReg_CopyTree(HKEY src, const char16_t* srcSub, HKEY dst, const char16_t* dstSub, bool removeSource)
{
    // Copies the subtree at src plus srcSub to a new key at dst plus dstSub, and moves it when
    // removeSource is set. Every check runs before the tree changes.
    if (!ValidHandle(src) || !ValidHandle(dst))
        return PLATREG_INVALID_ARG;
    std::vector<std::u16string> sParts, dParts;
    if (!SplitPath(srcSub, sParts) || !SplitPath(dstSub, dParts))
        return PLATREG_INVALID_ARG;
    std::vector<std::u16string> sFull = src->path, dFull = dst->path;
    sFull.insert(sFull.end(), sParts.begin(), sParts.end());
    dFull.insert(dFull.end(), dParts.begin(), dParts.end());
    int sRoot = src->root, dRoot = dst->root;

    std::lock_guard<std::mutex> guard(s_mutex);
    Transaction txn;
    // When the roots differ both are locked, and {0, 1} keeps root order whichever way the copy
    // goes.
    int st = sRoot == dRoot ? txn.Begin({sRoot}) : txn.Begin({0, 1});
    if (st != PLATREG_OK)
        return st;
    Node* s = Resolve(s_state[sRoot].tree, sFull);
    if (!s)
        return PLATREG_NOT_FOUND;
    // The target must not exist yet; any missing parents of it are created below.
    if (Resolve(s_state[dRoot].tree, dFull))
        return PLATREG_EXISTS;
    if (sRoot == dRoot && IsInside(dFull, sFull))
        return PLATREG_INVALID_ARG; // a tree cannot hold a copy of itself
    if (removeSource && sFull.empty())
        return PLATREG_INVALID_ARG;
    // A root cannot be the target. The copy's deepest level lands at dFull.size() - 1 + Height:
    // copying a tree of height 3 to a path of two names reaches depth 4.
    if (dFull.empty() || dFull.size() - 1 + Height(*s) > PLATREG_MAX_DEPTH)
        return PLATREG_INVALID_ARG;
    // Everything is checked: from here on the change cannot fail halfway in memory.
    std::unique_ptr<Node> copy = s->Clone();
    copy->name = dFull.back();
    Node* p = &s_state[dRoot].tree;
    for (size_t i = 0; i + 1 < dFull.size(); ++i)
        p = p->GetOrAddChild(dFull[i]);
    p->AddChild(std::move(copy));
    // Across roots the destination file is written before the source tree is touched.
    if (sRoot != dRoot)
    {
        st = txn.Commit(dRoot);
        if (st != PLATREG_OK)
        {
            Transaction::Discard(sRoot);
            return st;
        }
    }
    if (removeSource)
    {
        std::u16string last = sFull.back();
        sFull.pop_back();
        // Resolves, since sFull resolved above and the copy went to a path neither inside nor
        // above it.
        Resolve(s_state[sRoot].tree, sFull)->RemoveChild(last);
    }
    // Same root: one write holds both the copy and any removal. Different roots without removal:
    // the source file stays as it was.
    if (sRoot == dRoot || removeSource)
        return txn.Commit(sRoot);
    return PLATREG_OK;
}

int PlatReg_Flush(HKEY key)
{
    if (!ValidHandle(key))
        return PLATREG_INVALID_ARG;
    // Runs without the store lock, since it only fsyncs the file on disk. A missing file is fine
    // because nothing was written yet; a path that is not a regular file is an error.
    std::string file = StoreFile(StoreDirectory(), key->root);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? PLATREG_OK : PLATREG_IO_ERROR; // nothing written yet
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) == 0;
    close(fd);
    return ok ? PLATREG_OK : PLATREG_IO_ERROR;
}

std::string PlatReg_GetStoreDirectory()
{
    return StoreDirectory();
}

std::string PlatReg_GetStoreFile(HKEY root)
{
    return ValidHandle(root) ? StoreFile(StoreDirectory(), root->root) : std::string();
}

std::string PlatReg_RewriteText(HKEY root, const std::string& text, bool* errors)
{
    // Parses text as a file of the given root and writes it back in canonical form, without
    // touching the store or its cache; only root handles are accepted. Sections in any order and
    // names in any case come back sorted, with strings quoted and DWORDs as eight digits.
    if (!ValidHandle(root) || !root->isRoot)
    {
        if (errors)
            *errors = true;
        return std::string();
    }
    Node tree;
    bool bErrors = false;
    Parse(text, root->root, tree, bErrors);
    if (errors)
        *errors = bErrors;
    return Serialize(tree, root->root);
}

PlatReg_CReadScope::PlatReg_CReadScope()
{
    // Only the outermost scope clears the read marks, so nested scopes share one read of each
    // file.
    if (t_nReadScopes++ == 0)
        t_bReadInScope[0] = t_bReadInScope[1] = false;
}

PlatReg_CReadScope::~PlatReg_CReadScope()
{
    // Closing the outermost scope leaves the marks set, but Load ignores them once the count is
    // zero.
    --t_nReadScopes;
}

PlatReg_Statistics PlatReg_GetStatistics()
{
    // Two separate atomic loads, so the pair may straddle a concurrent read or parse.
    return PlatReg_Statistics{s_nFileReads.load(), s_nParses.load()};
}
