// The count behind the statistics page against `du -sb` on the same tree,
// the two taking turns round after round: first a "Mis datos" as a person
// has it (1,000,000 messages in 5,000 chats of skewed sizes, from a group of
// tens of thousands of messages down to a few dozen, notes, contacts and
// calendar, and the photos), warm: on the first visit to the page after the
// application starts, each round in a new process of this program that finds
// only what an earlier one kept in the application's cache; then on a later
// visit in the same process; then with nothing known (the first count ever,
// or after an extraction wrote every chat anew), every chat read through,
// with the files in memory; then with the chat texts out of the page cache
// as well (du is unaffected: it never reads a file, and the file system's
// own records stay warm for both, as only the administrator can drop them);
// then 200,000 small files in 200 folders, where both only ask the file
// system about each file. The count runs off an event loop, as the page runs
// it; every count must give what the tree holds. Each ratio is taken within
// a round (our count over du's, one after the other on the same machine),
// then the least and the middle of the rounds' ratios are given. The last
// line gives the ratio (least and median) of the first count of a start, its processor-time
// ratio, the peak memory and the event loop's longest stall, then the ratios
// of a later visit, of nothing known, of the cold one and of the small
// files. How long each step took, the fixture included, goes to the error
// output as it ends.

#include "Medidas.h"

#include "platform/Entorno.h"
#include "ui/CuentaDatos.h"
#include "ui/RegistroDeChats.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

// Notes, contacts (a row for the phone and one for the e-mail of each
// person) and calendar, as the readers write them.
bool sembrarTablas(const QString &datos)
{
    QByteArray notas;
    for (int n = 0; n < kNotas; ++n)
        notas += "── Nota " + QByteArray::number(n) + "\nLa lista de la compra y algo más.\n\n";
    QByteArray contactos = "Nombre;Apellidos;Empresa;Teléfono o correo\n";
    for (int n = 0; n < kContactos; ++n) {
        const QByteArray persona = "Persona;" + QByteArray::number(n) + " García;;";
        contactos += persona + "+34 600 000 " + QByteArray::number(n) + '\n';
        contactos += persona + "p" + QByteArray::number(n) + "@correo.es\n";
    }
    QByteArray citas = "Fecha;Título;Fin\n";
    for (int n = 0; n < kCitas; ++n)
        citas += "2024-01-01 10:00;Cita " + QByteArray::number(n) + ";2024-01-01 11:00\n";
    return escribir(datos + QStringLiteral("/Notas.txt"), notas) && escribir(datos + QStringLiteral("/Contactos.csv"), contactos)
           && escribir(datos + QStringLiteral("/Calendario.csv"), citas);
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
    return sembrarTablas(datos);
}

constexpr int kChatsReales = 5000;
constexpr int kMensajesReales = 1000000;

// The messages of each chat of the real folder: sizes as a person's chats
// have them (a few long ones, many short), falling with the chat's place,
// all different at the top so that the six partners shown are known.
QList<int> tamanosDeChats()
{
    QList<double> peso;
    double total = 0;
    for (int c = 0; c < kChatsReales; ++c)
        total += peso.emplace_back(1.0 / std::pow(c + 1, 0.8));
    QList<int> r;
    int puestos = 0;
    for (double w : std::as_const(peso))
        puestos += r.emplace_back(std::max(20, int(w / total * kMensajesReales)));
    r[0] += kMensajesReales - puestos;
    return r;
}

QByteArray quienDe(int chat)
{
    return "+34 6" + QByteArray::number(10000000 + chat * 7919);
}

