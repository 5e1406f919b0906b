// The count behind the statistics page against `du -sb` on the same tree:
// 200,000 files in 200 folders, photos among them, and the chats, notes,
// contacts and calendar of an extracted backup (the count reads those whole),
// walked warm several times. The last line is the ratio of our best time to
// du's best.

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

// 2,000 chats of 100 messages in the two chat folders, as the readers write them.
constexpr int kChats = 2000;
constexpr int kMensajesPorChat = 100;
constexpr int kNotas = 500;
constexpr int kContactos = 1500;
constexpr int kCitas = 800;

bool escribir(const QString &ruta, const QByteArray &bytes)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool sembrarDatos(const QString &datos)
{
    for (const char *sub : {"Mensajes", "WhatsApp/Chats"}) {
        if (!QDir().mkpath(datos + QLatin1Char('/') + QLatin1String(sub)))
            return false;
    }
    for (int c = 0; c < kChats; ++c) {
        QByteArray texto = "Chat con Persona " + QByteArray::number(c) + "\n\n";
        for (int m = 0; m < kMensajesPorChat; ++m) {
            texto += "[2024-03-" + QByteArray::number(1 + m % 28) + " 10:" + QByteArray::number(10 + m % 50)
                     + "] " + (m % 2 ? "Yo" : "Persona " + QByteArray::number(c))
                     + ": ¿Quedamos mañana a las ocho en la plaza? Llevo lo que dijimos.\n";
            if (m % 10 == 0)
                texto += "  una segunda línea del mismo mensaje\n";
        }
        const char *sub = c % 4 == 0 ? "WhatsApp/Chats" : "Mensajes";
        if (!escribir(datos + QStringLiteral("/%1/Persona %2.txt").arg(QLatin1String(sub)).arg(c), texto))
            return false;
    }
    QByteArray notas;
    for (int n = 0; n < kNotas; ++n)
        notas += "── Nota " + QByteArray::number(n) + "\nLa lista de la compra y algo más.\n\n";
    QByteArray contactos = "Nombre,Teléfono,Correo\n";
    for (int n = 0; n < kContactos; ++n)
        contactos += "Persona " + QByteArray::number(n) + ",+34 600 000 " + QByteArray::number(n) + ",p@e.es\n";
    QByteArray citas = "Título,Inicio,Fin\n";
    for (int n = 0; n < kCitas; ++n)
        citas += "Cita " + QByteArray::number(n) + ",2024-01-01 10:00,2024-01-01 11:00\n";
    return escribir(datos + QStringLiteral("/Notas.txt"), notas) && escribir(datos + QStringLiteral("/Contactos.csv"), contactos)
           && escribir(datos + QStringLiteral("/Calendario.csv"), citas);
}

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
    if (!dir.isValid() || !sembrar(dir.path()) || !sembrarDatos(dir.path() + QStringLiteral("/Datos"))) {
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

    salida << "ficheros " << kCarpetas * kPorCarpeta << " en " << kCarpetas << " carpetas, " << kChats << " chats de "
           << kMensajesPorChat << " mensajes\n";
    salida << "chats " << r.chats << ", mensajes " << r.mensajes << ", notas " << r.notas << ", contactos " << r.contactos
           << ", citas " << r.citas << "\n";
    if (r.chats != kChats || r.mensajes != kChats * kMensajesPorChat) {
        std::fprintf(stderr, "La cuenta de chats no cuadra\n");
        return 1;
    }
    salida << "fotos " << r.fotos << ", vídeos " << r.videos << ", bytes " << r.bytesTotales << " (du -sb: " << duDice
           << ", que suma también las carpetas)\n";
    salida << "cuenta " << double(nuestro) / 1e6 << " ms, du -sb " << double(du) / 1e6 << " ms (mejor de " << kVueltas << ")\n";
    salida << QString::number(double(nuestro) / double(du), 'f', 2) << " veces el tiempo de du -sb\n";
    return 0;
}
