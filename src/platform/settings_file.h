#pragma once

#include <QString>

namespace platform {

// The shared GBK INI file. Nothing is cached: every read opens the file, so a
// value written by the other program is seen at once.
class SettingsFile
{
public:
    explicit SettingsFile(QString filePath);

    // The value of key in section, or fallback when the file, the section or
    // the key is missing or the file cannot be read.
    QString read(const QString& section, const QString& key, const QString& fallback) const;

    // Replaces the entry's value or adds the entry (and the section, and the
    // file in its existing folder); every other line stays byte for byte.
    // Atomic: a temporary file in the same folder is flushed and renamed over.
    // Where the folder refuses that but the file itself is writable, the file
    // is rewritten in place instead (whole, cut to length, flushed to disk).
    // Returns false, and changes nothing, when the folder is missing or the
    // write fails; lastWriteError() then tells why.
    bool write(const QString& section, const QString& key, const QString& value);

    enum class WriteError {
        None,
        FolderMissing,
        FolderNotPermitted, // the folder refuses a new file, and there is no file to write in place
        FileNotPermitted,   // the settings file itself refuses to be written
        Unreadable,
        WriteFailed,
        Refused
    };
    // Why the last write() failed; None after one that succeeded.
    WriteError lastWriteError() const { return m_lastWriteError; }

    // Makes every write into `folder` fail as where neither the folder nor
    // its files may be written; an empty text ends that. For tests, which may
    // run where nothing can be made read-only to them.
    static void refuseWritesIn(const QString& folder);

private:
    bool endWrite(WriteError error);

    QString m_filePath;
    WriteError m_lastWriteError = WriteError::None;
};

} // namespace platform
