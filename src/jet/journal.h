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
// Journal file (little-endian):
//   OFFSET  SIZE  MEANING
//   0       8     "CVJETJNL"
//   8       4     format version, 1
//   12      4     page size
//   16      8     length of the database file before the store, in bytes
//   24      4     number of saved pages N
//   28      ...   N records: page number (4), the page as stored on disk
//   end-8   8     FNV-1a 64 of every byte before it
//
// States of a store (the exclusive lock is held throughout):
//   1. no journal                      file holds the old values
//   2. journal being written           file untouched; journal invalid
//   3. journal complete and flushed    file may hold any mix of old and new pages
//   4. file flushed, journal emptied   file holds the new values

#include "jet/bytes.h"
#include "jet/lock.h"
#include "jet/status.h"

#include <string>
#include <vector>

namespace jet {

class PageFile;

std::string journalPath(const std::string& databasePath);

// Saves the on-disk bytes of `pages` (those that exist) and the file length,
// durably. `fd` is the database file.
Status writeJournal(const std::string& databasePath, int fd, std::size_t pageSize, const std::vector<PageNo>& pages);

// Empties the journal durably: the store is committed.
Status clearJournal(const std::string& databasePath);

// Plays back a journal left by an interrupted store, if there is one.
// Requires the exclusive lock. `fd` must be open for writing, or -1 to open
// the file for writing here. Returns whether pages were restored.
Result<bool> rollbackJournal(const std::string& databasePath, int fd);

// Whether a non-empty journal lies beside the file.
bool hasJournal(const std::string& databasePath);

// The lock a read holds: the connection's shared lock, taken after any
// interrupted store has been rolled back, so the read sees only completed
// stores.
Result<ConnectionLock::Lease> lockForReading(ConnectionLock& locks, const PageFile& file);

// Rolls back an interrupted store when a connection opens the file.
Status recoverOnOpen(const PageFile& file);

} // namespace jet
