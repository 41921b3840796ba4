#pragma once

// RC4 as Jet uses it: the fixed key over the header region of page 0, and
// the per-page key (database key XOR page number) when the database key is
// not zero. Encoding and decoding are the same operation.

#include "jet/bytes.h"

#include <cstdint>
#include <span>

namespace jet {

void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

// Encodes or decodes page `page` in place; a zero database key leaves it as is.
void applyPageKey(std::uint32_t databaseKey, PageNo page, std::span<std::uint8_t> data);

} // namespace jet
