// Writes the fuzzer's seed files into a folder: small files built by our
// builder whose usage maps list pages that are not the table's (its own
// definition, another table's data page, a long-value page, a page no table
// uses, the catalog listing definition pages), so that mutations start from
// the shapes Access leaves behind.
// Usage: jet_fuzz_seeds FOLDER

#include "jet/builder.h"

#include "image_bytes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Builds one small database in memory, reads back where its tables keep their pages, then applies
// each named change to a copy of the image and writes that copy as NAME.mdb. The page numbers come
// from the built image, so the layouts must be read before the seed list is made. Returns 2 on
// wrong usage, 1 when building, locating or writing fails.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: jet_fuzz_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    // Long enough to be stored outside the row: a memo kept in the row would leave no long-value
    // page to list below.
    std::string note;
    for (int i = 0; i < 600; ++i)
        note += "长";
    const std::vector<jet::TableSpec> tables = {
        {"kecheng",
         {{"kecheng", jet::ColumnType::Text, 50}, {"kb", jet::ColumnType::Text, 50}},
         {{std::string("Lesson1  家庭问候"), std::string("Lesson1")},
          {std::string("Lesson2"), std::nullopt}}},
        {"notes",
         {{"id", jet::ColumnType::Long, 0}, {"note", jet::ColumnType::Memo, 0}},
         {{std::string("1"), note}}},
    };
    auto built = jet::buildDatabaseImage(tables);
    if (!built.isOk()) {
        std::fprintf(stderr, "jet_fuzz_seeds: %s\n", built.status().toString().c_str());
        return 1;
    }
    std::string failure;
    const auto catalog = jettest::readLayout(*built, "MSysObjects", failure);
    const auto kecheng = jettest::readLayout(*built, "kecheng", failure);
    const auto notes = jettest::readLayout(*built, "notes", failure);
    // Guards against a missing layout here, since the check for one comes only afterwards.
    const std::vector<jet::PageNo> lval =
        notes ? jettest::longValuePages(*built, *notes) : std::vector<jet::PageNo>{};
    // The seeds call front() on these lists, so none may be empty. Only the catalog's maps are
    // used, so its data pages go unchecked.
    if (!catalog || !kecheng || !notes || kecheng->dataPages.empty() || notes->dataPages.empty() ||
        lval.empty()) {
        std::fprintf(stderr, "jet_fuzz_seeds: cannot find the tables of the built file %s\n",
                     failure.c_str());
        return 1;
    }

    using Doctor = std::function<void(std::vector<std::uint8_t>&)>;
    // Captures the layout and page by value, so the returned function can run after this call has
    // ended. A null map pointer is skipped.
    const auto list = [](const jettest::TableLayout& t, jet::PageNo page) {
        return [t, page](std::vector<std::uint8_t>& image) {
            for (jet::RowPointer at : {t.ownedMap, t.freeMap})
                if (!at.isNull())
                    jettest::listInMap(image, at, page);
        };
    };
    const std::vector<std::pair<std::string, Doctor>> seeds = {
        {"clean", [](std::vector<std::uint8_t>&) {}},
        {"map-lists-own-definition", list(*kecheng, kecheng->tdef)},
        {"map-lists-other-table-page", list(*kecheng, notes->dataPages.front())},
        {"map-lists-long-value-page", list(*kecheng, lval.front())},
        {"map-lists-unused-page",
         [&](std::vector<std::uint8_t>& image) {
             // Grow first, then number the new page: an image of 40 pages becomes 41, and the
             // zeroed page is number 40.
             image.resize(image.size() + 4096, 0);
             list(*kecheng, jet::PageNo(image.size() / 4096 - 1))(image);
         }},
        {"catalog-map-lists-definitions",
         [&](std::vector<std::uint8_t>& image) {
             // The second call keeps what the first listed, as listInMap carries existing entries
             // over.
             list(*catalog, kecheng->tdef)(image);
             list(*catalog, notes->tdef)(image);
         }},
    };
    for (const auto& [name, doctor] : seeds) {
        // A fresh copy each time, so that no seed carries another's change.
        std::vector<std::uint8_t> image = *built;
        doctor(image);
        std::ofstream out(folder / (name + ".mdb"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out) {
            std::fprintf(stderr, "jet_fuzz_seeds: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
