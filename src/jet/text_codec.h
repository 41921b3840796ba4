#pragma once

// Text as Jet stores it, to and from UTF-8.
//
// Jet4: UTF-16LE, or "compressed" when the value starts FF FE: then one byte
// per unit U+0001..U+00FF, and a 00 byte flips between that and plain UTF-16
// units. Jet3: bytes in a code page (GBK for the course databases, whatever
// the header names), converted with iconv.

#include "jet/bytes.h"
#include "jet/status.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

void appendUtf8(std::string& out, char32_t codePoint);
// UTF-16LE units to UTF-8; lone surrogates become U+FFFD, an odd last byte is dropped.
void appendUtf16le(std::string& out, Bytes utf16le);
// A Jet4 text value (either form) to UTF-8.
void appendJet4Text(std::string& out, Bytes stored);
std::string decodeJet4Text(Bytes stored);

// UTF-8 to UTF-16 units; InvalidArgument for malformed UTF-8.
Result<std::u16string> utf8ToUtf16(std::string_view utf8);
// A Jet4 text value: compressed (FF FE + one byte a unit) when every unit is
// U+0001..U+00FF and there are more than two of them and `mayCompress`, else
// plain UTF-16LE. Both mdbtools and mdb-reader read either form.
Result<std::vector<std::uint8_t>> encodeJet4Text(std::string_view utf8, bool mayCompress);

// A code page converter, both directions. Not thread-safe (one iconv state each).
class CodePage
{
public:
    // Unknown code pages fall back to Windows-1252, as mdbtools does.
    explicit CodePage(int codePage);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    int number() const { return m_number; }
    // Undecodable bytes become U+FFFD.
    void append(std::string& out, Bytes stored);
    std::string decode(Bytes stored);
    // The bytes that decode to exactly `utf8`. InvalidArgument for malformed
    // UTF-8 and for text the code page cannot hold: iconv alone does not say
    // so for all of it (glibc drops the tag characters U+E0000..U+E007F, code
    // page 932 writes U+00A5 as 0x5C), so only a decoding that gives the text
    // back counts.
    Result<std::vector<std::uint8_t>> encode(std::string_view utf8);

    // Whether `stored` may spell its text other than encode() would: code
    // page 932 keeps two codes for some characters, 950 a few. Text in bytes
    // for which this is false equals a value exactly when the bytes equal its
    // encoding.
    bool mayHaveOtherSpelling(Bytes stored);

private:
    using ByteSet = std::array<bool, 256>;
    // The bytes that begin a sequence whose text encodes to other bytes.
    static const ByteSet& otherSpellingLeads(int codePage);

    int m_number = 1252;
    void* m_toUtf8 = nullptr;   // iconv_t
    void* m_fromUtf8 = nullptr; // iconv_t
    const ByteSet* m_otherSpellings = nullptr; // looked up on first use
};

// Names of tables and columns compare as Access compares them: ASCII letters
// ignore case, everything else must be equal.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The iconv name of a Windows code page number ("CP936", "CP1252", ...).
std::string codePageName(int codePage);

} // namespace jet
