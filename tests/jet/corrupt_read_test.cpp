// Damaged files give a clear Status naming file, page and table: never a
// crash, a hang or an abort. Each case damages one thing in a small file
// built by our own builder. (Pages a usage map lists that are not the
// table's are skipped, not refused: stray_map_test.cpp.)

#include "image_fixture.h"
#include "jet_test_support.h"

#include "jet/row_codec.h"

#include <functional>
#include <random>

namespace {

using jettest::pageAt;
using jettest::putLe16;
using jettest::putLe32;
using jettest::rowAt;

// Opens the image and reads every table; the first failure, or Ok.
jet::Status readEverything(const std::vector<std::uint8_t>& image)
{
    // The walk stops at the first failure, so a case gets the message of the earliest step that
    // notices its damage: opening, table names, then columns and rows table by table.
    auto db = jet::Database::openMemory(image);
    if (!db.isOk())
        return db.status();
    auto names = (*db)->tableNames();
    if (!names.isOk())
        return names.status();
    for (const std::string& name : *names) {
        if (auto columns = (*db)->columns(name); !columns.isOk())
            return columns.status();
        if (auto rows = (*db)->select(name); !rows.isOk())
            return rows.status();
    }
    return jet::Status::ok();
}

// A fresh image with the places the cases damage. Members are initialised in the order they are
// declared, so image must stay first: both layouts are taken from it while it is still whole.
struct Fixture
{
    std::vector<std::uint8_t> image = jettest::buildImage(jettest::courseTables());
    jettest::TableLayout kecheng = jettest::layoutOf(image, "kecheng");
    jettest::TableLayout notes = jettest::layoutOf(image, "notes");

