// The count behind the statistics page against `du -sb` on the same tree,
// warm, the two taking turns round after round: first a "Mis datos" as a
// person has it (1,000,000 messages in 5,000 chats of real sizes, notes,
// contacts and calendar, and the photos), where the count reads the chats
// through; then 200,000 small files in 200 folders, where both only ask the
// file system about each file. The last line gives the ratio (best and
// median) on the real folder, the peak memory and the other ratio.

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

#include <fcntl.h>
#include <sys/resource.h>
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

// A folder as an extraction leaves it: 5,000 chats of 200 messages of
// everyday length (a few longer, some of several lines), a thousand photos
// and videos of their real sizes (sparse: the count never reads them).
bool sembrarReal(const QString &raiz)
{
    const QString datos = raiz + QStringLiteral("/Mis datos");
    for (const char *sub : {"Mensajes", "WhatsApp/Chats"}) {
        if (!QDir().mkpath(datos + QLatin1Char('/') + QLatin1String(sub)))
            return false;
    }
    quint32 semilla = 7;
    auto azar = [&semilla] { return (semilla = semilla * 1103515245u + 12345u) >> 8; };
    for (int c = 0; c < 5000; ++c) {
        QByteArray texto;
        const QByteArray quien = "+34 6" + QByteArray::number(10000000 + c * 7919);
        for (int m = 0; m < 200; ++m) {
            texto += "[" + QByteArray::number(1 + m % 28) + "/03/2024 1" + QByteArray::number(m % 10) + ":"
                     + QByteArray::number(10 + m % 50) + "] " + (azar() % 2 ? QByteArray("YO") : quien) + ": ";
            texto += QStringLiteral("Vale, nos vemos mañana en la puerta del cine ").left(int(8 + azar() % 38)).toUtf8();
            if (azar() % 20 == 0)
                texto += "\ny lo que faltaba por decir, en otra línea 😀";
            texto += '\n';
        }
        const char *sub = c % 3 == 0 ? "WhatsApp/Chats" : "Mensajes";
        if (!escribir(datos + QStringLiteral("/%1/%2.txt").arg(QLatin1String(sub), QString::fromLatin1(quien)), texto))
            return false;
    }
    QByteArray notas;
    for (int n = 0; n < kNotas; ++n)
        notas += "── Nota " + QByteArray::number(n) + "\nLa lista de la compra y algo más.\n\n";
    if (!escribir(datos + QStringLiteral("/Notas.txt"), notas))
        return false;
    const QString fotos = raiz + QStringLiteral("/Fotos");
    if (!QDir().mkpath(fotos))
        return false;
    for (int i = 0; i < 1000; ++i) {
        QFile f(fotos + QStringLiteral("/IMG_%1.%2").arg(i).arg(i % 10 ? QStringLiteral("HEIC") : QStringLiteral("MOV")));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(i % 10 ? 2500000 : 40000000))
            return false;
    }
    return true;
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

// Our count and du on the same tree, taking turns: the times of each round.
struct Rondas
{
    QList<qint64> nuestro, du;
    ResumenDatos r;
    QString duDice;
    bool bien = true;
};

Rondas rondas(const QString &datos, const QString &fotos, const QString &raiz)
{
    Rondas x;
    for (int v = 0; v < kVueltas && x.bien; ++v) {
        QElapsedTimer reloj;
        reloj.start();
        x.r = CuentaDatos::contar(datos, fotos, raiz);
        x.nuestro << reloj.nsecsElapsed();
        QProcess p;
        reloj.restart();
        p.start(QStringLiteral("du"), {QStringLiteral("-sb"), raiz});
        x.bien = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        x.du << reloj.nsecsElapsed();
        x.duDice = QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0);
    }
    return x;
}

qint64 mediana(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

qint64 minimo(const QList<qint64> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout);
    QTemporaryDir real;
    QTemporaryDir dir;
    if (!real.isValid() || !sembrarReal(real.path()) || !dir.isValid() || !sembrar(dir.path())
        || !sembrarDatos(dir.path() + QStringLiteral("/Datos"))) {
        std::fprintf(stderr, "No se pudo preparar el árbol de prueba\n");
        return 1;
    }
    // Once before the rounds, so that both find the files warm.
    CuentaDatos::contar(real.filePath(QStringLiteral("Mis datos")), real.filePath(QStringLiteral("Fotos")), real.path());
    const Rondas a = rondas(real.filePath(QStringLiteral("Mis datos")), real.filePath(QStringLiteral("Fotos")), real.path());
    const QString raiz = dir.path();
    const Rondas b = rondas(raiz + QStringLiteral("/Datos"), raiz + QStringLiteral("/Fotos"), raiz);
    if (!a.bien || !b.bien) {
        std::fprintf(stderr, "du no funcionó\n");
        return 1;
    }
    salida << "Mis datos real: chats " << a.r.chats << ", mensajes " << a.r.mensajes << ", notas " << a.r.notas
           << ", fotos " << a.r.fotos << ", vídeos " << a.r.videos << ", bytes " << a.r.bytesTotales << " (du -sb: "
           << a.duDice << ")\n";
    salida << "  cuenta " << double(minimo(a.nuestro)) / 1e6 << "/" << double(mediana(a.nuestro)) / 1e6 << " ms, du -sb "
           << double(minimo(a.du)) / 1e6 << "/" << double(mediana(a.du)) / 1e6 << " ms (mínimo/mediana de " << kVueltas
           << " rondas alternas)\n";
    if (a.r.chats != 5000 || a.r.mensajes != 1000000) {
        std::fprintf(stderr, "La cuenta de la carpeta real no cuadra\n");
        return 1;
    }
    salida << "ficheros " << kCarpetas * kPorCarpeta << " en " << kCarpetas << " carpetas, " << kChats << " chats de "
           << kMensajesPorChat << " mensajes: chats " << b.r.chats << ", mensajes " << b.r.mensajes << ", notas "
           << b.r.notas << ", contactos " << b.r.contactos << ", citas " << b.r.citas << "\n";
    if (b.r.chats != kChats || b.r.mensajes != kChats * kMensajesPorChat) {
        std::fprintf(stderr, "La cuenta de chats no cuadra\n");
        return 1;
    }
    salida << "  cuenta " << double(minimo(b.nuestro)) / 1e6 << "/" << double(mediana(b.nuestro)) / 1e6 << " ms, du -sb "
           << double(minimo(b.du)) / 1e6 << "/" << double(mediana(b.du)) / 1e6 << " ms\n";
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    salida << QString::number(double(minimo(a.nuestro)) / double(minimo(a.du)), 'f', 2) << "/"
           << QString::number(double(mediana(a.nuestro)) / double(mediana(a.du)), 'f', 2)
           << " veces el tiempo de du -sb en un Mis datos real (meta: 1.2 como mucho), " << uso.ru_maxrss / 1024
           << " MB de memoria como mucho, sin hilo de ventana; " << QString::number(double(minimo(b.nuestro)) / double(minimo(b.du)), 'f', 2)
           << "/" << QString::number(double(mediana(b.nuestro)) / double(mediana(b.du)), 'f', 2)
           << " en 200000 ficheros pequeños\n";
    return 0;
}
