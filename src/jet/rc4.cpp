/*
 * Runs the RC4 stream cipher over a buffer in place and derives the key for a page. The cipher
 * state is rebuilt on each call, so a page decodes without regard to the others.
 */
#include "jet/rc4.h"

#include <array>
#include <utility>

namespace jet {

void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data)
{
    // The key schedule takes i modulo the key size, which must not be zero.
    if (key.empty())
        return;
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (auto& byte : data) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

void applyPageKey(std::uint32_t databaseKey, PageNo page, std::span<std::uint8_t> data)
{
    if (databaseKey == 0 || page == 0)
        return;
    // Key 0x11223344 and page 5 give 0x11223341, used as bytes 41 33 22 11.
    const std::uint32_t k = databaseKey ^ page;
    const std::array<std::uint8_t, 4> key{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                          static_cast<std::uint8_t>(k >> 16),
                                          static_cast<std::uint8_t>(k >> 24)};
    rc4Apply(key, data);
}

} // namespace jet
