/*
 * Converts text between its stored forms and UTF-8: free functions handle plain and compressed
 * UTF-16LE, and CodePage handles code page bytes through iconv. The decoders append to the
 * caller's string and write U+FFFD for lone surrogates and undecodable code page bytes, while the
 * encoders report bad input through a Status. Both encoders run utf8ToUtf16() first as their UTF-8
 * check, and CodePage::encode() then decodes its own output to prove it. A CodePage resets its
 * iconv state before a conversion; the tables of ambiguous lead bytes are shared by all instances
 * under a mutex.
 */
#include "jet/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include <iconv.h>

namespace jet {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The header keeps the descriptors as void* and so needs no iconv.h; this restores the type the
// iconv calls take.
iconv_t asIconv(void* p)
{
    return static_cast<iconv_t>(p);
}

void* openIconv(const std::string& to, const std::string& from)
{
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open() reports failure as -1, not null. Mapping it to nullptr lets the rest of the
    // class use plain null tests.
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

bool isAscii(Bytes b)
{
    for (std::uint8_t c : b) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

} // namespace

namespace {

// The UTF-8 bytes of `cp` at `out` (room for four); how many.
std::size_t putUtf8(char* out, char32_t cp)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form. Replacing them here keeps the output
    // well formed and is what turns the lone surrogates of appendUtf16le() into U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

void appendUtf8(std::string& out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, putUtf8(bytes, cp));
}

void appendUtf16le(std::string& out, Bytes b)
{
    const std::size_t units = b.size() / 2;
    // A unit takes at most three UTF-8 bytes; a surrogate pair, two units, four.
    std::size_t at = out.size();
    // Grows to the worst case once, so p stays valid through the loop; the final resize cuts the
    // string back to the bytes really written.
    out.resize(at + 3 * units);
    char* p = out.data();
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = le16At(b.data() + 2 * i);
        // The test of i + 1 keeps the look-ahead inside the input when a high surrogate is the
        // last unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = le16At(b.data() + 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra ++i then
                // skips the low half, which would otherwise come out again as U+FFFD.
                at += putUtf8(p + at, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        at += putUtf8(p + at, u);
    }
    out.resize(at);
}

void appendJet4Text(std::string& out, Bytes b)
{
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xFE) {
        appendUtf16le(out, b);
        return;
    }
    // The mark is followed by compressed text. For example, FF FE 41 00 42 30 00 43 reads as "A",
    // a flip, the unit U+3042, a flip back and "C".
    bool compressed = true;
    std::size_t i = 2;
    while (i < b.size()) {
        if (b[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            appendUtf8(out, b[i]);
            ++i;
        } else {
            // One byte left over in a plain run is no unit and is dropped. Past this test at least
            // one whole unit remains, so the scan below moves on and the outer loop ends.
            if (i + 1 >= b.size())
                break;
            // Units of a run are whole UTF-16 units; a surrogate pair spans two.
            std::size_t end = i;
            // Stepping by two tests just the first byte of each unit, so the zero high byte in 41
            // 00 does not end the run.
            while (end + 1 < b.size() && b[end] != 0)
                end += 2;
            appendUtf16le(out, b.subspan(i, end - i));
            i = end;
        }
    }
}

std::string decodeJet4Text(Bytes stored)
{
    std::string out;
    appendJet4Text(out, stored);
    return out;
}

Result<std::u16string> utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // A sequence of one to three bytes gives one unit and one of four bytes gives two, so the byte
    // count is an upper bound.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // Where char is signed, bytes from 0x80 up would be negative and the range tests below
        // would go wrong without the cast.
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        std::size_t extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return Status::invalidArgument("malformed UTF-8 at byte " + std::to_string(i));
        }
        // The last continuation byte is at i + extra, which must be below the size before the loop
        // below reads it.
        if (extra > 0 && i + extra >= s.size())
            return Status::invalidArgument("truncated UTF-8 at byte " + std::to_string(i));
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return Status::invalidArgument("malformed UTF-8 at byte " + std::to_string(i + k));
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point for each count of continuation bytes. It rejects overlong forms: C0
        // 80 yields 0, which is below 0x80.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return Status::invalidArgument("malformed UTF-8 at byte " + std::to_string(i));
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

Result<std::vector<std::uint8_t>> encodeJet4Text(std::string_view utf8, bool mayCompress)
{
    auto units = utf8ToUtf16(utf8);
    if (!units.isOk())
        return units.status();
    // The two mark bytes must pay for themselves: two units take four bytes either way, three take
    // five instead of six.
    bool compress = mayCompress && units->size() > 2;
    for (char16_t u : *units) {
        // A zero byte would be read back as a flip, and a unit above 0xFF does not fit in one
        // byte. A single such unit makes the whole value plain.
        if (u == 0 || u > 0xFF)
            compress = false;
    }
    std::vector<std::uint8_t> out;
    if (compress) {
        out.reserve(units->size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (char16_t u : *units)
            out.push_back(static_cast<std::uint8_t>(u));
        return out;
    }
    out.reserve(units->size() * 2);
    for (char16_t u : *units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Works on bytes without a locale, so the bytes of multi-byte UTF-8 characters are compared
    // unchanged.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string codePageName(int codePage)
{
    switch (codePage) {
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    default:
        return "CP" + std::to_string(codePage);
    }
}

CodePage::CodePage(int codePage) : m_number(codePage)
{
    m_toUtf8 = openIconv("UTF-8", codePageName(codePage));
    if (m_toUtf8 == nullptr) {
        // The number follows the fallback, so number(), the reverse converter and the error
        // messages name the page really in use.
        m_number = 1252;
        m_toUtf8 = openIconv("UTF-8", "CP1252");
    }
    // May stay null although decoding works; encode() tests for that.
    m_fromUtf8 = openIconv(codePageName(m_number), "UTF-8");
}

CodePage::~CodePage()
{
    if (m_toUtf8 != nullptr)
        iconv_close(asIconv(m_toUtf8));
    if (m_fromUtf8 != nullptr)
        iconv_close(asIconv(m_fromUtf8));
}

void CodePage::append(std::string& out, Bytes stored)
{
    // Pure ASCII bypasses iconv and comes out byte for byte on any code page. Without a converter
    // the same loop keeps the ASCII bytes and writes one U+FFFD for each other byte.
    if (isAscii(stored) || m_toUtf8 == nullptr) {
        for (std::uint8_t c : stored)
            appendUtf8(out, c < 0x80 ? c : kReplacement);
        return;
    }
    // A call with null buffers returns the descriptor to its initial state, so nothing left from
    // an earlier value affects this one.
    iconv(asIconv(m_toUtf8), nullptr, nullptr, nullptr, nullptr);
    const std::size_t base = out.size();
    out.resize(base + stored.size() * 4 + 16);
    char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(stored.data()));
    std::size_t inLeft = stored.size();
    char* dst = out.data() + base;
    std::size_t outLeft = out.size() - base;
    while (inLeft > 0) {
        // iconv moves both pointers and both counts past what it converted even when it fails, so
        // the loop resumes at the offending byte.
        if (iconv(asIconv(m_toUtf8), &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: 4 bytes a byte is room for any single- or double-byte code page
        // EILSEQ / EINVAL: skip one byte and mark the loss.
        ++in;
        --inLeft;
        if (outLeft >= 3) {
            *dst++ = static_cast<char>(0xEF);
            *dst++ = static_cast<char>(0xBF);
            *dst++ = static_cast<char>(0xBD);
            outLeft -= 3;
        }
        // Starts afresh, so the byte after the skipped one is read as the beginning of a
        // character.
        iconv(asIconv(m_toUtf8), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string CodePage::decode(Bytes stored)
{
    std::string out;
    append(out, stored);
    return out;
}

Result<std::vector<std::uint8_t>> CodePage::encode(std::string_view utf8)
{
    if (m_fromUtf8 == nullptr)
        return Status::unsupported("code page " + std::to_string(m_number) + " cannot be written");
    // The units are thrown away; the call is made for its check, which tells malformed UTF-8 apart
    // from text the page cannot hold.
    if (auto check = utf8ToUtf16(utf8); !check.isOk())
        return check.status();
    const auto cannotHold = [&] {
        return Status::invalidArgument("text has characters that code page " + std::to_string(m_number) +
                                       " cannot hold");
    };
    iconv(asIconv(m_fromUtf8), nullptr, nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> out(utf8.size() * 2 + 16);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    // The second call, with no input, writes out what the converter still holds back. It must come
    // before the output is measured.
    if (iconv(asIconv(m_fromUtf8), &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(asIconv(m_fromUtf8), nullptr, nullptr, &dst, &outLeft) == static_cast<std::size_t>(-1))
        return cannotHold();
    out.resize(out.size() - outLeft);
    // The round trip catches silent substitution: a U+00A5 written as 0x5C takes the ASCII path in
    // append(), comes back as a backslash and is refused.
    if (decode(out) != utf8)
        return cannotHold();
    return out;
}

bool CodePage::mayHaveOtherSpelling(Bytes stored)
{
    // Looked up by the number in effect after any fallback. The pointer stays good because tables
    // are not removed from the shared map.
    if (m_otherSpellings == nullptr)
        m_otherSpellings = &otherSpellingLeads(m_number);
    const ByteSet& leads = *m_otherSpellings;
    // Trail bytes are tested as well as lead bytes, so the answer can be true without need;
    // callers must read it as "may".
    return std::ranges::any_of(stored, [&](std::uint8_t b) { return leads[b]; });
}

const CodePage::ByteSet& CodePage::otherSpellingLeads(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<const ByteSet>> tables;
    // Held while the table is built, so a second caller waits for it. The local converter has its
    // own iconv state, and its decode() and encode() do not come back here.
    std::lock_guard lock(mutex);
    auto& table = tables[codePage];
    if (table)
        return *table;
    // Starts out all false, and bytes below 0x80 stay that way because the loop begins at 0x80.
    auto leads = std::make_unique<ByteSet>();
    CodePage cp(codePage);
    // Whether the text of `bytes` is spelt otherwise; bytes that decode to
    // no text (U+FFFD) spell nothing a condition or a store can hold.
    const auto spelledOtherwise = [&](const std::vector<std::uint8_t>& bytes) {
        const std::string text = cp.decode(bytes);
        if (text.find("\xEF\xBF\xBD") != std::string::npos)
            return false;
        auto back = cp.encode(text);
        return !back.isOk() || *back != bytes;
    };
    // glibc joins a letter and the combining mark after it into one
    // character in these two: any byte past ASCII may be spelt otherwise.
    const bool composes = cp.number() == 1255 || cp.number() == 1258;
    for (int b = 0x80; b < 0x100; ++b) {
        const auto lead = static_cast<std::uint8_t>(b);
        if (composes) {
            (*leads)[lead] = true;
            continue;
        }
        if (cp.decode(std::vector<std::uint8_t>{lead}) != "\xEF\xBF\xBD") {
            (*leads)[lead] = spelledOtherwise({lead});
            continue;
        }
        // Not a character alone: a lead byte of a pair (or no character).
        for (int t = 0; t < 0x100 && !(*leads)[lead]; ++t)
            (*leads)[lead] = spelledOtherwise({lead, static_cast<std::uint8_t>(t)});
    }
    // Stored when complete: if building throws, the slot stays null and the next call builds
    // again.
    table = std::move(leads);
    return *table;
}

} // namespace jet
