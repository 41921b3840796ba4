#include "platform/ui/browser.h"
#include "platform/web_page_access.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using platform::Browser;

namespace {

const QString kRuntimeDir = QStringLiteral(CORVANTA_PROGRAM_DIR "/runtime");

// ---- A minimal Flash movie: a stage of one colour with a rectangle of another.

class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (m_used == 0)
                m_bytes.append('\0');
            if ((value >> i) & 1u)
                m_bytes[m_bytes.size() - 1] = char(quint8(m_bytes.back()) | (0x80u >> m_used));
            m_used = (m_used + 1) % 8;
        }
    }
    void signedBits(qint32 value, int count) { bits(quint32(value) & ((1u << count) - 1), count); }
    void u8(quint8 v) { align(), m_bytes.append(char(v)); }
    void u16(quint16 v) { u8(v & 0xff), u8(v >> 8); }
    void u32(quint32 v) { u16(v & 0xffff), u16(v >> 16); }
    void rgb(QColor c) { u8(quint8(c.red())), u8(quint8(c.green())), u8(quint8(c.blue())); }
    void align() { m_used = 0; }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_used = 0; // bits used in the last byte
};

int bitsFor(std::initializer_list<qint32> values)
{
    int count = 1;
    for (qint32 v : values)
        while (v < -(1 << (count - 1)) || v >= (1 << (count - 1)))
            ++count;
    return count;
}

void rect(BitWriter& w, qint32 xMin, qint32 xMax, qint32 yMin, qint32 yMax)
{
    const int n = bitsFor({xMin, xMax, yMin, yMax});
    w.bits(quint32(n), 5);
    for (qint32 v : {xMin, xMax, yMin, yMax})
        w.signedBits(v, n);
    w.align();
}

void tag(BitWriter& w, int code, const QByteArray& body)
{
    w.u16(quint16(code << 6 | 0x3f));
    w.u32(quint32(body.size()));
    for (char c : body)
        w.u8(quint8(c));
}

// Uncompressed SWF 10 of one frame, sizes in pixels (20 twips each).
QByteArray flashMovie(QSize stage, QColor background, QRect box, QColor fill)
{
    constexpr int kTwips = 20;
    BitWriter body;
    rect(body, 0, stage.width() * kTwips, 0, stage.height() * kTwips);
    body.u16(12 << 8); // 12 frames a second, 8.8 fixed point
    body.u16(1);

    BitWriter attributes;
    attributes.u32(0);
    tag(body, 69, attributes.bytes()); // FileAttributes

    BitWriter color;
    color.rgb(background);
    tag(body, 9, color.bytes()); // SetBackgroundColor

    BitWriter shape;
    const QRect t(box.x() * kTwips, box.y() * kTwips, box.width() * kTwips, box.height() * kTwips);
    shape.u16(1);
    rect(shape, t.left(), t.left() + t.width(), t.top(), t.top() + t.height());
    shape.u8(1); // one solid fill style
    shape.u8(0x00);
    shape.rgb(fill);
    shape.u8(0); // no line styles
    shape.bits(1, 4); // fill style index bits
    shape.bits(0, 4); // line style index bits
    const int move = bitsFor({t.left(), t.top()});
    shape.bits(0b000101, 6); // style change: fill style 1, move to
    shape.bits(quint32(move), 5);
    shape.signedBits(t.left(), move);
    shape.signedBits(t.top(), move);
    shape.bits(1, 1);
    const int edge = bitsFor({t.width(), t.height(), -t.width(), -t.height()});
    const auto straight = [&](bool isVertical, qint32 delta) {
        shape.bits(0b11, 2);
        shape.bits(quint32(edge - 2), 4);
        shape.bits(0, 1);
        shape.bits(isVertical ? 1 : 0, 1);
        shape.signedBits(delta, edge);
    };
    straight(false, t.width());
    straight(true, t.height());
    straight(false, -t.width());
    straight(true, -t.height());
    shape.bits(0, 6); // end of shape
    tag(body, 2, shape.bytes()); // DefineShape

    BitWriter place;
    place.u8(0x02); // has a character
    place.u16(1); // depth
    place.u16(1); // the shape
    tag(body, 26, place.bytes()); // PlaceObject2
    tag(body, 1, {}); // ShowFrame
    tag(body, 0, {}); // End

    BitWriter header;
    for (char c : QByteArrayLiteral("FWS\x0a"))
        header.u8(quint8(c));
    header.u32(quint32(8 + body.bytes().size()));
    return header.bytes() + body.bytes();
}

