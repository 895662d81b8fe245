// svg2ico SVG ICO: renders the SVG at 16 to 256 pixels and writes them as one Windows icon. Each size is
// stored as a PNG, which Windows reads in icons since Vista, so transparency and the large size stay exact.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: svg2ico IN.svg OUT.ico\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "svg2ico: cannot read %s\n", argv[1]);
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

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size() || !out.commit()) {
        std::fprintf(stderr, "svg2ico: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