    // The stored memo field of notes row `row`.
    std::uint8_t* memoField(int row)
    {
        // The engine itself finds the row, so the image must still be readable at this call; the
        // caller does the damage afterwards through the returned pointer.
        auto db = jettest::openImage(image);
        auto rows = db->select("notes");
        const jet::RowId id = (*rows)[static_cast<std::size_t>(row)].id;
        std::size_t length = 0;
        std::uint8_t* bytes = rowAt(image, id.page, id.row, &length);
        auto& impl = dynamic_cast<jet::JetDatabase&>(*db);
        jet::PageCache pages(impl.pageFile());
        jet::CodePage codePage(*impl.textCodePage());
        auto def = impl.tableDef(pages, codePage, "notes");
        jet::DecodedRow decoded;
        EXPECT_TRUE(
            jet::decodeRow(jet::Bytes(bytes, length), *def, jet::FormatConstants::jet4(), decoded).isOk());
        // The decoded offset counts from the start of the row, so it applies to the row's bytes
        // inside image. Resizing image would make the pointer invalid.
        return bytes + decoded.fields[1].offset;
    }
};

struct CorruptCase
{
    const char* name;
    std::function<void(Fixture&)> damage;
    jet::Status::Code code;
    std::vector<std::string> mentions; // fragments the message must hold
};

std::string page(jet::PageNo n)
{
    return "page " + std::to_string(n);
}

TEST(CorruptRead, EachDamageGivesAClearStatus)
{
    Fixture base;
    ASSERT_FALSE(base.image.empty());
    // The undamaged image must read without error, or the failures below would prove nothing. The
    // page numbers taken from base serve in each case's own fixture because both are built from
    // the same tables.
    ASSERT_TRUE(readEverything(base.image).isOk());
    ASSERT_EQ(base.kecheng.dataPages.size(), 1u);
    ASSERT_EQ(base.notes.longValues.size(), 1u);
    const jet::PageNo kechengData = base.kecheng.dataPages[0];
    const jet::PageNo notesData = base.notes.dataPages[0];
    const jet::PageNo kechengDef = base.kecheng.tdef;
    using Code = jet::Status::Code;

    // A definition page has its next page at offset 4 and its column count at 45. A data page has
    // its row count at 12 and then a two-byte offset per row from 14, so 16 belongs to row 1.
    // Cutting the file to 4096 bytes leaves page 0 alone, and page 2 with the catalog's definition
    // is missing.
    const CorruptCase cases[] = {
        {"file cut inside the header", [](Fixture& f) { f.image.resize(100); }, Code::Corrupt, {"<memory>"}},
        {"file cut after the header page",
         [](Fixture& f) { f.image.resize(4096); },
         Code::Corrupt,
         {page(2), "end of the file"}},
        {"file cut before the last data page",
         [&](Fixture& f) { f.image.resize(std::size_t(std::max(kechengData, notesData)) * 4096 + 100); },
         Code::Corrupt,
         {"past the end"}},
        {"foreign engine name",
         [](Fixture& f) { std::memcpy(f.image.data() + 4, "Standard XYZ DB", 15); },
         Code::Corrupt,
         {"not an Access database"}},
        {"ACE version byte", [](Fixture& f) { f.image[0x14] = 3; }, Code::Unsupported, {".accdb"}},
        {"catalog definition page overwritten",
         [](Fixture& f) { std::memset(pageAt(f.image, 2), 0, 64); },
         Code::Corrupt,
         {page(2), "MSysObjects"}},
        {"table definition page of the wrong type",
         [&](Fixture& f) { pageAt(f.image, kechengDef)[0] = 0x01; },
         Code::Corrupt,
         {page(kechengDef), "kecheng", "table definition"}},
        {"table definition chained to itself",
         [&](Fixture& f) { putLe32(pageAt(f.image, kechengDef) + 4, kechengDef); },
         Code::Corrupt,
         {page(kechengDef), "kecheng", "loop"}},
        {"table definition claiming 60000 columns",
         [&](Fixture& f) { putLe16(pageAt(f.image, kechengDef) + 45, 60000); },
         Code::Corrupt,
         {page(kechengDef), "kecheng"}},
        {"usage map of unknown type",
         [&](Fixture& f) { rowAt(f.image, f.kecheng.ownedMap.page, f.kecheng.ownedMap.row)[0] = 7; },
         Code::Corrupt,
         {"unknown usage map type 7", "kecheng"}},
        {"usage map listing pages past the end",
         [&](Fixture& f) {
             std::uint8_t* map = rowAt(f.image, f.kecheng.ownedMap.page, f.kecheng.ownedMap.row);
             // The type byte stays as it is; the four bytes after it give the page the map starts
             // from. 0xFFF000 is page 16773120, far beyond this small file.
             putLe32(map + 1, 0xFFF000);
         },
         Code::Corrupt,
         {"past the end", "kecheng"}},
        {"row count larger than the page",
         [&](Fixture& f) { putLe16(pageAt(f.image, kechengData) + 12, 0xFFFF); },
         Code::Corrupt,
         {page(kechengData), "does not fit"}},
        {"row offset outside the page",
         [&](Fixture& f) { putLe16(pageAt(f.image, kechengData) + 16, 0x0005); },
         Code::Corrupt,
         {page(kechengData), "kecheng", "outside"}},
        {"overflow pointer to itself",
         [&](Fixture& f) {
             std::uint8_t* p = pageAt(f.image, kechengData);
             // The 0x4000 bit marks the row as a pointer to its real place. The offset in the low
             // bits is kept, so row 0 is still found where it was.
             putLe16(p + 14, static_cast<std::uint16_t>((p[14] | (p[15] << 8)) | 0x4000));
             std::uint8_t* row = rowAt(f.image, kechengData, 0);
             // A row pointer is the page shifted left by 8 with the row in the low byte. With row
             // 0 that is just the shifted page, so the row points to itself.
             putLe32(row, kechengData << 8);
         },
         Code::Corrupt,
         {page(kechengData), "kecheng", "loop"}},
        {"variable offsets beyond the row",
         [&](Fixture& f) {
             std::size_t length = 0;
             std::uint8_t* row = rowAt(f.image, kechengData, 1, &length);
             // Counted back from the row's end. 4000 lies beyond the row yet inside a 4096-byte
             // page, so a check against the page size alone would not catch it.
             putLe16(row + length - 1 - 2 - 2, 4000); // slot 0's offset (mask 1 byte, n 2 bytes)
         },
         Code::Corrupt,
         {page(kechengData), "kecheng", "row 1"}},
        {"long value of unknown kind",
         [&](Fixture& f) { f.memoField(1)[3] = 0x20; },
         Code::Corrupt,
         {"notes", "unknown long value kind"}},
        {"long value chain that loops",
         [&](Fixture& f) {
             std::uint8_t* header = f.memoField(1);
             ASSERT_EQ(header[3], 0x00) << "the long memo should be a chain";
             // The field's pointer follows its three length bytes and the kind byte, low byte
             // first. The top byte is cast so that it is not shifted into the sign bit of an int.
             std::uint32_t first =
                 header[4] | (header[5] << 8) | (header[6] << 16) | (std::uint32_t(header[7]) << 24);
             std::uint32_t at = first;
             // The bound keeps the setup itself from running on if no closing link is found. Each
             // row of the chain starts with the pointer to the next, and 0 ends it; that last link
             // is turned back to the first row.
             for (int hop = 0; hop < 100; ++hop) {
                 std::uint8_t* row = rowAt(f.image, at >> 8, at & 0xFF);
                 const std::uint32_t next =
                     row[0] | (row[1] << 8) | (row[2] << 16) | (std::uint32_t(row[3]) << 24);
                 if (next == 0) {
                     putLe32(row, first);
                     break;
                 }
                 at = next;
             }
             // Claim more bytes than the chain holds, so the reader goes round.
             header[0] = header[1] = 0xFF;
             // The length is now 0x7FFFFF, or 8388607 bytes. header[3] must stay 0, or the field
             // would no longer be read as a chain.
             header[2] = 0x7F;
         },
         Code::Corrupt,
         {"notes", "loops"}},
        {"long value pointing at a table page",
         [&](Fixture& f) {
             std::uint8_t* header = f.memoField(1);
             putLe32(header + 4, kechengData << 8);
         },
         Code::Corrupt,
         {page(kechengData), "notes", "not a long-value page"}},
    };

    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so damage never adds up from one case to the next.
        Fixture f;
        c.damage(f);
        const jet::Status s = readEverything(f.image);
        ASSERT_FALSE(s.isOk());
        EXPECT_EQ(s.code(), c.code) << s.toString();
        for (const std::string& m : c.mentions)
            EXPECT_NE(s.message().find(m), std::string::npos)
                << "missing \"" << m << "\" in: " << s.message();
    }
}

