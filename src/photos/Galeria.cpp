#include "photos/Galeria.h"

#include "core/Ejecutor.h"
#include "core/ListaParaMotor.h"
#include "core/Motor.h"
#include "photos/Miniaturas.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kNiceFondo = 10;

// Thumbnails are background work: their threads yield to the window's when
// the machine is busy. Linux gives each thread its own nice value; these
// pools run nothing else, so the lowered priority stays with this work.
void deFondo()
{
    thread_local bool hecho = false;
    if (hecho)
        return;
    hecho = true;
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kNiceFondo);
}

// Conversions and reads of thumbnails use every core but one; the engine
// run, which may block for an hour, has a pool of its own so that it never
// holds a thread the conversions or the rest of the application need.
QThreadPool &grupoImagenes()
{
    static QThreadPool *grupo = [] {
        auto *g = new QThreadPool;
        g->setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
        return g;
    }();
    return *grupo;
}

QThreadPool &grupoMotor()
{
    static QThreadPool *grupo = [] {
        auto *g = new QThreadPool;
        g->setMaxThreadCount(2);
        g->setExpiryTimeout(-1);
        return g;
    }();
    return *grupo;
}

constexpr qint64 kReintentoMs = 1500;
constexpr double kSegundosMotor = 3600;

struct Trabajo
{
    FotoDelCarrete foto;
    QString miniatura;   // the thumbnail file
};

} // namespace

// What the workers hand to the GUI thread: images read and thumbnails made,
// in the order they came. One wake-up is posted while the box has anything,
// not one per image, and the GUI thread takes them in by turns.
struct Galeria::Buzon
{
    struct Llegada
    {
        Clase clase;
        QString base;
        QImage imagen;
    };

    QMutex cerrojo;
    QList<Llegada> cola;
    bool despierto = false;
    QPointer<Galeria> galeria;

    static void dejar(const std::shared_ptr<Buzon> &b, Clase clase, const QString &base = {}, QImage imagen = {})
    {
        QMutexLocker cierre(&b->cerrojo);
        b->cola.append({clase, base, std::move(imagen)});
        if (b->despierto)
            return;
        b->despierto = true;
        QMetaObject::invokeMethod(qApp, [b] {
            if (b->galeria)
                b->galeria->recoger();
        }, Qt::QueuedConnection);
    }
};

Galeria::Galeria(const QString &carpeta, QObject *padre)
    : QObject(padre), buzon(std::make_shared<Buzon>()), dir(carpeta), listas(kMemoriaKB)
{
    buzon->galeria = this;
    QDir().mkpath(dir);
    reloj.start();
}

Galeria::~Galeria() = default;

QString Galeria::carpetaDeSiempre()
{
    return Entorno::carpetaRaiz() + QStringLiteral("/.miniaturas");
}

std::optional<QString> Galeria::ficheroDe(const FotoDelCarrete &foto) const
{
    if (!FotoDelCarrete::componenteSegura(foto.nombre) || !FotoDelCarrete::componenteSegura(foto.base()))
        return std::nullopt;
    return dir + QLatin1Char('/') + foto.base() + QStringLiteral(".jpg");
}

std::optional<QImage> Galeria::miniatura(const FotoDelCarrete &foto)
{
    const auto fichero = ficheroDe(foto);
    if (!fichero)
        return std::nullopt;
    const QString base = foto.base();
    if (const QImage *i = listas.object(base))
        return *i;
    cargarEnSegundoPlano(base, *fichero);
    return std::nullopt;
}

bool Galeria::falta(const FotoDelCarrete &foto) const
{
    const auto fichero = ficheroDe(foto);
    if (!fichero)
        return true;
    if (listas.contains(foto.base()))
        return false;
    return !QFileInfo::exists(*fichero);
}

void Galeria::guardar(const QString &base, const QImage &imagen)
{
    const qsizetype kb = std::max<qsizetype>(1, imagen.sizeInBytes() / 1024);
    listas.insert(base, new QImage(imagen), int(std::min<qsizetype>(kb, kMemoriaKB)));
    Q_EMIT llegada(base);
}

void Galeria::cargarEnSegundoPlano(const QString &base, const QString &fichero)
{
    if (cargando.contains(base))
        return;
    // A file found missing is looked for again only now and then, not at
    // every paint of its cell.
    const auto fallo = fallos.constFind(base);
    if (fallo != fallos.cend() && reloj.elapsed() - *fallo < kReintentoMs)
        return;
    cargando.insert(base);
    grupoImagenes().start([b = buzon, base, fichero] {
        deFondo();
        QImage imagen = QFileInfo::exists(fichero) ? Miniaturas::leer(fichero) : QImage();
        Buzon::dejar(b, Clase::Cargada, base, std::move(imagen));
    });
}

void Galeria::preparar(const QList<FotoDelCarrete> &fotos, const QString &udid, const QString &carpetaFotos)
{
    // What memory already answers is settled here; the disk is looked at in
    // the background, since a roll may hold tens of thousands of files.
    QList<Trabajo> candidatos;
    for (const FotoDelCarrete &f : fotos) {
        if (f.tipo == QLatin1String("retoque") || pedidas.contains(f.nombre) || mirando.contains(f.nombre))
            continue;
        if (!f.nombreSeguro() || listas.contains(f.base()))
            continue;
        mirando.insert(f.nombre);
        candidatos.append({f, *ficheroDe(f)});
    }
    if (candidatos.isEmpty())
        return;

    QPointer<Galeria> yo(this);
    grupoImagenes().start([yo, candidatos, udid, carpetaFotos] {
        deFondo();
        QList<FotoDelCarrete> faltan;
        for (const Trabajo &t : candidatos) {
            if (!QFileInfo::exists(t.miniatura))
                faltan.append(t.foto);
        }
        QMetaObject::invokeMethod(qApp, [yo, candidatos, faltan, udid, carpetaFotos] {
            if (!yo)
                return;
            for (const Trabajo &t : candidatos)
                yo->mirando.remove(t.foto.nombre);
            QList<FotoDelCarrete> elegidas;
            for (const FotoDelCarrete &f : faltan) {
                if (!yo->pedidas.contains(f.nombre))
                    elegidas.append(f);
            }
            if (!elegidas.isEmpty())
                yo->empezar(elegidas, udid, carpetaFotos);
        }, Qt::QueuedConnection);
    });
}

