// Writes the program's icon for installing: writeicon FOLDER SIZE... writes
// FOLDER/SIZExSIZE/apps/zelk.png for each size and FOLDER/scalable/apps/zelk.svg, the
// layout of an icon theme.
#include <QDir>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/icon.h"

namespace {

bool WriteSvg(const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(32, 32));
    // One user unit equals one grid cell, so the drawing needs no scaling here.
    svg.setViewBox(QRect(0, 0, 32, 32));
    svg.setTitle("Zelk");
    QPainter painter;
    // Beginning fails when the generator cannot open its file for writing.
    if (!painter.begin(&svg)) return false;
    DrawZelkIcon(painter);
    return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // The one argument fills both places: size 48 gives FOLDER/48x48/apps.
        const QString apps = folder + QString("/%1x%1/apps").arg(size);
        // atoi gives 0 for text without a leading number, so the size test comes first and stops
        // before a folder is made or an image drawn. A failure ends the run, leaving the icons of
        // earlier sizes in place.
        if (size <= 0 || !QDir().mkpath(apps) || !ZelkIconImage(size).save(apps + "/zelk.png", "PNG")) {
            std::fprintf(stderr, "%s: cannot write the %s-pixel icon\n", argv[0], argv[i]);
            return 1;
        }
    }
    const QString scalable = folder + "/scalable/apps";
    if (!QDir().mkpath(scalable) || !WriteSvg(scalable + "/zelk.svg")) {
        std::fprintf(stderr, "%s: cannot write the scalable icon\n", argv[0]);
        return 1;
    }
    return 0;
}
