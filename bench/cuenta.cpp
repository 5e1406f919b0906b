// The count behind the statistics page against `du -sb` on the same tree:
// 200,000 files in 200 folders, photos among them, walked warm several times.
// The last line is the ratio of our best time to du's best.

#include "ui/CuentaDatos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kCarpetas = 200;
constexpr int kPorCarpeta = 1000;
constexpr int kVueltas = 5;

const char *const kNombres[] = {".jpg", ".heic", ".mov", ".txt", ".png"};

bool sembrar(const QString &raiz)
{
    for (int c = 0; c < kCarpetas; ++c) {
        // Half the folders inside the photo folder, as a person's iPhone folder holds them.
        const QString carpeta = c % 2 == 0 ? raiz + QStringLiteral("/Fotos/%1").arg(c)
                                           : raiz + QStringLiteral("/Datos/%1").arg(c);
        if (!QDir().mkpath(carpeta))
            return false;
        const QByteArray base = QFile::encodeName(carpeta);
        for (int i = 0; i < kPorCarpeta; ++i) {
            const QByteArray ruta = base + "/IMG_" + QByteArray::number(i) + kNombres[i % 5];
            const int fd = ::open(ruta.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            const char bytes[64] = {};
            const bool bien = ::write(fd, bytes, std::size_t(i % 64)) >= 0;
            ::close(fd);
            if (!bien)
                return false;
        }
    }
    return true;
}

qint64 mejorDe(const std::function<void()> &trabajo)
{
    qint64 mejor = std::numeric_limits<qint64>::max();
    for (int v = 0; v < kVueltas; ++v) {
        QElapsedTimer reloj;
        reloj.start();
        trabajo();
        mejor = std::min(mejor, reloj.nsecsElapsed());
    }
    return mejor;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout);
    QTemporaryDir dir;
    if (!dir.isValid() || !sembrar(dir.path())) {
        std::fprintf(stderr, "No se pudo preparar el árbol de prueba\n");
        return 1;
    }
    const QString raiz = dir.path();

    ResumenDatos r;
    const qint64 nuestro = mejorDe([&] { r = CuentaDatos::contar(raiz + QStringLiteral("/Datos"), raiz + QStringLiteral("/Fotos"), raiz); });
    QString duDice;
    bool duBien = true;
    const qint64 du = mejorDe([&] {
        QProcess p;
        p.start(QStringLiteral("du"), {QStringLiteral("-sb"), raiz});
        duBien = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        duDice = QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0);
    });
    if (!duBien) {
        std::fprintf(stderr, "du no funcionó\n");
        return 1;
    }

    salida << "ficheros " << kCarpetas * kPorCarpeta << " en " << kCarpetas << " carpetas\n";
    salida << "fotos " << r.fotos << ", vídeos " << r.videos << ", bytes " << r.bytesTotales << " (du -sb: " << duDice
           << ", que suma también las carpetas)\n";
    salida << "cuenta " << double(nuestro) / 1e6 << " ms, du -sb " << double(du) / 1e6 << " ms (mejor de " << kVueltas << ")\n";
    salida << QString::number(double(nuestro) / double(du), 'f', 2) << " veces el tiempo de du -sb\n";
    return 0;
}
