#pragma once

// Reads the header and the tag list of a SWF movie ("FWS" or "CWS") and
// checks that they hold together: the stored length, every tag inside the
// movie, an End tag last, and as many ShowFrame tags as the header's frames.

#include "swf/swf_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

struct TagInfo
{
    std::uint16_t code = 0;
    std::uint32_t length = 0;
    std::size_t offset = 0; // of the tag's body in the uncompressed movie
};

struct MovieInfo
{
    bool isValid = false;
    std::string error; // what is wrong, when not valid
    bool isCompressed = false;
    int version = 0;
    std::uint32_t fileLength = 0;
    int widthPx = 0; // stage, rounded down from twips
    int heightPx = 0;
    double frameRate = 0.0;
    int frameCount = 0;
    std::vector<TagInfo> tags; // End included
    std::vector<std::uint8_t> body; // uncompressed movie, header included
};

// Never fails otherwise than with isValid false and an error text.
MovieInfo readMovie(const std::vector<std::uint8_t>& bytes);

// Count of tags with `code`.
int countTags(const MovieInfo& movie, TagCode code);

} // namespace swf
