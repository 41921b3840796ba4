#pragma once

// The public face of the storage engine: open an Access (Jet3 / Jet4) file,
// list its user tables, select rows, and store text changes of one row.

#include "jet/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jet {

// Column types by their on-disk code.
enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03, // 16-bit
    Long = 0x04,    // 32-bit
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
    BigInt = 0x13,           // ACE; read for completeness
    DateTimeExtended = 0x14, // ACE; read as its stored text
};

struct Column
{
    std::string name; // UTF-8
    ColumnType type = ColumnType::Text;
    int number = 0;         // column number in the table definition
    int length = 0;         // declared size in bytes (text: bytes on disk)
    bool isIndexed = false; // part of any index of the table
};

// One value of a row, read "as text": text and memo as UTF-8; numbers as plain
// decimal text; booleans "1"/"0"; dates "YYYY-MM-DD HH:MM:SS"; binary and OLE
// values keep their bytes in `bytes` and upper-case hex in `text`; GUIDs keep
// their 16 bytes in `bytes` and "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in `text`.
struct Cell
{
    bool isNull = true;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

// Where a row lives: its home page and row number. An updated row that had to
// move keeps this identity behind an overflow pointer.
struct RowId
{
    std::uint32_t page = 0;
    std::uint8_t row = 0;
    friend bool operator==(const RowId&, const RowId&) = default;
};

struct Row
{
    RowId id;
    std::vector<Cell> cells; // in the order of columns()
};

// Exact equality of a column's text with `value` (UTF-8; Unicode equality).
struct Condition
{
    std::string column;
    std::string value;
};

// A page a table's usage map lists that is not one of the table's data pages
// (a table definition, another table's page, a freed page). Access leaves
// such entries behind in files it has edited for years; they are skipped,
// never read as rows of the table.
struct SkippedPage
{
    std::string table;
    std::uint32_t page = 0;
    std::string reason; // "is a table definition page", "belongs to the table on page 7", ...
};

struct OpenOptions
{
    // Code page of Jet3 text; 0 takes the code page named in the header. The
    // course databases are GBK, so the platform passes 936.
    int jet3CodePage = 0;
    bool readOnly = false;
    // Told once per table and page of every page skipped (and every catalog
    // row that cannot be read), as one line naming file, page and table; and
    // of every journal of another file set aside. Unset, the line goes to
    // stderr.
    std::function<void(const std::string& line)> warn = nullptr;
};

// One connection to a file. Its queries (tableNames, columns, select) may
// run on several threads at once: each holds the connection's shared lock
// on the file from its start to its end, whatever the other threads do, so
// no store of another connection or process lands in the middle of it.
// update() may be called beside them: it waits for the queries under way
// and holds new ones back until it is done.
class Database
{
public:
    // Opens a file whatever its extension. A rollback journal left beside the
    // file by an interrupted store is replayed first when it was written for
    // this file; one written for another (a file since moved or copied over
    // this path) is set aside and told. A query or store that meets a file
    // being written over gives the stale Status (see Status::stale).
    static Result<std::unique_ptr<Database>> open(const std::string& path, const OpenOptions& options = {});
    static Result<std::unique_ptr<Database>> openMemory(std::vector<std::uint8_t> bytes,
                                                        const OpenOptions& options = {});
    virtual ~Database() = default;

    virtual const std::string& path() const = 0; // "<memory>" for openMemory
    virtual int jetVersion() const = 0;          // 3 or 4

    // User tables in catalog order.
    virtual Result<std::vector<std::string>> tableNames() const = 0;
    virtual Result<std::vector<Column>> columns(std::string_view table) const = 0;

    // The rows of `table` in table order where every condition holds (at most
    // two; none selects every row). Sees every store completed before the call,
    // by this or any other connection or process.
    virtual Result<std::vector<Row>> select(std::string_view table,
                                            std::span<const Condition> where = {}) const = 0;

    // Stores new texts into text or memo columns of one row, atomically and
    // durably. A column that is part of an index, or not text or memo, is
    // refused with InvalidArgument and the file is untouched.
    virtual Status update(std::string_view table, RowId row,
                          const std::vector<std::pair<std::string, std::string>>& texts) = 0;

    // Every page skipped so far on this connection, once per table and page,
    // in the order they were met.
    virtual std::vector<SkippedPage> skippedPages() const = 0;
};

} // namespace jet
