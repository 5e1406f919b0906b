#include "photos/Galeria.h"

#include "core/Ejecutor.h"
#include "core/ListaParaMotor.h"
#include "core/Motor.h"
#include "core/SegundoPlano.h"
#include "photos/ElementoGaleria.h"
#include "photos/Miniaturas.h"
#include "platform/Entorno.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

namespace {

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

// How often the engine's folder is looked at while it runs.
constexpr qint64 kMirarEntrantesMs = 300;

// One folder name for an outside text (a UDID, a camera-roll folder): any
// text, one safe component, never the same for two texts.
QString componente(const QString &texto)
{
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

// One engine run at a time for each iPhone: a second showing of the picker
// waits for the first one's run, which its closing has already stopped.
std::shared_ptr<QMutex> turnoDe(const QString &udid)
{
    static QMutex cerrojo;
    static QHash<QString, std::shared_ptr<QMutex>> turnos;
    QMutexLocker cierre(&cerrojo);
    auto &t = turnos[udid];
    if (!t)
        t = std::make_shared<QMutex>();
    return t;
}

// The engine writes one "<base>.jpg" per file into the folder it is given, so
// one run cannot tell two files of the same base name apart: such files go in
// runs of their own, each into a folder of its own, and every thumbnail is
// moved from there to its place.
QList<QList<Trabajo>> tandas(const QList<Trabajo> &trabajos)
{
    QList<QList<Trabajo>> r;
    QList<QSet<QString>> bases;
    for (const Trabajo &t : trabajos) {
        const QString base = t.foto.base();
        qsizetype k = 0;
        while (k < r.size() && bases.at(k).contains(base))
            ++k;
        if (k == r.size()) {
            r.append(QList<Trabajo>{});
            bases.append(QSet<QString>{});
        }
        r[k].append(t);
        bases[k].insert(base);
    }
    return r;
}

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
    // Set when the picker goes: its engine run is ended, its work dropped.
    std::atomic<bool> parar{false};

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

Galeria::~Galeria()
{
    buzon->parar = true;
}

void Galeria::ponerIPhone(const QString &u)
{
    udid = u;
}


QString Galeria::carpetaDeSiempre()
{
    return Entorno::carpetaRaiz() + QStringLiteral("/.miniaturas");
}

std::optional<QString> Galeria::ficheroDe(const FotoDelCarrete &foto) const
{
    if (!FotoDelCarrete::componenteSegura(foto.nombre) || !FotoDelCarrete::componenteSegura(foto.base()))
        return std::nullopt;
    return dir + QLatin1Char('/') + componente(udid) + QLatin1Char('/') + componente(foto.carpeta) + QLatin1Char('/') + foto.base()
           + QStringLiteral(".jpg");
}

std::optional<QImage> Galeria::miniatura(const FotoDelCarrete &foto)
{
    // Asked at every paint of a cell: memory first, before the file's name
    // (two digests) is worked out. Only files with a safe name get there.
    const QString k = ElementoGaleria::clave(foto);
    if (const QImage *i = listas.object(k))
        return *i;
    const auto fichero = ficheroDe(foto);
    if (!fichero)
        return std::nullopt;
    cargarEnSegundoPlano(k, *fichero);
    return std::nullopt;
}

bool Galeria::falta(const FotoDelCarrete &foto) const
{
    const auto fichero = ficheroDe(foto);
    if (!fichero)
        return true;
    if (listas.contains(ElementoGaleria::clave(foto)))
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
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
        QImage imagen = QFileInfo::exists(fichero) ? Miniaturas::leer(fichero) : QImage();
        Buzon::dejar(b, Clase::Cargada, base, std::move(imagen));
    });
}

void Galeria::preparar(const QList<FotoDelCarrete> &fotos, const QString &deIPhone, const QString &carpetaFotos)
{
    if (!deIPhone.isEmpty())
        udid = deIPhone;
    // What memory already answers is settled here; the disk is looked at in
    // the background, since a roll may hold tens of thousands of files.
    QList<Trabajo> candidatos;
    for (const FotoDelCarrete &f : fotos) {
        if (f.tipo == QLatin1String("retoque") || pedidas.contains(f.ruta) || mirando.contains(f.ruta))
            continue;
        if (!f.nombreSeguro() || listas.contains(ElementoGaleria::clave(f)))
            continue;
        mirando.insert(f.ruta);
        candidatos.append({f, *ficheroDe(f)});
    }
    if (candidatos.isEmpty())
        return;

    QPointer<Galeria> yo(this);
    const QString iphone = udid;
    grupoImagenes().start([yo, candidatos, iphone, carpetaFotos] {
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
        QList<FotoDelCarrete> faltan;
        for (const Trabajo &t : candidatos) {
            if (!QFileInfo::exists(t.miniatura))
                faltan.append(t.foto);
        }
        QMetaObject::invokeMethod(qApp, [yo, candidatos, faltan, iphone, carpetaFotos] {
            if (!yo)
                return;
            for (const Trabajo &t : candidatos)
                yo->mirando.remove(t.foto.ruta);
            QList<FotoDelCarrete> elegidas;
            for (const FotoDelCarrete &f : faltan) {
                if (!yo->pedidas.contains(f.ruta))
                    elegidas.append(f);
            }
            if (!elegidas.isEmpty())
                yo->empezar(elegidas, iphone, carpetaFotos);
        }, Qt::QueuedConnection);
    });
}

