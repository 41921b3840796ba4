#include "platform/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include "platform/gbk.h"
#include "platform/log.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The file is handled as GBK bytes, line by line. Only the line of the entry
// written (or the lines added) change; every other byte is copied as it was,
// so foreign lines, comments, junk and the file's line ends survive a write.

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Blanks around names and values do not count (as in the classic INI API, so
// a hand-edited "key = value " reads as "value"); blanks inside are kept.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

struct Line
{
    qsizetype start = 0;
    qsizetype contentEnd = 0; // before "\n" or "\r\n"
    qsizetype end = 0;        // after the line end; == contentEnd on a last line without one
};

QList<Line> splitLines(const QByteArray& bytes)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        Line line;
        line.start = start;
        if (newline < 0) {
            line.contentEnd = line.end = bytes.size();
        } else {
            line.end = newline + 1;
            line.contentEnd = (newline > start && bytes[newline - 1] == '\r') ? newline - 1 : newline;
        }
        lines.append(line);
        start = line.end;
    }
    return lines;
}

QByteArray lineEndOf(const QByteArray& bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    if (newline > 0 && bytes[newline - 1] == '\r')
        return "\r\n";
    if (newline >= 0)
        return "\n";
    return "\r\n"; // a new or one-line file gets the platform's own line end
}

// Where a section and a key stand in the file.
struct Lookup
{
    int sectionLine = -1;     // header of the first section of that name
    int sectionLastLine = -1; // its last line that is not blank
    int entryLine = -1;       // first entry of that key in a section of that name
    qsizetype valueStart = 0; // byte offset just after that entry's '='
};

class IniText
{
public:
    explicit IniText(QByteArray bytes) : m_bytes(std::move(bytes)), m_lines(splitLines(m_bytes)) {}

    const QByteArray& bytes() const { return m_bytes; }
    const QList<Line>& lines() const { return m_lines; }

    Lookup find(const QString& section, const QString& key) const
    {
        Lookup found;
        bool isInSection = false;
        bool isInFirstSection = false;
        for (int i = 0; i < m_lines.size(); ++i) {
            const QByteArrayView content = contentOf(i);
            const qsizetype first = firstNonBlank(content);
            if (first < 0)
                continue;
            if (content[first] == '[') {
                isInSection = sectionName(content.sliced(first + 1)) == section;
                isInFirstSection = isInSection && found.sectionLine < 0;
                if (isInFirstSection)
                    found.sectionLine = i;
            }
            if (isInFirstSection)
                found.sectionLastLine = i;
            if (!isInSection || content[first] == '[' || content[first] == ';' || found.entryLine >= 0)
                continue;
            // '=' is below GBK's trail-byte range, so the first '=' byte is the separator.
            const qsizetype equals = content.indexOf('=');
            if (equals < 0 || trimBlanks(fromGbk(content.first(equals))) != key)
                continue;
            found.entryLine = i;
            found.valueStart = m_lines[i].start + equals + 1;
            if (!isInFirstSection)
                return found;
        }
        return found;
    }

    QString valueAt(const Lookup& at) const
    {
        const Line& line = m_lines[at.entryLine];
        return trimBlanks(
            fromGbk(QByteArrayView(m_bytes).sliced(at.valueStart, line.contentEnd - at.valueStart)));
    }

private:
    QByteArrayView contentOf(int i) const
    {
        const Line& line = m_lines[i];
        return QByteArrayView(m_bytes).sliced(line.start, line.contentEnd - line.start);
    }

    static qsizetype firstNonBlank(QByteArrayView content)
    {
        for (qsizetype i = 0; i < content.size(); ++i) {
            if (!isBlankByte(content[i]))
                return i;
        }
        return -1;
    }

    // Decoded before the ']' is looked for: a GBK trail byte can be 0x5D.
    static QString sectionName(QByteArrayView afterBracket)
    {
        const QString text = fromGbk(afterBracket);
        const qsizetype close = text.indexOf(u']');
        return trimBlanks(close < 0 ? text : text.first(close));
    }

    QByteArray m_bytes;
    QList<Line> m_lines;
};

// Texts that would break the line structure, or a name the format cannot
// hold, are refused rather than written.
bool canStore(const QString& section, const QString& key, const QString& value)
{
    auto hasLineBreak = [](const QString& text) { return text.contains(u'\n') || text.contains(u'\r'); };
    if (trimBlanks(section).isEmpty() || trimBlanks(key).isEmpty())
        return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    return !section.contains(u']') && !key.contains(u'=');
}

QByteArray withEntry(const IniText& ini, const QString& section, const QString& key, const QString& value)
{
    const QByteArray& bytes = ini.bytes();
    const QByteArray eol = lineEndOf(bytes);
    const QByteArray entry = toGbk(key) + '=' + toGbk(value);
    const Lookup at = ini.find(section, key);

    if (at.entryLine >= 0) {
        const Line& line = ini.lines()[at.entryLine];
        QByteArray out = bytes;
        out.replace(at.valueStart, line.contentEnd - at.valueStart, toGbk(value));
        return out;
    }
    if (at.sectionLine >= 0) {
        const Line& after = ini.lines()[at.sectionLastLine];
        QByteArray added = entry + eol;
        if (after.end == after.contentEnd) // the file's last line, without a line end
            added.prepend(eol);
        QByteArray out = bytes;
        out.insert(after.end, added);
        return out;
    }
    QByteArray out = bytes;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += eol;
    out += '[' + toGbk(section) + ']' + eol + entry + eol;
    return out;
}

