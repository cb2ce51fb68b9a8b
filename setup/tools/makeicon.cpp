// Renders the program icon at 48 x 48 into a PNG file: the icon that setup installs for the
// program and for its workspace file type. Run at build time (headless platform).
//   kqmakeicon <output.png>

#include "core/filesaver.h"
#include "tools/ui/brandpictures.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kqmakeicon <output.png>\n");
        return 2;
    }
    QImage image = KQDrawProgramIcon().pixmap(QSize(48, 48)).toImage();
    if (image.size() != QSize(48, 48))
        image = image.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "kqmakeicon: the icon cannot be drawn\n");
        return 1;
    }
    QString why;
    if (KQSaveFileBytes(QString::fromLocal8Bit(argv[1]), png, &why) != QFileDevice::NoError) {
        std::fprintf(stderr, "kqmakeicon: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}
