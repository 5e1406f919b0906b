#pragma once

// Photos as a phone takes them, for the benchmarks: camera-size pictures with
// detail in them (flat colours decode far faster than photos do), and real
// HEIC files made from them by libheif's own heif-enc.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

namespace FotosDeCamara {

inline constexpr QSize kTamano(4032, 3024);

// A 12 MP picture: a sky-like gradient, shapes and fine stripes, different for each `k`.
inline QImage foto(int k, QSize tamano = kTamano)
{
    QImage img(tamano, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, tamano.height());
    g.setColorAt(0, QColor::fromHsv((k * 37) % 360, 110, 235));
    g.setColorAt(1, QColor::fromHsv((k * 53 + 120) % 360, 170, 80));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 40; ++s) {
        p.setBrush(QColor::fromHsv((k * 29 + s * 41) % 360, 150 + s % 100, 120 + (s * 13) % 130));
        p.setPen(QPen(QColor::fromHsv((s * 67) % 360, 60, 240), 3 + s % 9));
        const int x = (s * 977 + k * 131) % tamano.width(), y = (s * 613 + k * 71) % tamano.height();
        p.drawEllipse(QPoint(x, y), 60 + (s * 37) % 400, 40 + (s * 53) % 300);
    }
    for (int x = 0; x < tamano.width(); x += 7)
        p.fillRect(x, tamano.height() / 2, 2, tamano.height() / 4, QColor(255, 255, 255, 40));
    return img;
}

// `cuantas` HEIC files in `carpeta` made by heif-enc from camera-size photos,
// with a 320-pixel embedded thumbnail as phones store one, or without. Empty
// when heif-enc is missing or fails.
inline QStringList heic(const QString &carpeta, int cuantas, bool conMiniatura, QSize tamano = kTamano)
{
    const QString enc = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    if (enc.isEmpty())
        return {};
    QDir().mkpath(carpeta);
    QStringList r;
    for (int k = 0; k < cuantas; ++k) {
        const QString jpeg = carpeta + QStringLiteral("/origen-%1.jpg").arg(k);
        const QString salida = carpeta + QStringLiteral("/IMG_%1%2.HEIC").arg(k).arg(conMiniatura ? "" : "-p");
        if (!foto(k, tamano).save(jpeg, "JPEG", 92))
            return {};
        QStringList args{QStringLiteral("-q"), QStringLiteral("60"), QStringLiteral("-o"), salida, jpeg};
        if (conMiniatura)
            args = QStringList{QStringLiteral("-t"), QStringLiteral("320")} + args;
        if (QProcess::execute(enc, args) != 0 || !QFileInfo(salida).isFile())
            return {};
        QFile::remove(jpeg);
        r << salida;
    }
    return r;
}

// `destino` as another name of `origen` (no disk used), or a copy.
inline bool enlazar(const QString &origen, const QString &destino)
{
    return ::link(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) == 0
           || QFile::copy(origen, destino);
}

}