void Galeria::empezar(const QList<FotoDelCarrete> &elegidas, const QString &iphone, const QString &carpetaFotos)
{
    for (const FotoDelCarrete &f : elegidas)
        pedidas.insert(f.ruta);
    campos.preparando = true;
    campos.porPreparar = elegidas.size();
    campos.preparadas = 0;
    Q_EMIT cambiado();

    QList<Trabajo> trabajos;
    for (const FotoDelCarrete &f : elegidas)
        trabajos.append({f, *ficheroDe(f)});

    const QString carpetaIPhone = dir + QLatin1Char('/') + componente(iphone);
    auto avisar = [b = buzon](const QString &k, QImage imagen) { Buzon::dejar(b, Clase::Hecha, k, std::move(imagen)); };
    grupoMotor().start([trabajos, udid = iphone, carpetaFotos, carpetaIPhone, avisar, b = buzon] {
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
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
        QThreadPool &imagenes = grupoImagenes();
        SegundoPlano::repartir(imagenes, imagenes.maxThreadCount(), grupos.size(), [&](qsizetype g) {
            const QList<int> &grupo = grupos.at(g);
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
            for (int k : grupo) {
                if (b->parar)
                    return;
                const Trabajo &t = trabajos.at(k);
                const QString grande = t.foto.carpeta.isEmpty()
                                           ? carpetaFotos + QLatin1Char('/') + t.foto.nombre
                                           : carpetaFotos + QLatin1Char('/') + t.foto.carpeta + QLatin1Char('/') + t.foto.nombre;
                if (!QFileInfo(grande).isFile())
                    continue;
                // A file of the same base name may have made it already.
                if (!QFileInfo::exists(t.miniatura)) {
                    QDir().mkpath(QFileInfo(t.miniatura).path());
                    Miniaturas::encoger(grande, t.miniatura);
                }
                if (!QFileInfo::exists(t.miniatura))
                    continue;
                hecho[std::size_t(k)] = 1;
                avisar(ElementoGaleria::clave(t.foto), Miniaturas::leer(t.miniatura));
            }
        });

        // Files that share a thumbnail (a Live Photo's still and video) go
        // to the engine once, the first listed; the rest hear of it with it.
        QList<Trabajo> alMotor;
        QHash<QString, QList<Trabajo>> comparten;
        for (int k = 0; k < trabajos.size(); ++k) {
            if (hecho[std::size_t(k)])
                continue;
            const Trabajo &t = trabajos.at(k);
            auto &grupo = comparten[t.miniatura];
            if (grupo.isEmpty())
                alMotor.append(t);
            grupo.append(t);
        }
        const auto python = Motor::python();
        const auto guion = Motor::guion();
        if (!alMotor.isEmpty() && python && guion && !b->parar) {
            const auto turno = turnoDe(udid);
            QMutexLocker enTurno(turno.get());
            for (const QList<Trabajo> &tanda : tandas(alMotor)) {
                if (b->parar)
                    break;
                QDir().mkpath(carpetaIPhone);
                QTemporaryDir entrante(carpetaIPhone + QStringLiteral("/entrante-XXXXXX"));
                if (!entrante.isValid())
                    break;
                QStringList rutas;
                QHash<QString, Trabajo> faltan;
                for (const Trabajo &t : tanda) {
                    rutas.append(t.foto.ruta);
                    faltan.insert(t.foto.base(), t);
                }
                const auto alLlegar = [&](const Trabajo &t) {
                    const QImage imagen = Miniaturas::leer(t.miniatura);
                    for (const Trabajo &otro : comparten.value(t.miniatura))
                        avisar(ElementoGaleria::clave(otro.foto), imagen);
                };
                // What the engine has written is moved to its place and shown:
                // while it runs, once a file has kept its size between two
                // looks (it may still be writing it); at the end, all of it.
                QHash<QString, qint64> vistos;
                auto traer = [&](bool alFinal) {
                    for (auto it = faltan.begin(); it != faltan.end();) {
                        const QFileInfo hecha(entrante.filePath(it.key() + QStringLiteral(".jpg")));
                        const qint64 antes = vistos.value(it.key(), -1);
                        if (!hecha.isFile() || (!alFinal && (hecha.size() == 0 || hecha.size() != antes))) {
                            if (hecha.isFile())
                                vistos.insert(it.key(), hecha.size());
                            ++it;
                            continue;
                        }
                        const Trabajo &t = it.value();
                        QDir().mkpath(QFileInfo(t.miniatura).path());
                        QFile::remove(t.miniatura);
                        if (QFile::rename(hecha.filePath(), t.miniatura))
                            alLlegar(t);
                        it = faltan.erase(it);
                    }
                };
                // The list lives until the engine has ended; a list that cannot
                // be written leaves these files without thumbnails.
                if (const auto lista = ListaParaMotor::escribir(QStringLiteral("zurano-minis.txt"), rutas)) {
                    QElapsedTimer mirada;
                    mirada.start();
                    Ejecutor::correr(*python, {*guion, QStringLiteral("miniaturas"), udid, lista->ruta(), entrante.path()},
                                     kSegundosMotor, std::nullopt, std::nullopt, [&] {
                                         if (mirada.elapsed() >= kMirarEntrantesMs) {
                                             traer(false);
                                             mirada.restart();
                                         }
                                         return !b->parar;
                                     });
                    if (!b->parar)
                        traer(true);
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
