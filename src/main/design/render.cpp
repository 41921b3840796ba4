// Build tool: renders the design's SVG sources into the PNGs that the programs
// embed, so nothing is rasterised at start-up.
//   design_render <source dir> <output dir> <svg path relative to source dir>...
// and an application icon into an icon theme's sizes, as the desktop's menus take it:
//   design_render --icon <svg> <theme dir> <icon name> <size>...
// giving <theme dir>/<size>x<size>/apps/<icon name>.png.
// "button_*" sources also give "_hover" (lighter) and "_pressed" (darker) faces;
// "nav/*" icons also give an "@2x" picture for high-density screens.
// The pictures are stored in the form the programs decode fastest at start-up:
// an opaque picture without an alpha channel (nothing to check or premultiply),
// as an exact palette when it has few colours (a quarter of the bytes to
// inflate), and with light compression (inflating dense data is quicker).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// zlib's fastest level on the writer's 0-100 scale.
constexpr int kLightCompression = 12;

QImage render(QSvgRenderer& renderer, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage tinted(const QImage& image, const QColor& tint, double strength)
{
    QImage result = image;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setOpacity(strength);
    painter.fillRect(result.rect(), tint);
    return result;
}

// The picture as an opaque palette image, or a null image when it has more
// colours than a palette holds.
QImage exactPalette(const QImage& opaque)
{
    QImage indexed(opaque.size(), QImage::Format_Indexed8);
    QHash<QRgb, int> indexOf;
    QList<QRgb> colours;
    for (int y = 0; y < opaque.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
        uchar* indices = indexed.scanLine(y);
        for (int x = 0; x < opaque.width(); ++x) {
            auto found = indexOf.constFind(pixels[x]);
            if (found == indexOf.constEnd()) {
                if (colours.size() == 256)
                    return {};
                found = indexOf.insert(pixels[x], int(colours.size()));
                colours.append(pixels[x]);
            }
            indices[x] = uchar(*found);
        }
    }
    indexed.setColorTable(colours);
    return indexed;
}

bool isOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(pixels[x]) != 255)
                return false;
    }
    return true;
}

// The same pixels in the form that decodes fastest.
QImage storedForm(const QImage& image)
{
    if (!isOpaque(image))
        return image;
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    const QImage palette = exactPalette(opaque);
    return palette.isNull() ? opaque : palette;
}

bool save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter writer(path, "PNG");
    writer.setCompression(kLightCompression);
    if (writer.write(storedForm(image)))
        return true;
    std::fprintf(stderr, "design_render: cannot write %s\n", qPrintable(path));
    return false;
}

QImage render(QSvgRenderer& renderer, double scale)
{
    return render(renderer, renderer.defaultSize() * scale);
}

int renderIcon(int argc, char** argv)
{
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[2]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "design_render: cannot read %s\n", argv[2]);
        return 1;
    }
    const QDir theme(QString::fromLocal8Bit(argv[3]));
    const QString name = QString::fromLocal8Bit(argv[4]);
    bool isOk = true;
    for (int i = 5; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "design_render: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps/").arg(size);
        isOk &= save(render(renderer, QSize(size, size)), theme.filePath(folder + name + ".png"));
    }
    return isOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the SVG texts
    if (argc >= 6 && QByteArray(argv[1]) == "--icon")
        return renderIcon(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: design_render <source dir> <output dir> <svg>...\n"
                             "       design_render --icon <svg> <theme dir> <icon name> <size>...\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    bool isOk = true;
    for (int i = 3; i < argc; ++i) {
        const QString relative = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(source.filePath(relative));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "design_render: cannot read %s\n", argv[i]);
            isOk = false;
            continue;
        }
        const QString base = output.filePath(relative.chopped(4));
        const QImage image = render(renderer, 1.0);
        isOk &= save(image, base + ".png");
        if (QFileInfo(relative).fileName().startsWith("button_")) {
            isOk &= save(tinted(image, Qt::white, 0.18), base + "_hover.png");
            isOk &= save(tinted(image, Qt::black, 0.22), base + "_pressed.png");
        }
        if (relative.startsWith("nav/"))
            isOk &= save(render(renderer, 2.0), base + "@2x.png");
    }
    return isOk ? 0 : 1;
}
