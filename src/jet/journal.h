#pragma once

// The rollback journal that makes a store atomic: before a store changes any
// page of the file it saves the pages' current bytes in "<file>-journal" and
// flushes it; then it writes the pages and flushes the file; then it empties
// the journal and flushes that, which commits the store. A non-empty journal
// found later belongs to a store that did not finish and is played back,
// which restores every page it names and the file's old length, so each row
// holds its old value. A journal that is incomplete (the store died while
// writing it) means the file was never touched; it is simply emptied.
//
// The emptied journal file stays beside the database (as SQLite's
// journal_mode=TRUNCATE does): deleting it durably would cost a directory
// flush on every store, and creating it one more.
//
// A journal belongs to the file it was written for. A store that dies can
// leave it behind, and the path may then come to name another file: a new
// edition moved over it, or copied over it in place. Played into that file,
// the old pages would overwrite its own. So the journal also records what
// identifies its file, and is played back only into that file:
//   - device and inode (another file moved over the path has another inode);
//   - the file's length before the store, and the longest the store could
//     make it (a file of another length was rewritten);
//   - digests of pages the store does not write: page 0, the table's
//     definition pages, and the rest of the file (every page of a small
//     file, an even spread of a large one). A copy over the file in place
//     keeps the inode but changes these. The pages the store writes are not
//     compared: a store cut short leaves them torn, and they are what the
//     journal restores. (So a copy in place that differs from the old file
//     only in those pages cannot be told from the store, and is rolled back.)
// A journal of another file is set aside beside it as
// "<file>-journal.orphan-<UTC time>" (a name never read again), told to the
// connection's log, and the file is opened as it is. When the folder refuses
// the rename, the journal is emptied instead.
//
// A journal of the first format (version 1) carries no identity. It is played
// back only while nothing but its own store can have changed the file: the
// file's status-change time is at most 10 s after the journal was written,
// and the file is not shorter than before the store. Otherwise it is set aside
// too: that file was rewritten, moved over or renamed since. Before playing
// one back the journal's time is renewed, so a rollback cut short is played
// again. A journal cut short or damaged is emptied, as before: its store
// never touched the file. An intact one of a later version is set aside.
//
// Journal file (little-endian):
//   OFFSET  SIZE  MEANING
//   0       8     "CVJETJNL"
//   8       4     format version, 2
//   12      4     page size
//   16      8     length of the database file before the store, in bytes
//   24      8     the longest the store can make the file, in bytes
//   32      8     device of the database file
//   40      8     inode of the database file
//   48      4     number of saved pages N
//   52      4     number of compared pages W
//   56      ...   W records: page number (4), digest of the page as on disk (8)
//   ...     ...   N records: page number (4), the page as stored on disk
//   end-8   8     digest of every byte before it (as of the compared pages;
//                 so for every later version too)
// Version 1 had no bytes 24..55 and no compared pages: the page count at 24,
// the saved pages from 28, and FNV-1a 64 as its last 8 bytes.
//
// States of a store (the exclusive lock is held throughout):
//   1. no journal                      file holds the old values
//   2. journal being written           file untouched; journal invalid
//   3. journal complete and flushed    file may hold any mix of old and new pages
//   4. file flushed, journal emptied   file holds the new values

#include "jet/bytes.h"
#include "jet/lock.h"
#include "jet/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jet {

class PageFile;

std::string journalPath(const std::string& databasePath);

// The last 8 bytes of a journal of `version` hold this of every byte before.
std::uint64_t journalChecksum(std::uint32_t version, const std::uint8_t* data, std::size_t size);

// Where what recovery did is told (the connection's warn function); unset,
// the line goes to stderr.
using JournalLog = std::function<void(const std::string& line)>;

// Saves the on-disk bytes of `pages` (those that exist), the file length and
// what identifies the file, durably. `fd` is the database file; `definition`
// names the pages of the stored table's definition, which are compared at
// recovery when the store does not write them.
Status writeJournal(const std::string& databasePath, int fd, std::size_t pageSize, const std::vector<PageNo>& pages,
                    const std::vector<PageNo>& definition = {});

// Empties the journal durably: the store is committed.
Status clearJournal(const std::string& databasePath);

// Plays back a journal left by an interrupted store, if there is one and it
// was written for the file `fd` (or, when -1, the path) names; a journal of
// another file is set aside and told to `log`. Requires the exclusive lock.
// `fd` must be open for writing, or -1 to open the file for writing here.
// Returns whether pages were restored.
Result<bool> rollbackJournal(const std::string& databasePath, int fd, const JournalLog& log = nullptr);

// Whether a non-empty journal lies beside the file.
bool hasJournal(const std::string& databasePath);

// The lock a read holds: the connection's shared lock, taken after any
// interrupted store has been rolled back, so the read sees only completed
// stores.
Result<ConnectionLock::Lease> lockForReading(ConnectionLock& locks, const PageFile& file,
                                             const JournalLog& log = nullptr);

// Rolls back an interrupted store when a connection opens the file.
Status recoverOnOpen(const PageFile& file, const JournalLog& log = nullptr);

} // namespace jet
