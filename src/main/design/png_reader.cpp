// Reads PNG files with Qt's own PNG reader, found by the ".png" suffix.
//
// Without a plugin for the suffix, Qt asks every installed image-format plugin
// whether it reads "png" before it uses its own reader, and so loads all of them
// (TIFF, WebP, MNG, JPEG ... with their libraries) at the first picture or icon
// the program loads by path: some milliseconds of every start and megabytes of
// memory. Claiming the suffix here keeps those plugins unloaded until a picture
// of their own format is read.
#include <QImageIOPlugin>
#include <QImageReader>

#include <memory>

namespace {

// Set while Qt's own reader is being found for a handler below: that search
// asks the plugin for "png" first, which must then decline.
thread_local bool t_isDelegating = false;

bool hasPngSignature(QIODevice* device)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return device && device->peek(signature.size()) == signature;
}

class PngReadHandler : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!hasPngSignature(device()))
            return false;
        setFormat("png");
        return true;
    }

    bool read(QImage* image) override
    {
        const Delegating delegating;
        return reader().read(image);
    }

    bool supportsOption(ImageOption option) const override
    {
        return option == Size || option == ImageFormat;
    }

    QVariant option(ImageOption option) const override
    {
        const Delegating delegating;
        if (option == Size)
            return reader().size();
        if (option == ImageFormat)
            return reader().imageFormat();
        return {};
    }

private:
    struct Delegating
    {
        Delegating() { t_isDelegating = true; }
        ~Delegating() { t_isDelegating = false; }
        Delegating(const Delegating&) = delete;
        Delegating& operator=(const Delegating&) = delete;
    };

    // Qt's built-in reader, asked for by name without any format detection.
    QImageReader& reader() const
    {
        if (!m_reader) {
            m_reader = std::make_unique<QImageReader>(device(), "png");
            m_reader->setAutoDetectImageFormat(false);
        }
        return *m_reader;
    }

    mutable std::unique_ptr<QImageReader> m_reader;
};

} // namespace

class PngReaderPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "png_reader.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (t_isDelegating || (device && !device->isReadable()))
            return {};
        if (format == "png" || (format.isEmpty() && hasPngSignature(device)))
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* handler = new PngReadHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "png_reader.moc"