// ---- Fixtures and screenshots

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString writePicture(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
    return path;
}

bool isNear(QColor a, QColor b)
{
    constexpr int kTolerance = 24; // JPEG and scaling blur the edges of flat colours
    return qAbs(a.red() - b.red()) <= kTolerance && qAbs(a.green() - b.green()) <= kTolerance
           && qAbs(a.blue() - b.blue()) <= kTolerance;
}

// Waits until the browser's screenshot passes check. The page paints some
// time after loadFinished, so polling is the only honest wait; the bound only
// keeps a broken engine from hanging the run.
template <typename Check>
bool waitForScreen(Browser& browser, Check check)
{
    return QTest::qWaitFor([&] { return check(browser.grab().toImage()); }, 60000);
}

bool isAll(const QImage& screen, QColor color)
{
    for (int y = 0; y < screen.height(); y += 7)
        for (int x = 0; x < screen.width(); x += 7)
            if (!isNear(screen.pixelColor(x, y), color))
                return false;
    return true;
}

// Loaded only after a browser has its engine (see web_page_access.h).
const WebPageAccess& pageAccess()
{
    static const WebPageAccess* access = [] {
        QLibrary library(QStringLiteral(BROWSER_PAGE_ACCESS_PATH));
        const auto entry = reinterpret_cast<WebPageAccessEntry>(library.resolve("corvantaWebPageAccess"));
        return entry ? entry() : nullptr;
    }();
    if (!access)
        qFatal("the browser tests' page access library did not load");
    return *access;
}

// The engine's page behind the browser; null before the first show.
QObject* pageOf(const Browser& browser)
{
    QWidget* view = browser.engineWidget();
    return view ? pageAccess().page(view) : nullptr;
}

const QColor kWhite(255, 255, 255);
const QColor kStage(0x20, 0xa0, 0x60);
const QColor kBox(0xe0, 0x20, 0xc0);
const QColor kPicture(0x30, 0x60, 0xd0);

class BrowserTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

// ---- Tests

TEST_F(BrowserTest, StartsTheEngineOnlyWhenFirstShownAndThenShowsTheLastPage)
{
    const QString blank = writePicture(path(QStringLiteral("flash/1.jpg")), {120, 90}, kPicture);
    QWidget container;
    container.resize(400, 300);
    auto* browser = new Browser(kRuntimeDir, &container);
    browser->resize(400, 300);

    browser->navigate(path(QStringLiteral("flash/Lesson1yfjs.swf")));
    browser->navigate(blank);
    browser->refresh();
    EXPECT_FALSE(browser->hasEngine());
    EXPECT_EQ(browser->currentPath(), blank);

    container.show();
    ASSERT_TRUE(browser->hasEngine());
    // The picture at the top-left corner, white around it.
    EXPECT_TRUE(waitForScreen(*browser, [](const QImage& screen) {
        return isNear(screen.pixelColor(60, 45), kPicture) && isNear(screen.pixelColor(300, 200), kWhite);
    }));
}

TEST_F(BrowserTest, PlaysFlashMoviesWhateverTheirPathHolds)
{
    const QByteArray movie = flashMovie({200, 150}, kStage, {50, 40, 100, 70}, kBox);
    const QString movies[] = {
        writeFile(path(QStringLiteral("flash/Lesson1yfjs.swf")), movie),
        writeFile(path(QStringLiteral("课程 动画/第1课 #1 50%&a=b.swf")), movie),
    };
    Browser browser(kRuntimeDir);
    browser.resize(400, 300);
    browser.show();
    for (const QString& file : movies) {
        SCOPED_TRACE(file.toStdString());
        browser.navigate(path(QStringLiteral("flash/none.jpg")));
        ASSERT_TRUE(waitForScreen(browser, [](const QImage& screen) { return isAll(screen, kWhite); }));
        browser.navigate(file);
        EXPECT_TRUE(waitForScreen(browser, [](const QImage& screen) {
            // Scaled to the browser: the stage around, the box in the middle.
            return isNear(screen.pixelColor(200, 150), kBox) && isNear(screen.pixelColor(200, 20), kStage);
        }));
    }
}

