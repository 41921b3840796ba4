// Build tool: renders the design's SVG sources into the PNGs that the programs
// embed, so nothing is rasterised at start-up.
//   design_render <source dir> <output dir> <svg path relative to source dir>...
// "button_*" sources also give "_hover" (lighter) and "_pressed" (darker) faces;
// "nav/*" icons also give an "@2x" picture for high-density screens.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

QImage render(QSvgRenderer& renderer, double scale)
{
    QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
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

bool save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "design_render: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the SVG texts
    if (argc < 4) {
        std::fprintf(stderr, "usage: design_render <source dir> <output dir> <svg>...\n");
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
