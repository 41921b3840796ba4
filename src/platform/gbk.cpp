#include "platform/gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include <QSysInfo>

namespace platform {

namespace {

// Code page 936 as Windows has it (0x80 is the euro sign), not bare GBK.
constexpr const char* kCodePage = "CP936";

const char* nativeUtf16()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

// One conversion descriptor per call: iconv_t holds shift state and is not
// safe to share between threads, and opening one is cheap once glibc has
// loaded the module.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (isValid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isValid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool isGbkLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool isGbkTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// How many bytes an undecodable sequence at `in` spans: a lead byte with a
// proper trail byte is one (unmapped) character; anything else is one stray
// byte, so that an ASCII byte after a broken lead byte still comes through.
size_t badSequenceLength(const unsigned char* in, size_t left)
{
    if (left >= 2 && isGbkLead(in[0]) && isGbkTrail(in[1]))
        return 2;
    return 1;
}

// Without iconv's module every byte outside ASCII is unreadable; the text
// still keeps its ASCII parts.
QString decodeAsciiOnly(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(static_cast<unsigned char>(c) < 0x80 ? QChar(QLatin1Char(c))
                                                        : QChar(QChar::ReplacementCharacter));
    return out;
}

} // namespace

QString fromGbk(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    Converter converter(nativeUtf16(), kCodePage);
    if (!converter.isValid())
        return decodeAsciiOnly(bytes);

    // Every input byte yields at most one UTF-16 unit (a replacement for a
    // stray byte, or half of a two-byte character).
    QString out(bytes.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outStart = reinterpret_cast<char*>(out.data());
    char* outPos = outStart;
    size_t outLeft = static_cast<size_t>(out.size()) * sizeof(char16_t);

    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &outPos, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // E2BIG cannot happen with the bound above
        const size_t skip = badSequenceLength(reinterpret_cast<const unsigned char*>(in), inLeft);
        const char16_t replacement = QChar::ReplacementCharacter;
        std::memcpy(outPos, &replacement, sizeof replacement);
        outPos += sizeof replacement;
        outLeft -= sizeof replacement;
        in += skip;
        inLeft -= skip;
    }
    out.truncate(static_cast<qsizetype>((outPos - outStart) / sizeof(char16_t)));
    return out;
}

QByteArray toGbk(const QString& text)
{
    if (text.isEmpty())
        return {};
    Converter converter(kCodePage, nativeUtf16());
    if (!converter.isValid())
        return text.toLatin1(); // '?' for everything outside Latin-1

    // At most two bytes per UTF-16 unit.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * sizeof(char16_t);
    char* outPos = out.data();
    size_t outLeft = static_cast<size_t>(out.size());

    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &outPos, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A character GBK cannot hold becomes one '?', also when it is a
        // surrogate pair.
        char16_t unit = 0;
        std::memcpy(&unit, in, sizeof unit);
        size_t skip = sizeof(char16_t);
        if (QChar::isHighSurrogate(unit) && inLeft >= 2 * sizeof(char16_t)) {
            char16_t next = 0;
            std::memcpy(&next, in + sizeof(char16_t), sizeof next);
            if (QChar::isLowSurrogate(next))
                skip *= 2;
        }
        *outPos++ = '?';
        --outLeft;
        in += skip;
        inLeft -= skip;
    }
    out.truncate(outPos - out.data());
    return out;
}

} // namespace platform