// The empty page as the learner sees it: plain white, with no text in it.
void expectEmptyPage(Browser& browser, QObject* page)
{
    EXPECT_TRUE(waitForScreen(browser, [](const QImage& screen) { return isAll(screen, kWhite); }));
    QString text = QStringLiteral("unread");
    pageAccess().toPlainText(page, [&text](const QString& t) { text = t; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return text != QStringLiteral("unread"); }, 60000));
    EXPECT_EQ(text.trimmed(), QString());
}

TEST_F(BrowserTest, ShowsAnEmptyPageForWhatCannotBeShown)
{
    const QString picture = writePicture(path(QStringLiteral("flash/1.jpg")), {400, 300}, kPicture);
    QDir().mkpath(path(QStringLiteral("flash/folder.swf")));
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"missing picture", path(QStringLiteral("flash/2.jpg"))},
        {"missing movie", path(QStringLiteral("flash/Lesson9yfjs.swf"))},
        {"missing folder", path(QStringLiteral("nowhere/1.jpg"))},
        {"no path", QString()},
        {"a folder", path(QStringLiteral("flash/folder.swf"))},
        {"broken picture", writeFile(path(QStringLiteral("flash/broken.jpg")), QByteArray(500, 'x'))},
    };
    Browser browser(kRuntimeDir);
    browser.resize(400, 300);
    browser.show();
    QObject* page = pageOf(browser);
    ASSERT_NE(page, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.navigate(picture);
        ASSERT_TRUE(waitForScreen(browser, [](const QImage& screen) { return isAll(screen, kPicture); }));
        browser.navigate(c.path);
        expectEmptyPage(browser, page);
    }
}

// A file the player cannot play never brings up the player's own error panel
// (English, on red, with a stack trace holding the file's full path): the
// page ends up empty, as for a missing movie. Files without a movie's
// signature are caught before the player starts; the others make it give up.
TEST_F(BrowserTest, AFileThePlayerCannotPlayGivesTheEmptyPage)
{
    const QByteArray movie = flashMovie({200, 150}, kStage, {50, 40, 100, 70}, kBox);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", QByteArrayLiteral("not a movie\n")},
        {"an empty file", QByteArray()},
        {"a movie's header alone", movie.left(8)},
        {"a compressed movie's header on junk",
         QByteArrayLiteral("CWS\x0a\x00\x10\x00\x00") + QByteArray(400, 'x')},
    };
    const QString picture = writePicture(path(QStringLiteral("flash/1.jpg")), {400, 300}, kPicture);
    Browser browser(kRuntimeDir);
    browser.resize(400, 300);
    browser.show();
    QObject* page = pageOf(browser);
    ASSERT_NE(page, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.navigate(picture);
        ASSERT_TRUE(waitForScreen(browser, [](const QImage& screen) { return isAll(screen, kPicture); }));
        browser.navigate(writeFile(path(QStringLiteral("flash/Lesson1yfjs.swf")), c.bytes));
        // Settled once the page has been left for the empty one; a panel would stay instead.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->property("url").toUrl() == QUrl(QStringLiteral("about:blank")); }, 60000))
            << page->property("url").toUrl().toString().toStdString();
        expectEmptyPage(browser, page);
    }
}

