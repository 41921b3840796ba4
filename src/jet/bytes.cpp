/*
 * Looks each byte up in a digit table, high nibble first: 0x0A becomes "0A", no bytes "".
 */
#include "jet/bytes.h"

namespace jet {

std::string toHex(Bytes b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(b.size() * 2, '0');
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[2 * i] = kDigits[b[i] >> 4];
        out[2 * i + 1] = kDigits[b[i] & 0x0F];
    }
    return out;
}

} // namespace jet