// A folder as an extraction leaves it: the chats of tamanosDeChats() with
// messages of everyday length (a few longer, some of several lines, some
// with emoji), a thousand photos and videos of their real sizes (sparse: the
// count never reads them).
bool sembrarReal(const QString &raiz)
{
    const QString datos = raiz + QStringLiteral("/Mis datos");
    for (const char *sub : {"Mensajes", "WhatsApp/Chats"}) {
        if (!QDir().mkpath(datos + QLatin1Char('/') + QLatin1String(sub)))
            return false;
    }
    quint32 semilla = 7;
    auto azar = [&semilla] { return (semilla = semilla * 1103515245u + 12345u) >> 8; };
    const QByteArray frase = QStringLiteral("Vale, nos vemos mañana en la puerta del cine ").toUtf8();
    const QList<int> tamanos = tamanosDeChats();
    QByteArray texto;
    for (int c = 0; c < kChatsReales; ++c) {
        texto.clear();
        const QByteArray quien = quienDe(c);
        for (int m = 0; m < tamanos.at(c); ++m) {
            texto += '[';
            texto += QByteArray::number(1 + m % 28);
            texto += "/03/2024 1";
            texto += char('0' + m % 10);
            texto += ':';
            texto += QByteArray::number(10 + m % 50);
            texto += "] ";
            texto += azar() % 2 ? QByteArray("YO") : quien;
            texto += ": ";
            // Cut on a character: "mañana" stays whole or goes.
            qsizetype largo = 8 + azar() % 38;
            while ((frase.at(largo) & 0xC0) == 0x80)
                ++largo;
            texto += frase.left(largo);
            if (azar() % 20 == 0)
                texto += "\ny lo que faltaba por decir, en otra línea 😀";
            texto += '\n';
        }
        const char *sub = c % 3 == 0 ? "WhatsApp/Chats" : "Mensajes";
        if (!escribir(datos + QStringLiteral("/%1/%2.txt").arg(QLatin1String(sub), QString::fromLatin1(quien)), texto))
            return false;
    }
    if (!sembrarTablas(datos))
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

// Our count and du on the same tree, taking turns: the clock and processor
// times of each round, the event loop's longest stall, and the load.
struct Rondas
{
    QList<double> nuestro, du, cpuNuestra, cpuDu;
    qint64 hueco = 0;
    double carga = 0;
    QList<ResumenDatos> resultados;
    QStringList figurasDeFuera;   // those of the counts run in a process of their own
    QString duDice;
    bool bien = true;
};

// One count off the event loop, as the page runs it: its clock and
// processor time and the loop's longest stall added to `x`.
void contarAqui(Rondas &x, const QString &datos, const QString &fotos, const QString &raiz)
{
    Medidas::Vigia vigia;
    const double cpu = Medidas::cpuMs(RUSAGE_SELF);
    QElapsedTimer reloj;
    reloj.start();
    ResumenDatos r;
    Medidas::fuera([&] { r = CuentaDatos::contar(datos, fotos, raiz); });
    x.nuestro << double(reloj.nsecsElapsed()) / 1e6;
    x.cpuNuestra << Medidas::cpuMs(RUSAGE_SELF) - cpu;
    x.hueco = std::max(x.hueco, vigia.mayorHueco());
    x.resultados << r;
}

QString figuras(const ResumenDatos &r);

// The count as the first one of a start: this program again, in a process
// of its own whose record of chats is what the cache folder holds.
constexpr const char *kArranque = "--arranque";

void contarEnArranque(Rondas &x, const QString &datos, const QString &fotos, const QString &raiz)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QLatin1String(kArranque), datos, fotos, raiz, Entorno::cache()});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        x.bien = false;
        return;
    }
    const QStringList lineas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList tiempos = lineas.value(0).split(QLatin1Char(' '));
    if (tiempos.size() != 3) {
        x.bien = false;
        return;
    }
    x.nuestro << tiempos.at(0).toDouble();
    x.cpuNuestra << tiempos.at(1).toDouble();
    x.hueco = std::max(x.hueco, tiempos.at(2).toLongLong());
    x.figurasDeFuera << lineas.value(1);
}

// In the process of its own: clock, processor time and longest stall of
// the one count, then its figures.
int arranque(const QStringList &args)
{
    Entorno::ponerCache(args.at(5));
    Rondas x;
    contarAqui(x, args.at(2), args.at(3), args.at(4));
    std::printf("%.3f %.3f %lld\n%s\n", x.nuestro.first(), x.cpuNuestra.first(), static_cast<long long>(x.hueco),
                qPrintable(figuras(x.resultados.first())));
    return 0;
}

// `antes` runs before each count, outside the times: it forgets the chats
// counted or drops files from the page cache. `contar` is contarAqui or
// contarEnArranque.
template<typename F, typename C = decltype(&contarAqui)>
Rondas rondas(const QString &datos, const QString &fotos, const QString &raiz, F antes, C contar = &contarAqui)
{
    Rondas x;
    double inicio[1] = {0};
    ::getloadavg(inicio, 1);
    // du alone, its clock and processor time.
    auto du = [&x, &raiz] {
        const double cpuHijos = Medidas::cpuMs(RUSAGE_CHILDREN);
        QProcess p;
        QElapsedTimer reloj;
        reloj.start();
        p.start(QStringLiteral("du"), {QStringLiteral("-sb"), raiz});
        x.bien = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        x.du << double(reloj.nsecsElapsed()) / 1e6;
        x.cpuDu << Medidas::cpuMs(RUSAGE_CHILDREN) - cpuHijos;
        x.duDice = QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0);
    };
    // Each goes first in every other round: neither gains from what the
    // other left in the system's caches.
    for (int v = 0; v < kVueltas && x.bien; ++v) {
        if (v % 2 == 1) {
            antes();
            du();
            if (!x.bien)
                break;
        }
        antes();
        contar(x, datos, fotos, raiz);
        if (!x.bien)
            break;
        if (v % 2 == 0) {
            antes();
            du();
        }
    }
    double fin[1] = {0};
    ::getloadavg(fin, 1);
    x.carga = (inicio[0] + fin[0]) / 2;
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

