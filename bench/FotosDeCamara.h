#pragma once

// Photos as a phone takes them, for the benchmarks: camera-size pictures with
// detail and sensor noise in them (flat colours decode far faster than photos
// do, and compress eight times smaller), and real HEIC files made from them
// as a phone writes them (a grid of HEVC tiles), about 2.4 MB each as a
// phone's are.

#include "Medidas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace FotosDeCamara {

inline constexpr QSize kTamano(4032, 3024);

// A 12 MP picture: a sky-like gradient, shapes, fine stripes and a sensor's
// grain, different for each `k`.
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
    p.end();
    std::mt19937 azar(std::uint32_t(k) * 7919u + 1);
    std::normal_distribution<float> grano(0, 4);
    for (int y = 0; y < img.height(); ++y) {
        auto *linea = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int d = int(grano(azar)), dv = int(grano(azar)) / 2;
            const QRgb c = linea[x];
            linea[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d + dv, 255), qBound(0, qBlue(c) + d, 255));
        }
    }
    return img;
}

// Where the HEIC files are kept between runs: encoding takes half a minute
// of processor time for each, so only the first run pays for them. Every
// benchmark that uses HEIC photos shares it, under a lock: two run at once
// on a busy machine.
inline QString cache()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/brezal-bench/heic-3");
}

// A receipt of six printed lines laid over the photo `img`, for the text
// recognition to read.
inline void ponerRecibo(QImage &img)
{
    QPainter p(&img);
    p.fillRect(500, 400, 3000, 2200, Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(120);
    p.setFont(f);
    p.setPen(Qt::black);
    for (int l = 0; l < 6; ++l)
        p.drawText(650, 700 + l * 320, QStringLiteral("Línea %1 del recibo: 12,50 €").arg(l + 1));
}

// `destino` as another name of `origen` (no disk used), or a copy.
inline bool enlazar(const QString &origen, const QString &destino)
{
    return ::link(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) == 0
           || QFile::copy(origen, destino);
}

struct Heic
{
    QStringList fotos;
    QString fallo;   // what went wrong when `fotos` is empty, to be printed as it is
};

// Holds the cache for this process while it lives: whoever makes the photos
// makes them alone, and nobody copies one half written.
class CerrojoDeCache
{
public:
    explicit CerrojoDeCache(const QString &carpeta)
        : fd(::open(QFile::encodeName(carpeta + QStringLiteral("/.cerrojo")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~CerrojoDeCache()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CerrojoDeCache(const CerrojoDeCache &) = delete;
    CerrojoDeCache &operator=(const CerrojoDeCache &) = delete;
    bool tomado() const { return fd >= 0; }

private:
    int fd;
};

// `cuantas` distinct HEIC photos in `carpeta` (from `desde` on), made from
// camera-size noisy pictures as a phone writes them, a grid of 512-pixel
// tiles, by rejilla_heic (beside the benchmark), with a 320-pixel embedded
// thumbnail as phones store one, or without; cold in the page cache. None,
// and what failed, when rejilla_heic is missing or fails.
inline Heic heic(const QString &carpeta, int cuantas, bool conMiniatura, int desde = 0, QSize tamano = kTamano)
{
    const QString enc = QCoreApplication::applicationDirPath() + QStringLiteral("/rejilla_heic");
    if (!QFileInfo(enc).isExecutable())
        return {{}, QStringLiteral("falta %1 (scripts/build lo hace)").arg(enc)};
    const QString guardadas = cache();
    if (!QDir().mkpath(guardadas) || !QDir().mkpath(carpeta))
        return {{}, QStringLiteral("no se pudo crear %1 o %2").arg(guardadas, carpeta)};
    const CerrojoDeCache cerrojo(guardadas);
    if (!cerrojo.tomado())
        return {{}, QStringLiteral("no se pudo tomar el cerrojo de %1: %2").arg(guardadas, QString::fromLocal8Bit(std::strerror(errno)))};
    QList<int> ks;
    for (int k = desde; k < desde + cuantas; ++k)
        ks << k;
    auto nombre = [&](int k) {
        return QStringLiteral("IMG_%1%2-%3x%4.HEIC").arg(k).arg(conMiniatura ? "" : "-p").arg(tamano.width()).arg(tamano.height());
    };
    QMutex cerrojoFallos;
    QStringList fallos;
    auto fallar = [&](const QString &que) {
        QMutexLocker l(&cerrojoFallos);
        fallos << que;
    };
    QThreadPool hilos;
    const int nucleos = qEnvironmentVariableIntValue("BREZAL_NUCLEOS");
    hilos.setMaxThreadCount(nucleos > 0 ? nucleos : QThread::idealThreadCount());
    QtConcurrent::blockingMap(&hilos, ks, [&](int k) {
        const QString salida = guardadas + QLatin1Char('/') + nombre(k);
        if (QFileInfo(salida).isFile())
            return;
        // Names of this process's own: a run killed half-way leaves them,
        // never a file another run takes for its own.
        const QString propio = QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
        const QString png = salida + propio + QStringLiteral(".png");
        const QString parcial = salida + propio + QStringLiteral(".parcial");
        // Lossless input, so the only loss is the encoder's, at the quality
        // that gives a phone's file size; x265's fastest preset keeps the
        // first run to minutes.
        if (!foto(k, tamano).save(png, "PNG", 100)) {
            fallar(QStringLiteral("no se pudo guardar %1").arg(png));
            return;
        }
        QStringList args{QStringLiteral("--calidad"), QStringLiteral("60"), QStringLiteral("--preset"),
                         QStringLiteral("ultrafast"), png, parcial};
        if (conMiniatura)
            args << QStringLiteral("--miniatura");
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(enc, args);
        const bool acabo = p.waitForFinished(-1);
        const QString error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (!acabo || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fallar(QStringLiteral("rejilla_heic %1 falló (código %2): %3")
                       .arg(args.join(QLatin1Char(' ')))
                       .arg(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1)
                       .arg(error.isEmpty() ? p.errorString() : error));
        else if (!QFile::rename(parcial, salida))
            fallar(QStringLiteral("no se pudo renombrar %1 a %2").arg(parcial, salida));
        QFile::remove(png);
        QFile::remove(parcial);
    });
    if (!fallos.isEmpty())
        return {{}, fallos.join(QStringLiteral("; "))};
    Heic r;
    for (int k : std::as_const(ks)) {
        const QString origen = guardadas + QLatin1Char('/') + nombre(k);
        const QString destino = carpeta + QLatin1Char('/') + nombre(k);
        // A copy of its own, not a name of the cached one: each photo is a
        // file of its own on the disk.
        if (!QFile::copy(origen, destino))
            return {{}, QStringLiteral("no se pudo copiar %1 a %2").arg(origen, destino)};
        Medidas::enfriar(destino);
        r.fotos << destino;
    }
    return r;
}

}