// Nothing a page does may reach beyond the machine: neither a navigation nor
// a picture it loads.
TEST_F(BrowserTest, RefusesEverythingThatIsNotLocal)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString outside = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString picture = writePicture(path(QStringLiteral("flash/1.jpg")), {400, 300}, kPicture);

    Browser browser(kRuntimeDir);
    browser.resize(400, 300);
    browser.show();
    browser.navigate(picture);
    ASSERT_TRUE(waitForScreen(browser, [](const QImage& screen) { return isAll(screen, kPicture); }));
    QObject* page = pageOf(browser);
    ASSERT_NE(page, nullptr);
    const WebPageAccess& access = pageAccess();

    QSignalSpy loads(page, SIGNAL(loadFinished(bool)));
    access.runJavaScript(page, QStringLiteral("window.location.href = '%1';").arg(outside));
    access.load(page, QUrl(outside));
    ASSERT_TRUE(loads.wait(60000));
    EXPECT_EQ(loads.last().at(0).toBool(), false);
    // A page that asks for an outside picture gets an error, never a connection.
    access.runJavaScript(
        page, QStringLiteral("var i = new Image(); i.onerror = function() { document.title = 'refused'; };"
                             "i.onload = function() { document.title = 'loaded'; }; i.src = '%1x.png';")
                  .arg(outside));
    EXPECT_TRUE(QTest::qWaitFor([&] { return access.title(page) == QStringLiteral("refused"); }, 60000));
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(isAll(browser.grab().toImage(), kPicture));
}

// ---- Without the engine

// Warnings of the browser's log category, gathered while an instance lives.
class BrowserLog
{
public:
    BrowserLog() { m_previous = qInstallMessageHandler(&BrowserLog::handle); }
    ~BrowserLog() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList gathered;
        return gathered;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("corvanta.browser"))
            lines().append(message);
    }

    QtMessageHandler m_previous = nullptr;
};

// The file name the engine library has in the program's runtime folder.
QString engineFileName()
{
    const QStringList found =
        QDir(kRuntimeDir).entryList({QStringLiteral("*corvanta_webview*")}, QDir::Files);
    return found.value(0);
}

// A library Qt loads as a plugin but that is no web engine.
QString someOtherQtPlugin()
{
    const QDir formats(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
    const QStringList found = formats.entryList(QDir::Files);
    return found.isEmpty() ? QString() : formats.filePath(found.first());
}

TEST_F(BrowserTest, StaysEmptyAndSaysWhyWhenTheEngineCannotBeLoaded)
{
    ASSERT_FALSE(engineFileName().isEmpty())
        << "the engine library is not built into " << kRuntimeDir.toStdString();
    const QString otherPlugin = someOtherQtPlugin();
    ASSERT_FALSE(otherPlugin.isEmpty());
    const QString picture = writePicture(path(QStringLiteral("flash/1.jpg")), {400, 300}, kPicture);
    const struct
    {
        const char* name;
        std::function<void(const QString& engineFile)> layOut;
    } cases[] = {
        {"no engine library", [](const QString&) {}},
        {"not a library", [](const QString& engineFile) { writeFile(engineFile, QByteArray(4096, 'x')); }},
        {"a plugin of another kind",
         [&](const QString& engineFile) { QFile::copy(otherPlugin, engineFile); }},
        {"a folder in its place", [](const QString& engineFile) { QDir().mkpath(engineFile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString runtimeDir = path(QString::fromLatin1(c.name));
        QDir().mkpath(runtimeDir);
        c.layOut(runtimeDir + QLatin1Char('/') + engineFileName());

        BrowserLog log;
        BrowserLog::lines().clear();
        QWidget container;
        container.resize(400, 300);
        auto* browser = new Browser(runtimeDir, &container);
        browser->resize(400, 300);
        browser->navigate(picture);
        container.show();
        browser->navigate(picture);
        browser->refresh();
        container.hide();
        container.show();

        EXPECT_FALSE(browser->hasEngine());
        EXPECT_EQ(browser->engineWidget(), nullptr);
        EXPECT_TRUE(browser->findChildren<QWidget*>().isEmpty());
        EXPECT_EQ(browser->currentPath(), picture);
        // Said once, however often the browser is shown.
        EXPECT_EQ(BrowserLog::lines().size(), 1) << BrowserLog::lines().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