// Each round's own ratio (ours over du's in the same round, which met the
// same machine), the least and the middle of them.
QString veces(const QList<double> &nuestro, const QList<double> &suyo)
{
    QList<double> cocientes;
    for (qsizetype i = 0; i < std::min(nuestro.size(), suyo.size()); ++i)
        cocientes << nuestro.at(i) / suyo.at(i);
    const Medidas::MinMediana c = Medidas::minMediana(cocientes);
    return QString::number(c.minimo, 'f', 2) + QLatin1Char('/') + QString::number(c.mediana, 'f', 2);
}

QString ms(const QList<double> &v)
{
    const Medidas::MinMediana m = Medidas::minMediana(v);
    return QString::number(m.minimo, 'f', 1) + QLatin1Char('/') + QString::number(m.mediana, 'f', 1) + QStringLiteral(" ms");
}

QString top(const ResumenDatos &r)
{
    QStringList t;
    for (const TopContacto &c : r.top)
        t << c.nombre + QLatin1Char(' ') + QString::number(c.mensajes);
    return t.join(QStringLiteral(", "));
}

QString figuras(const ResumenDatos &r)
{
    return QStringLiteral("chats %1, mensajes %2, notas %3, contactos %4, citas %5, fotos %6, vídeos %7, bytes %8; %9")
        .arg(r.chats).arg(r.mensajes).arg(r.notas).arg(r.contactos).arg(r.citas).arg(r.fotos).arg(r.videos)
        .arg(r.bytesTotales).arg(top(r));
}

// Every count of the rounds gave `esperado`.
bool cuadra(const Rondas &x, const ResumenDatos &esperado)
{
    const QString e = figuras(esperado);
    return std::all_of(x.resultados.cbegin(), x.resultados.cend(), [&e](const ResumenDatos &r) { return figuras(r) == e; })
           && std::all_of(x.figurasDeFuera.cbegin(), x.figurasDeFuera.cend(), [&e](const QString &f) { return f == e; })
           && x.resultados.size() + x.figurasDeFuera.size() == kVueltas;
}

void informar(QTextStream &salida, const char *que, const Rondas &x)
{
    salida << "  " << que << ": cuenta " << ms(x.nuestro) << ", du -sb " << ms(x.du) << "; procesador " << ms(x.cpuNuestra)
           << " frente a " << ms(x.cpuDu) << " (mínimo/mediana de " << kVueltas << " rondas alternas, carga "
           << QString::number(x.carga, 'f', 1) << ")" << Qt::endl;
}