// Random damage anywhere but the header: whatever comes back, it comes back
// (run under AddressSanitizer and UBSan in CI, where a stray read fails).
TEST(CorruptRead, RandomBytesNeverCrash)
{
    Fixture base;
    ASSERT_FALSE(base.image.empty());
    // The seed is fixed and mt19937 gives the same sequence everywhere, so a failing round can be
    // repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> image = base.image;
        const int hits = 1 + static_cast<int>(random() % 16);
        for (int i = 0; i < hits; ++i) {
            // Picks a byte from the second page to the end. The image must be longer than 4096
            // bytes, or the remainder would be taken by zero.
            const std::size_t at = 4096 + random() % (image.size() - 4096);
            image[at] = static_cast<std::uint8_t>(random());
        }
        const jet::Status s = readEverything(image);
        // Reading may also succeed, for a hit can land in unused space or merely change a stored
        // value. Only a failure has to explain itself.
        if (!s.isOk()) {
            EXPECT_FALSE(s.message().empty());
        }
    }
}

TEST(CorruptRead, RealFilesCutShortGiveAStatus)
{
    JET_REQUIRE_TESTDATA();
    for (const char* name : {"jet3-nwind.mdb", "jet4-gbk-erp.mdb"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = jettest::readBytes(jettest::testFile(name));
        ASSERT_FALSE(whole.empty());
        // A file of 300000 bytes would be cut to 150000, 100017 and 75000. The start of the file
        // is kept each time, so the failure must come from a page that is gone and not from the
        // header.
        for (std::size_t keep : {whole.size() / 2, whole.size() / 3 + 17, whole.size() / 4}) {
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            const jet::Status s = readEverything(cut);
            ASSERT_FALSE(s.isOk());
            EXPECT_EQ(s.code(), jet::Status::Code::Corrupt) << s.toString();
            EXPECT_NE(s.message().find("past the end"), std::string::npos) << s.message();
        }
    }
}

} // namespace