void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    // The rename is durable only once the folder's own entry list is on disk.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

QString& refusedFolder()
{
    static QString folder;
    return folder;
}

bool isPermissionError(const QFileDevice& file)
{
    return file.error() == QFileDevice::PermissionsError || errno == EACCES || errno == EPERM ||
           errno == EROFS;
}

SettingsFile::WriteError replaceAtomically(const QString& filePath, const QByteArray& bytes)
{
    QSaveFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings) << "cannot write" << filePath << file.errorString();
        return isPermissionError(file) ? SettingsFile::WriteError::FolderNotPermitted
                                       : SettingsFile::WriteError::WriteFailed;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcSettings) << "cannot write" << filePath << file.errorString();
        file.cancelWriting();
        return SettingsFile::WriteError::WriteFailed;
    }
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) {
        qCWarning(lcSettings) << "cannot flush" << filePath << "to disk";
        file.cancelWriting();
        return SettingsFile::WriteError::WriteFailed;
    }
#endif
    if (!file.commit()) {
        qCWarning(lcSettings) << "cannot replace" << filePath << file.errorString();
        return isPermissionError(file) ? SettingsFile::WriteError::FolderNotPermitted
                                       : SettingsFile::WriteError::WriteFailed;
    }
    syncFolder(QFileInfo(filePath).absolutePath());
    return SettingsFile::WriteError::None;
}

// The second way, for a folder that refuses the temporary file or the rename
// (a read-only setting folder on a locked-down machine) while the settings
// file in it is writable itself, as desktop programs commonly do: the whole
// new content is written over the file from its start, cut to its length and
// flushed to disk. A reader may meet the file half rewritten meanwhile, which
// the atomic way rules out. A rewrite that fails part way puts the old
// content back as far as the file lets it.
SettingsFile::WriteError rewriteInPlace(const QString& filePath, const QByteArray& old,
                                        const QByteArray& bytes)
{
    QFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        qCWarning(lcSettings) << "cannot write" << filePath << "in place:" << file.errorString();
        return isPermissionError(file) ? SettingsFile::WriteError::FileNotPermitted
                                       : SettingsFile::WriteError::WriteFailed;
    }
    const auto writeWhole = [&file](const QByteArray& content) {
        if (!file.seek(0) || file.write(content) != content.size() || !file.flush() ||
            !file.resize(content.size()))
            return false;
#ifdef Q_OS_UNIX
        return ::fsync(file.handle()) == 0;
#else
        return true;
#endif
    };
    if (!writeWhole(bytes)) {
        qCWarning(lcSettings) << "cannot write" << filePath << "in place:" << file.errorString();
        if (!writeWhole(old))
            qCWarning(lcSettings) << "cannot put back" << filePath << file.errorString();
        return SettingsFile::WriteError::WriteFailed;
    }
    return SettingsFile::WriteError::None;
}

} // namespace

SettingsFile::SettingsFile(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsFile::read(const QString& section, const QString& key, const QString& fallback) const
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const IniText ini(file.readAll());
    const Lookup at = ini.find(trimBlanks(section), trimBlanks(key));
    return at.entryLine >= 0 ? ini.valueAt(at) : fallback;
}

void SettingsFile::refuseWritesIn(const QString& folder)
{
    refusedFolder() = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

bool SettingsFile::endWrite(WriteError error)
{
    m_lastWriteError = error;
    return error == WriteError::None;
}

bool SettingsFile::write(const QString& section, const QString& key, const QString& value)
{
    if (!canStore(section, key, value)) {
        qCWarning(lcSettings) << "refused entry" << section << key;
        return endWrite(WriteError::Refused);
    }
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        qCWarning(lcSettings) << "cannot write" << m_filePath << "(no such folder)";
        return endWrite(WriteError::FolderMissing);
    }
    QByteArray bytes;
    QFile file(m_filePath);
    const bool hadFile = file.exists();
    if (hadFile) {
        // Rewriting a file that cannot be read would lose its other lines.
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcSettings) << "cannot read" << m_filePath << file.errorString();
            return endWrite(WriteError::Unreadable);
        }
        bytes = file.readAll();
        file.close();
    }
    const IniText ini(std::move(bytes));
    const QByteArray updated = withEntry(ini, trimBlanks(section), trimBlanks(key), value);
    if (updated == ini.bytes())
        return endWrite(WriteError::None); // the entry already holds that value
    if (!refusedFolder().isEmpty() && folder == refusedFolder()) {
        qCWarning(lcSettings) << "cannot write" << m_filePath << "(writes refused)";
        return endWrite(hadFile ? WriteError::FileNotPermitted : WriteError::FolderNotPermitted);
    }
    // The atomic way is refused by the folder, or by a settings file that
    // cannot be written (QSaveFile will not replace it). Writing in place
    // then tells which: a file that refuses it is the cause whatever its
    // folder allows, and a file that takes it needs nothing of the folder.
    const WriteError error = replaceAtomically(m_filePath, updated);
    if (error != WriteError::None && hadFile &&
        (error == WriteError::FolderNotPermitted || !QFileInfo(m_filePath).isWritable()))
        return endWrite(rewriteInPlace(m_filePath, ini.bytes(), updated));
    return endWrite(error);
}

} // namespace platform