// How long a step took, as it ends, so that a slow run shows where.
class Etapas
{
public:
    void fin(const char *que)
    {
        std::fprintf(stderr, "%s: %.1f s\n", que, double(reloj.restart()) / 1e3);
    }

private:
    QElapsedTimer reloj = [] {
        QElapsedTimer r;
        r.start();
        return r;
    }();
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() == 6 && app.arguments().at(1) == QLatin1String(kArranque))
        return arranque(app.arguments());
    QTemporaryDir cache;
    Entorno::ponerCache(cache.path());
    QTextStream salida(stdout);
    Etapas etapas;
    QTemporaryDir real;
    if (!real.isValid() || !sembrarReal(real.path())) {
        std::fprintf(stderr, "No se pudo preparar el árbol de prueba\n");
        return 1;
    }
    const QString misDatos = real.filePath(QStringLiteral("Mis datos"));
    const QString susFotos = real.filePath(QStringLiteral("Fotos"));
    const QStringList chats = chatsDe(misDatos);
    etapas.fin("carpeta real preparada");

    // What the tree holds, as built: the six longest chats are the first.
    ResumenDatos esperado;
    esperado.chats = kChatsReales;
    esperado.mensajes = kMensajesReales;
    esperado.notas = kNotas;
    esperado.contactos = kContactos;
    esperado.citas = kCitas;
    esperado.fotos = 900;
    esperado.videos = 100;
    const QList<int> tamanos = tamanosDeChats();
    for (int c = 0; c < CuentaDatos::kCompanerosGuardados; ++c)
        esperado.top.append(TopContacto(QString::fromLatin1(quienDe(c)), tamanos.at(c)));
    // The bytes are du's less its folders: the count adds files only.
    for (QDirIterator i(real.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); i.hasNext();) {
        i.next();
        esperado.bytesTotales += i.fileInfo().size();
    }
    RegistroDeChats &registro = RegistroDeChats::comun();
    registro.olvidar();
    CuentaDatos::contar(misDatos, susFotos, real.path());
    // A file is only known once it has rested some seconds: the warm rounds
    // start after the chats have been counted once in that state.
    QElapsedTimer reposo;
    reposo.start();
    while (reposo.elapsed() < (RegistroDeChats::kMargenSegundos + 1) * 1000)
        QThread::msleep(100);
    CuentaDatos::contar(misDatos, susFotos, real.path());
    etapas.fin("primera cuenta");

    const Rondas arrancando = rondas(misDatos, susFotos, real.path(), [] {}, &contarEnArranque);
    etapas.fin("rondas de la primera cuenta de un arranque");
    const Rondas a = rondas(misDatos, susFotos, real.path(), [] {});
    etapas.fin("rondas en templado");
    // Nothing known: neither in memory nor kept from an earlier start.
    auto sinNada = [&registro] {
        registro.olvidar();
        QFile::remove(RegistroDeChats::ficheroComun());
    };
    const Rondas primera = rondas(misDatos, susFotos, real.path(), sinNada);
    etapas.fin("rondas sin nada contado");
    const Rondas frio = rondas(misDatos, susFotos, real.path(), [&] {
        sinNada();
        Medidas::enfriarTodos(chats);
    });
    etapas.fin("rondas en frío");
    if (!arrancando.bien || !a.bien || !primera.bien || !frio.bien) {
        std::fprintf(stderr, "du o la cuenta en un proceso propio no funcionó\n");
        return 1;
    }
    salida << "Mis datos real: " << figuras(a.resultados.first()) << " (du -sb: " << a.duDice << ")" << Qt::endl;
    informar(salida, "primera cuenta de un arranque, chats contados en otro", arrancando);
    informar(salida, "templado, chats ya contados en este arranque", a);
    informar(salida, "sin nada contado, chats en memoria", primera);
    informar(salida, "chats fuera de la caché", frio);
    if (!cuadra(arrancando, esperado) || !cuadra(a, esperado) || !cuadra(primera, esperado) || !cuadra(frio, esperado)) {
        std::fprintf(stderr, "La cuenta de la carpeta real no cuadra: se esperaba %s\n", qPrintable(figuras(esperado)));
        return 1;
    }

    QTemporaryDir dir;
    if (!dir.isValid() || !sembrar(dir.path()) || !sembrarDatos(dir.path() + QStringLiteral("/Datos"))) {
        std::fprintf(stderr, "No se pudo preparar el árbol de prueba\n");
        return 1;
    }
    etapas.fin("ficheros pequeños preparados");
    const QString raiz = dir.path();
    const Rondas b = rondas(raiz + QStringLiteral("/Datos"), raiz + QStringLiteral("/Fotos"), raiz, [] {});
    etapas.fin("rondas de ficheros pequeños");
    if (!b.bien) {
        std::fprintf(stderr, "du no funcionó\n");
        return 1;
    }
    const ResumenDatos &pequenos = b.resultados.first();
    salida << "ficheros " << kCarpetas * kPorCarpeta << " en " << kCarpetas << " carpetas, " << kChats << " chats de "
           << kMensajesPorChat << " mensajes: " << figuras(pequenos) << Qt::endl;
    if (pequenos.chats != kChats || pequenos.mensajes != kChats * kMensajesPorChat || pequenos.notas != kNotas
        || pequenos.contactos != kContactos || pequenos.citas != kCitas || !cuadra(b, pequenos)) {
        std::fprintf(stderr, "La cuenta de chats no cuadra\n");
        return 1;
    }
    informar(salida, "ficheros pequeños", b);
    salida << veces(arrancando.nuestro, arrancando.du)
           << " veces el tiempo de du -sb en la primera cuenta de un arranque, en un Mis datos real (meta: 1.0 como "
              "mucho); procesador "
           << veces(arrancando.cpuNuestra, arrancando.cpuDu) << " veces el de du (meta: 1.5 como mucho); "
           << Medidas::picoMB() << " MB de memoria como mucho, "
           << std::max({arrancando.hueco, a.hueco, primera.hueco, frio.hueco, b.hueco})
           << " ms de hueco mayor del hilo de ventana; " << veces(a.nuestro, a.du) << " (procesador "
           << veces(a.cpuNuestra, a.cpuDu) << ") en una visita posterior; " << veces(primera.nuestro, primera.du)
           << " sin nada contado; " << veces(frio.nuestro, frio.du)
           << " con los chats fuera de la caché; " << veces(b.nuestro, b.du) << " en 200000 ficheros pequeños; carga "
           << QString::number(arrancando.carga, 'f', 1) << Qt::endl;
    // Removing 200,000 files is slow on a busy disk: it is timed too.
    dir.remove();
    real.remove();
    etapas.fin("árboles borrados");
    return 0;
}
