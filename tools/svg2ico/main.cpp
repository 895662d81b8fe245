// svg2ico IN.svg OUT.ico: renders the SVG at 16 to 256 pixels and writes them as one Windows icon. Each size
// is stored as a PNG, which Windows reads in icons since Vista, so transparency and the large size stay
// exact. svg2ico --wizard IN.svg OUT.bmp: the installer's welcome picture (164 x 314), the artwork on the
// brand's blue.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

const int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

QByteArray renderPng(QSvgRenderer &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The installer's welcome and finish pages show a 164 x 314 bitmap at their left.
bool writeWizardBitmap(QSvgRenderer &svg, const QString &path)
{
    QImage image(164, 314, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient face(0, 0, 0, 314);
    face.setColorAt(0, QColor(0x3a, 0x8a, 0xd3));
    face.setColorAt(1, QColor(0x15, 0x56, 0x8f));
    painter.fillRect(image.rect(), face);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(26, 40, 112, 112));
    painter.end();
    return image.save(path, "BMP");
}

template <typename T> void append(QByteArray &out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen: the tool needs no display on a build machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool wizard = argc == 4 && qstrcmp(argv[1], "--wizard") == 0;
    if (argc != 3 && !wizard) {
        std::fprintf(stderr, "usage: svg2ico IN.svg OUT.ico | svg2ico --wizard IN.svg OUT.bmp\n");
        return 2;
    }
    const char *in = argv[argc - 2];
    const char *outPath = argv[argc - 1];
    QSvgRenderer svg(QString::fromLocal8Bit(in));
    if (!svg.isValid()) {
        std::fprintf(stderr, "svg2ico: cannot read %s\n", in);
        return 1;
    }
    if (wizard) {
        if (writeWizardBitmap(svg, QString::fromLocal8Bit(outPath)))
            return 0;
        std::fprintf(stderr, "svg2ico: cannot write %s\n", outPath);
        return 1;
    }

    QList<QByteArray> images;
    for (int size : kSizes)
        images.append(renderPng(svg, size));

    // ICONDIR, then one ICONDIRENTRY per image, then the images.
    QByteArray ico;
    append<quint16>(ico, 0);
    append<quint16>(ico, 1);
    append<quint16>(ico, quint16(images.size()));
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        ico.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0)); // no palette
        ico.append(char(0));
        append<quint16>(ico, 1);  // planes
        append<quint16>(ico, 32); // bits per pixel
        append<quint32>(ico, quint32(images[i].size()));
        append<quint32>(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &png : images)
        ico += png;

    QSaveFile out(QString::fromLocal8Bit(outPath));
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size() || !out.commit()) {
        std::fprintf(stderr, "svg2ico: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
