// The count behind the statistics page against `du -sb` on the same tree,
// the two taking turns round after round: first a "Mis datos" as a person
// has it (1,000,000 messages in 5,000 chats of real sizes, notes, contacts
// and calendar, and the photos), where the count reads the chats through,
// warm as right after the extraction or on any later visit to the page while
// the computer keeps them in memory; then the same folder with the chat texts
// out of the page cache, as on the first visit after a restart (du is
// unaffected: it never reads a file, and the file system's own records stay
// warm for both, as only the administrator can drop them); then 200,000 small
// files in 200 folders, where both only ask the file system about each file.
// The count runs off an event loop, as the page runs it. The last line gives
// the ratio (best and median) on the warm real folder, the peak memory and
// the event loop's longest stall, then the processor-time ratio, the cold
// ratio and the small-files ratio.

#include "Medidas.h"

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
#include <unistd.h>

namespace {

constexpr int kCarpetas = 200;
constexpr int kPorCarpeta = 1000;
constexpr int kVueltas = 7;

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

// Our count and du on the same tree, taking turns: the times of each round,
// the processor time of both, and the event loop's longest stall.
struct Rondas
{
    QList<double> nuestro, du;
    double cpuNuestra = 0, cpuDu = 0;
    qint64 hueco = 0;
    ResumenDatos r;
    QString duDice;
    bool bien = true;
};

// `enfriar`: the files whose pages leave the cache before each count.
Rondas rondas(const QString &datos, const QString &fotos, const QString &raiz, const QStringList &enfriar = {})
{
    Rondas x;
    for (int v = 0; v < kVueltas && x.bien; ++v) {
        for (const QString &f : enfriar)
            Medidas::enfriar(f);
        Medidas::Vigia vigia;
        const double cpu = Medidas::cpuMs(RUSAGE_SELF);
        QElapsedTimer reloj;
        reloj.start();
        Medidas::fuera([&] { x.r = CuentaDatos::contar(datos, fotos, raiz); });
        x.nuestro << double(reloj.nsecsElapsed()) / 1e6;
        x.cpuNuestra += Medidas::cpuMs(RUSAGE_SELF) - cpu;
        x.hueco = std::max(x.hueco, vigia.mayorHueco());
        const double cpuHijos = Medidas::cpuMs(RUSAGE_CHILDREN);
        QProcess p;
        reloj.restart();
        p.start(QStringLiteral("du"), {QStringLiteral("-sb"), raiz});
        x.bien = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        x.du << double(reloj.nsecsElapsed()) / 1e6;
        x.cpuDu += Medidas::cpuMs(RUSAGE_CHILDREN) - cpuHijos;
        x.duDice = QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0);
    }
    return x;
}

QStringList chatsDe(const QString &datos)
{
    QStringList r;
    for (const char *sub : {"Mensajes", "WhatsApp/Chats"}) {
        const QDir d(datos + QLatin1Char('/') + QLatin1String(sub));
        for (const QString &n : d.entryList(QDir::Files))
            r << d.filePath(n);
    }
    return r;
}

QString veces(const QList<double> &nuestro, const QList<double> &suyo)
{
    const Medidas::MinMediana a = Medidas::minMediana(nuestro);
    const Medidas::MinMediana b = Medidas::minMediana(suyo);
    return QString::number(a.minimo / b.minimo, 'f', 2) + QLatin1Char('/') + QString::number(a.mediana / b.mediana, 'f', 2);
}

QString ms(const QList<double> &v)
{
    const Medidas::MinMediana m = Medidas::minMediana(v);
    return QString::number(m.minimo, 'f', 1) + QLatin1Char('/') + QString::number(m.mediana, 'f', 1) + QStringLiteral(" ms");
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
    const QString misDatos = real.filePath(QStringLiteral("Mis datos"));
    const QString susFotos = real.filePath(QStringLiteral("Fotos"));
    // Once before the rounds, so that both find the files warm.
    CuentaDatos::contar(misDatos, susFotos, real.path());
    const Rondas a = rondas(misDatos, susFotos, real.path());
    const Rondas frio = rondas(misDatos, susFotos, real.path(), chatsDe(misDatos));
    const QString raiz = dir.path();
    const Rondas b = rondas(raiz + QStringLiteral("/Datos"), raiz + QStringLiteral("/Fotos"), raiz);
    if (!a.bien || !frio.bien || !b.bien) {
        std::fprintf(stderr, "du no funcionó\n");
        return 1;
    }
    salida << "Mis datos real: chats " << a.r.chats << ", mensajes " << a.r.mensajes << ", notas " << a.r.notas
           << ", fotos " << a.r.fotos << ", vídeos " << a.r.videos << ", bytes " << a.r.bytesTotales << " (du -sb: "
           << a.duDice << ")\n";
    salida << "  templado: cuenta " << ms(a.nuestro) << ", du -sb " << ms(a.du) << " (mínimo/mediana de " << kVueltas
           << " rondas alternas); tiempo de procesador " << a.cpuNuestra / kVueltas << " ms frente a "
           << a.cpuDu / kVueltas << " ms por ronda\n";
    salida << "  chats fuera de la caché: cuenta " << ms(frio.nuestro) << ", du -sb " << ms(frio.du) << "\n";
    if (a.r.chats != 5000 || a.r.mensajes != 1000000 || frio.r.chats != 5000 || frio.r.mensajes != 1000000) {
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
    salida << "  cuenta " << ms(b.nuestro) << ", du -sb " << ms(b.du) << "\n";
    salida << veces(a.nuestro, a.du) << " veces el tiempo de du -sb en un Mis datos real (meta: 1.2 como mucho), "
           << Medidas::picoMB() << " MB de memoria como mucho, " << std::max({a.hueco, frio.hueco, b.hueco})
           << " ms de hueco mayor del hilo de ventana; procesador " << QString::number(a.cpuNuestra / a.cpuDu, 'f', 2)
           << " veces el de du; " << veces(frio.nuestro, frio.du) << " con los chats fuera de la caché; "
           << veces(b.nuestro, b.du) << " en 200000 ficheros pequeños\n";
    return 0;
}