void Galeria::empezar(const QList<FotoDelCarrete> &elegidas, const QString &udid, const QString &carpetaFotos)
{
    for (const FotoDelCarrete &f : elegidas)
        pedidas.insert(f.nombre);
    campos.preparando = true;
    campos.porPreparar = elegidas.size();
    campos.preparadas = 0;
    Q_EMIT cambiado();

    QList<Trabajo> trabajos;
    for (const FotoDelCarrete &f : elegidas)
        trabajos.append({f, *ficheroDe(f)});

    const QString carpeta = dir;
    auto avisar = [b = buzon](const QString &base, QImage imagen) { Buzon::dejar(b, Clase::Hecha, base, std::move(imagen)); };
    grupoMotor().start([trabajos, udid, carpetaFotos, carpeta, avisar, b = buzon] {
        deFondo();
        // Local pass, on every core: the full-size copy that the computer
        // has, made small here. Files that share a thumbnail go in one turn,
        // in listing order, so that the second finds what the first made.
        QHash<QString, int> grupoDe;
        QList<QList<int>> grupos;
        for (int k = 0; k < trabajos.size(); ++k) {
            const auto g = grupoDe.constFind(trabajos.at(k).miniatura);
            if (g == grupoDe.cend()) {
                grupoDe.insert(trabajos.at(k).miniatura, int(grupos.size()));
                grupos.append(QList<int>{k});
            } else {
                grupos[*g].append(k);
            }
        }
        std::vector<char> hecho(std::size_t(trabajos.size()), 0);
        QtConcurrent::blockingMap(&grupoImagenes(), grupos, [&](const QList<int> &grupo) {
            deFondo();
            for (int k : grupo) {
                const Trabajo &t = trabajos.at(k);
                const QString grande = t.foto.carpeta.isEmpty()
                                           ? carpetaFotos + QLatin1Char('/') + t.foto.nombre
                                           : carpetaFotos + QLatin1Char('/') + t.foto.carpeta + QLatin1Char('/') + t.foto.nombre;
                if (!QFileInfo(grande).isFile())
                    continue;
                // A file of the same base name may have made it already.
                if (!QFileInfo::exists(t.miniatura))
                    Miniaturas::encoger(grande, t.miniatura);
                if (!QFileInfo::exists(t.miniatura))
                    continue;
                hecho[std::size_t(k)] = 1;
                avisar(t.foto.base(), Miniaturas::leer(t.miniatura));
            }
        });

        QList<Trabajo> alMotor;
        for (int k = 0; k < trabajos.size(); ++k) {
            if (!hecho[std::size_t(k)])
                alMotor.append(trabajos.at(k));
        }
        const auto python = Motor::python();
        const auto guion = Motor::guion();
        if (!alMotor.isEmpty() && python && guion) {
            QStringList rutas;
            for (const Trabajo &t : alMotor)
                rutas.append(t.foto.ruta);
            // The list lives until the engine has ended; a list that cannot be
            // written leaves these files without thumbnails.
            if (const auto lista = ListaParaMotor::escribir(QStringLiteral("zurano-minis.txt"), rutas)) {
                Ejecutor::correr(*python, {*guion, QStringLiteral("miniaturas"), udid, lista->ruta(), carpeta}, kSegundosMotor);
                for (const Trabajo &t : alMotor) {
                    if (QFileInfo::exists(t.miniatura))
                        avisar(t.foto.base(), Miniaturas::leer(t.miniatura));
                }
            }
        }
        Buzon::dejar(b, Clase::Fin);
    });
}

void Galeria::recoger()
{
    QElapsedTimer turno;
    turno.start();
    bool contadores = false;
    for (;;) {
        Buzon::Llegada l;
        {
            QMutexLocker cierre(&buzon->cerrojo);
            if (buzon->cola.isEmpty()) {
                buzon->despierto = false;
                break;
            }
            if (turno.elapsed() >= kTurnoMs) {
                // The rest next turn, after what the window has to do.
                QMetaObject::invokeMethod(this, &Galeria::recoger, Qt::QueuedConnection);
                break;
            }
            l = buzon->cola.takeFirst();
        }
        switch (l.clase) {
        case Clase::Cargada:
            cargando.remove(l.base);
            if (l.imagen.isNull()) {
                fallos.insert(l.base, reloj.elapsed());
            } else {
                fallos.remove(l.base);
                guardar(l.base, l.imagen);
            }
            break;
        case Clase::Hecha:
            // A file that exists but is no picture still counts as made; memory is left as it was.
            if (!l.imagen.isNull())
                guardar(l.base, l.imagen);
            ++campos.preparadas;
            contadores = true;
            break;
        case Clase::Fin:
            if (campos.preparando) {
                campos.preparando = false;
                contadores = true;
            }
            break;
        }
    }
    // The counters are told once a turn, not once a thumbnail.
    if (contadores)
        Q_EMIT cambiado();
}
