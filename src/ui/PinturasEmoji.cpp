#include "ui/PinturasEmoji.h"

#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "core/Sha256.h"
#include "platform/Entorno.h"
#include "platform/Memoria.h"
#include "ui/MapaDeEmoji.h"
#include "ui/Reduccion.h"
#include "ui/TextoConEmoji.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGlyphRun>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>
#include <QThread>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <cstring>
#include <mutex>
#include <optional>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pictures made in one go ahead of need, and for the screen: a paint that
// asks for a screenful gets the first ones back while the rest are drawn.
constexpr qsizetype kLote = 24;
constexpr qsizetype kLoteVista = 16;
// Batches drawn at once ahead of need: a text's thousand emoji are in within
// a second or so, and the pool keeps threads for everything else.
constexpr int kFondoALaVez = 3;
// The least time between two calls to draw again what shows the pictures,
// while more for the screen are on their way: a frame.
constexpr int kAvisoMs = 16;
// How long pictures made wait to be kept on disk, so that a screenful being
// drawn is written once, not batch by batch.
constexpr int kGuardarMs = 2000;

// Every processor but the window's own: a screenful of a thousand new
// emoji is what the person waits for. Asked at every picture a paint lacks:
// counted once.
int vistaALaVez()
{
    static const int n = std::max(2, QThread::idealThreadCount() - 1);
    return n;
}

// Threads of their own, below the window's priority, for what no one looks
// at yet: on a machine as busy as it has processors, those batches drawn at
// the window's priority kept it waiting for one while a chat of hundreds of
// emoji opened.
const std::shared_ptr<QThreadPool> &grupoFondo()
{
    // Kept for the rest of the run, as the application's own pools are.
    static const std::shared_ptr<QThreadPool> p(&SegundoPlano::grupoPropio(kFondoALaVez), [](QThreadPool *) {});
    return p;
}

// For what is on screen, just below the window, as work the person waits
// for: at the window's own priority, a window woken on a busy machine waited
// behind them for a processor; lowered to the background's, a busy machine
// left them aside for seconds while the person looked at grey boxes. Their
// batches are small and few at once.
const std::shared_ptr<QThreadPool> &grupoVista()
{
    static const std::shared_ptr<QThreadPool> p(&SegundoPlano::grupoPropio(vistaALaVez()), [](QThreadPool *) {});
    return p;
}

void alGui(std::function<void()> hacer)
{
    // None once the application has gone; the result goes with it.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(hacer), Qt::QueuedConnection);
}

// The pictures kept on disk: one file per emoji font, size and density, a
// file of the cache folder like any other, so read as one from outside.
// Raw pixels: a screenful of a thousand pictures is a few megabytes read at
// once, where drawing them again from the font unpacks a compressed picture
// per emoji.
namespace Guardadas {

using Pintura = PinturasEmoji::Pintura;

constexpr char kMarca[8] = {'B', 'R', 'Z', 'E', 'M', 'O', 'J', 'I'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHuella = 32;
// The most a file is written with; past it, pictures are left out.
constexpr qint64 kTope = qint64(96) << 20;
constexpr int kLadoMaximo = 512;
constexpr int kUnidadesMaximas = 64;  // a grapheme's UTF-16 units

struct Cabecera
{
    char marca[8];
    quint32 version;
    quint32 largoClave;
};
struct EnFichero
{
    quint16 unidades;
    qint16 x;
    qint16 y;
    quint16 ancho;
    quint16 alto;
    quint16 nada;
};
static_assert(sizeof(Cabecera) == 16 && sizeof(EnFichero) == 12);

// What the pictures depend on: the font's own file (its head table holds
// the file's checksum and date), its size, the density, how Qt draws.
QByteArray claveDe(const QFont &letra, qreal proporcion)
{
    const QRawFont cruda = QRawFont::fromFont(letra);
    QByteArray c = QByteArrayLiteral("pinturas de emoji\n");
    c += letra.toString().toUtf8() + '\n';
    c += QByteArray::number(proporcion, 'g', 10) + '\n';
    c += QByteArray(qVersion()) + '\n';
    c += cruda.familyName().toUtf8() + '\n' + cruda.styleName().toUtf8() + '\n';
    c += Sha256::de(cruda.fontTable("head") + cruda.fontTable("maxp")).toHex() + '\n';
    c += QByteArray::number(PinturasEmoji::kMargen);
    return c;
}

QString ficheroDe(const QByteArray &clave, const QString &carpeta)
{
    return carpeta + QStringLiteral("/emoji-") + QString::fromLatin1(Sha256::de(clave).toHex().left(32));
}

// The pictures of the file; none when it is not a regular file of ours, is
// larger than any written, or anything in it is not as written.
std::optional<QHash<QString, Pintura>> leer(const QString &fichero, const QByteArray &clave, qreal proporcion)
{
    struct stat info {};
    const int fd = RutaSegura::abrirRegular(fichero, &info);
    if (fd < 0)
        return std::nullopt;
    auto cerrar = qScopeGuard([fd] { ::close(fd); });
    if (info.st_uid != ::getuid() || info.st_size < qint64(sizeof(Cabecera)) + 4 + kHuella || info.st_size > kTope)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    for (qsizetype leidos = 0; leidos < bytes.size();) {
        const ssize_t n = ::read(fd, bytes.data() + leidos, size_t(bytes.size() - leidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        leidos += n;
    }
    const qsizetype cuerpo = bytes.size() - kHuella;
    if (Sha256::de(QByteArrayView(bytes).first(cuerpo)) != QByteArrayView(bytes).sliced(cuerpo))
        return std::nullopt;
    qsizetype en = 0;
    auto tomar = [&](void *destino, qsizetype n) {
        if (n > cuerpo - en)
            return false;
        std::memcpy(destino, bytes.constData() + en, size_t(n));
        en += n;
        return true;
    };
    Cabecera cabecera;
    if (!tomar(&cabecera, sizeof cabecera) || std::memcmp(cabecera.marca, kMarca, sizeof kMarca) != 0
        || cabecera.version != kVersion || cabecera.largoClave != quint32(clave.size())
        || qsizetype(cabecera.largoClave) > cuerpo - en
        || QByteArrayView(bytes.constData() + en, clave.size()) != QByteArrayView(clave))
        return std::nullopt;
    en += clave.size();
    quint32 n = 0;
    if (!tomar(&n, sizeof n) || n > quint32(PinturasEmoji::kMaximo))
        return std::nullopt;
    QHash<QString, Pintura> r;
    r.reserve(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) {
        EnFichero e;
        if (!tomar(&e, sizeof e) || e.unidades == 0 || e.unidades > kUnidadesMaximas || e.ancho == 0
            || e.ancho > kLadoMaximo || e.alto == 0 || e.alto > kLadoMaximo)
            return std::nullopt;
        QString grafema(e.unidades, Qt::Uninitialized);
        if (!tomar(grafema.data(), qsizetype(e.unidades) * 2))
            return std::nullopt;
        const qsizetype fila = qsizetype(e.ancho) * 4;
        if (fila * e.alto > cuerpo - en)
            return std::nullopt;
        Pintura p;
        p.origen = QPoint(e.x, e.y);
        p.imagen = QImage(e.ancho, e.alto, QImage::Format_ARGB32_Premultiplied);
        if (p.imagen.isNull())
            return std::nullopt;
        for (int y = 0; y < e.alto; ++y)
            tomar(p.imagen.scanLine(y), fila);
        p.imagen.setDevicePixelRatio(proporcion);
        r.insert(grafema, p);
    }
    if (en != cuerpo)
        return std::nullopt;
    return r;
}

bool escribir(const QString &fichero, const QByteArray &clave, const QHash<QString, Pintura> &todas)
{
    // Only what reading takes back, within the file's bound.
    QList<QHash<QString, Pintura>::const_iterator> van;
    qint64 largo = qint64(sizeof(Cabecera)) + clave.size() + 4 + kHuella;
    for (auto it = todas.cbegin(); it != todas.cend() && van.size() < PinturasEmoji::kMaximo; ++it) {
        const QImage &im = it->imagen;
        if (it.key().isEmpty() || it.key().size() > kUnidadesMaximas || im.format() != QImage::Format_ARGB32_Premultiplied
            || im.width() < 1 || im.width() > kLadoMaximo || im.height() < 1 || im.height() > kLadoMaximo
            || it->origen.x() < -32768 || it->origen.x() > 32767 || it->origen.y() < -32768 || it->origen.y() > 32767)
            continue;
        const qint64 este = qint64(sizeof(EnFichero)) + it.key().size() * 2 + qint64(im.width()) * im.height() * 4;
        if (largo + este > kTope)
            break;
        largo += este;
        van.append(it);
    }
    // Written in its own name, never through what is found there instead: a
    // link would have the new file written where it leads (a saved file
    // follows links), and a pipe is nothing of ours to keep.
    const QByteArray nativo = QFile::encodeName(fichero);
    struct stat hay {};
    if (::lstat(nativo.constData(), &hay) == 0 && !S_ISREG(hay.st_mode) && ::unlink(nativo.constData()) != 0)
        return false;
    Sha256::FicheroConHuella f(fichero);
    if (!f.abrir())
        return false;
    auto poner = [&f](const void *datos, qsizetype n) { f.poner(datos, n); };
    Cabecera cabecera;
    std::memcpy(cabecera.marca, kMarca, sizeof kMarca);
    cabecera.version = kVersion;
    cabecera.largoClave = quint32(clave.size());
    poner(&cabecera, sizeof cabecera);
    poner(clave.constData(), clave.size());
    const quint32 n = quint32(van.size());
    poner(&n, sizeof n);
    for (const auto &it : std::as_const(van)) {
        const QImage &im = it->imagen;
        const EnFichero e{quint16(it.key().size()), qint16(it->origen.x()), qint16(it->origen.y()),
                          quint16(im.width()), quint16(im.height()), 0};
        poner(&e, sizeof e);
        poner(it.key().constData(), it.key().size() * 2);
        for (int y = 0; y < im.height(); ++y)
            poner(im.constScanLine(y), qsizetype(im.width()) * 4);
    }
    return f.terminar();
}

// Adds the new pictures to those the file keeps: another viewer, or another
// start, may have added its own since this one read it.
void guardar(const QFont &letra, qreal proporcion, const QHash<QString, Pintura> &nuevas, const QString &carpeta)
{
    static QMutex uno;
    const QMutexLocker bloqueo(&uno);
    const QByteArray clave = claveDe(letra, proporcion);
    const QString fichero = ficheroDe(clave, carpeta);
    QHash<QString, Pintura> todas = leer(fichero, clave, proporcion).value_or(QHash<QString, Pintura>());
    bool cambia = false;
    for (auto it = nuevas.cbegin(); it != nuevas.cend() && todas.size() < PinturasEmoji::kMaximo; ++it) {
        if (!todas.contains(it.key())) {
            todas.insert(it.key(), it.value());
            cambia = true;
        }
    }
    if (cambia)
        escribir(fichero, clave, todas);
}

}

}

PinturasEmoji::PinturasEmoji(const QFont &l, QObject *padre)
    : QObject(padre), letra(l), carpeta(Entorno::cache())
{
    guardado.setSingleShot(true);
    guardado.setInterval(kGuardarMs);
    connect(&guardado, &QTimer::timeout, this, &PinturasEmoji::guardarYa);
    aviso.setSingleShot(true);
    connect(&aviso, &QTimer::timeout, this, [this] {
        ultimoAviso.start();
        Q_EMIT llegaron();
    });
}

PinturasEmoji::~PinturasEmoji()
{
    guardarYa();
}

void PinturasEmoji::cambiarProporcion(qreal proporcion)
{
    if (proporcionActual > 0 && qFuzzyCompare(proporcion, proporcionActual))
        return;
    // The window went to a screen of another density (or the first picture
    // is asked for): the pictures are those kept for it, and those on their
    // way for another are dropped when they come.
    guardarYa();
    proporcionActual = proporcion;
    ++tanda;
    hechas.clear();
    cola.clear();
    urgentes.clear();
    pedidas.clear();
    enVista.clear();
    enCaminoVista.clear();
    enCaminoFondo.clear();
    // Nothing is drawn for the screen off the paint until they are read: a
    // few megabytes at most, as soon as the window leaves room.
    cargando = true;
    QPointer<PinturasEmoji> yo(this);
    SegundoPlano::lanzar(grupoVista(), [yo, l = letra, proporcion, esta = tanda, carpeta = carpeta] {
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
        const QByteArray clave = Guardadas::claveDe(l, proporcion);
        auto guardadas = Guardadas::leer(Guardadas::ficheroDe(clave, carpeta), clave, proporcion);
        alGui([yo, esta, guardadas = guardadas.value_or(QHash<QString, Pintura>())] {
            if (yo)
                yo->recibirGuardadas(esta, guardadas);
        });
    });
}

bool PinturasEmoji::tiene(const QString &grafema, qreal proporcion) const
{
    return proporcionActual > 0 && qFuzzyCompare(proporcion, proporcionActual) && hechas.contains(grafema);
}

PinturasEmoji::Pintura PinturasEmoji::pintura(const QString &grafema, qreal proporcion, bool enPantalla)
{
    cambiarProporcion(proporcion);
    auto it = hechas.constFind(grafema);
    if (it != hechas.constEnd())
        return *it;
    if (enPantalla && !turnoAbierto) {
        // A paint: what it asks for goes before what earlier paints asked for
        // and still waits, a screen the person has scrolled past.
        turnoAbierto = true;
        ++turnoVista;
        aquiEnTurno = 0;
        turno.start();
        QTimer::singleShot(0, this, [this] { turnoAbierto = false; });
    }
    if (enPantalla && !enCaminoVista.contains(grafema)) {
        // The paint draws a few itself, then leaves the rest as boxes for the
        // next: no paint waits long, and a screen of a few emoji is whole at
        // once.
        if (aquiEnTurno < kAquiAlMenos || turno.elapsed() < kAquiMs) {
            ++aquiEnTurno;
            const QHash<QString, Pintura> una = pintar(letra, {grafema}, proporcion);
            ++dibujadasDeLaLetra;
            tomar(una, true);
            guardarLuego();
            return una.value(grafema);
        }
    }
    // In view: it goes before those asked for ahead. (Looked for in the
    // queue, a screenful of a thousand emoji cost each paint a million
    // comparisons.)
    if (!enVista.contains(grafema)) {
        pedidas.insert(grafema);
        enVista.insert(grafema);
        urgentes.append({grafema, turnoVista});
    }
    // Handed over when the paint is done, all it lacks in a few batches.
    if (!lanzarLuego) {
        lanzarLuego = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                lanzarLuego = false;
                lanzar();
            },
            Qt::QueuedConnection);
    }
    return {};
}

void PinturasEmoji::adelantar(const QStringList &grafemas, qreal proporcion, qsizetype enVista)
{
    cambiarProporcion(proporcion);
    if (enVista > 0)
        ++turnoVista;
    for (qsizetype i = 0; i < grafemas.size(); ++i) {
        const QString &g = grafemas.at(i);
        if (hechas.contains(g))
            continue;
        if (i < enVista && !this->enVista.contains(g)) {
            pedidas.insert(g);
            this->enVista.insert(g);
            urgentes.append({g, turnoVista});
        } else if (!pedidas.contains(g)) {
            pedidas.insert(g);
            cola.append(g);
        }
    }
    lanzar();
}

void PinturasEmoji::lanzar()
{
    if (cargando)
        return;
    // Those on screen first, just below the window, all handed over at
    // once: the window's thread, busy laying out the text they stand in,
    // hands out no more until it is done. Those of a later ask go before
    // those still waiting from an earlier one, a screen scrolled past.
    while (!urgentes.isEmpty()) {
        QStringList lote;
        const int suTurno = urgentes.constFirst().second;
        qsizetype tomadas = 0;
        while (lote.size() < kLoteVista && tomadas < urgentes.size() && urgentes.at(tomadas).second == suTurno) {
            const QString &g = urgentes.at(tomadas++).first;
            if (!hechas.contains(g) && !enCaminoVista.contains(g)) {
                enCaminoVista.insert(g);
                lote.append(g);
            }
        }
        urgentes.remove(0, tomadas);
        if (!lote.isEmpty())
            lanzarLote(lote, true, suTurno);
    }
    // Those ahead only while none on screen waits, lowered.
    if (enMarchaVista > 0 || !urgentes.isEmpty())
        return;
    while (enMarchaFondo < kFondoALaVez && !cola.isEmpty()) {
        QStringList lote;
        qsizetype tomadas = 0;
        while (lote.size() < kLote && tomadas < cola.size()) {
            const QString &g = cola.at(tomadas++);
            // Asked for twice (ahead, then in view): drawn once.
            if (!hechas.contains(g) && !enCaminoVista.contains(g) && !enCaminoFondo.contains(g)) {
                enCaminoFondo.insert(g);
                lote.append(g);
            }
        }
        cola.remove(0, tomadas);
        if (!lote.isEmpty())
            lanzarLote(lote, false, 0);
    }
}

void PinturasEmoji::lanzarLote(const QStringList &lote, bool vista, int prioridad)
{
    ++(vista ? enMarchaVista : enMarchaFondo);
    // Asked while a page paints: started from elsewhere, so that painting
    // never waits on the lock of a pool whose threads run lowered.
    QPointer<PinturasEmoji> yo(this);
    SegundoPlano::lanzar(vista ? grupoVista() : grupoFondo(),
                         [yo, l = letra, lote, proporcion = proporcionActual, esta = tanda, vista] {
                             const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio,
                                                               vista ? SegundoPlano::DeFondo::kNiceEsperado
                                                                     : SegundoPlano::DeFondo::kNice);
                             const QHash<QString, Pintura> nuevas = pintar(l, lote, proporcion);
                             alGui([yo, esta, vista, nuevas] {
                                 if (yo)
                                     yo->recibir(esta, vista, nuevas);
                             });
                         },
                         prioridad);
}

void PinturasEmoji::recibirGuardadas(quint64 esta, const QHash<QString, Pintura> &guardadas)
{
    if (esta != tanda)
        return;
    cargando = false;
    tomar(guardadas, false);
    lanzar();
    if (!guardadas.isEmpty())
        avisar();
}

void PinturasEmoji::recibir(quint64 esta, bool vista, const QHash<QString, Pintura> &nuevas)
{
    --(vista ? enMarchaVista : enMarchaFondo);
    dibujadasDeLaLetra += nuevas.size();
    if (esta == tanda)
        tomar(nuevas, true);
    lanzar();
    if (esta == tanda)
        avisar();
    guardarLuego();
}

void PinturasEmoji::avisar()
{
    // Each batch that came had the view drawn again, a screen of a thousand
    // emoji for its few new ones: while more for the screen are on their way,
    // once a frame at most; the last at once.
    const bool vistaHecha = !cargando && urgentes.isEmpty() && enMarchaVista == 0;
    if (vistaHecha || !ultimoAviso.isValid() || ultimoAviso.elapsed() >= kAvisoMs) {
        aviso.stop();
        ultimoAviso.start();
        Q_EMIT llegaron();
    } else if (!aviso.isActive()) {
        aviso.start(int(std::max<qint64>(1, kAvisoMs - ultimoAviso.elapsed())));
    }
}

void PinturasEmoji::tomar(const QHash<QString, Pintura> &nuevas, bool nuevasDeVerdad)
{
    if (hechas.size() + nuevas.size() > kMaximo)
        hechas.clear();
    for (auto it = nuevas.constBegin(); it != nuevas.constEnd(); ++it) {
        hechas.insert(it.key(), it.value());
        pedidas.remove(it.key());
        enVista.remove(it.key());
        enCaminoVista.remove(it.key());
        enCaminoFondo.remove(it.key());
        if (nuevasDeVerdad && sinGuardar.size() < kMaximo)
            sinGuardar.insert(it.key(), it.value());
    }
}


namespace {

// Saves handed over and not yet written: a save reaches its group through
// the relay's thread, so the group alone may be idle before it starts.
std::atomic<int> guardadosEnCurso{0};
std::atomic<bool> pararDeCalentar{false};

}

std::optional<QHash<QString, PinturasEmoji::Pintura>> PinturasEmoji::leerGuardadas(const QString &fichero,
                                                                                    const QByteArray &clave,
                                                                                    qreal proporcion)
{
    return Guardadas::leer(fichero, clave, proporcion);
}

bool PinturasEmoji::esperarGuardadas(int plazoMs)
{
    const QDeadlineTimer fin(plazoMs);
    while (guardadosEnCurso.load() > 0) {
        if (fin.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

namespace {

// The colour font's faces opened by the pictures' threads and not closed yet.
std::atomic<int> carasAbiertasAhora{0};

namespace DeLaLetra {
void cerrarCaraDelHilo();
}

}

int PinturasEmoji::carasAbiertas()
{
    return carasAbiertasAhora.load();
}

QThreadPool &PinturasEmoji::grupoDeLaVista()
{
    return *grupoVista();
}

void PinturasEmoji::calentar(const QList<QFont> &letras, qreal proporcion)
{
    // The application's end waits for the lowered threads: it would wait for
    // a whole font's pictures on a busy machine.
    static std::once_flag una;
    std::call_once(una, [] { qAddPostRoutine([] { pararDeCalentar = true; }); });
    ++guardadosEnCurso;
    SegundoPlano::lanzar(grupoFondo(), [letras, proporcion, carpeta = Entorno::cache()] {
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
        auto hecho = qScopeGuard([] { --guardadosEnCurso; });
        // The pool's thread lives on with nothing more to draw. What the run
        // left with it would stay for the rest of the session, beside
        // whatever the person does next (a photo analysis, a video): the
        // font's face, with the pages of the file every picture was read
        // from (some 3 MB), and the free pages of the heap the pictures were
        // made in (as much again) once they are kept. The heaps are trimmed
        // by the releasing thread, never lowered as this one is: the trim
        // holds each heap's lock in turn, the window's too.
        bool dibujo = false;
        auto soltar = qScopeGuard([&dibujo] {
            DeLaLetra::cerrarCaraDelHilo();
            // Not while the application ends: nothing is left to share with.
            if (dibujo && !pararDeCalentar)
                SegundoPlano::liberador().start([] { Memoria::devolverLibre(); });
        });
        for (const QFont &texto : letras) {
            const TextoConEmoji::Medidas medidas = TextoConEmoji::medir(texto);
            if (!medidas.enColor)
                continue;
            const QFont letra = TextoConEmoji::letraDeEmoji(medidas);
            const QByteArray clave = Guardadas::claveDe(letra, proporcion);
            const auto hay = Guardadas::leer(Guardadas::ficheroDe(clave, carpeta), clave, proporcion);
            QHash<QString, Pintura> nuevas;
            for (const QString &g : TextoConEmoji::todos(texto)) {
                if (pararDeCalentar)
                    return;
                if (!nuevas.contains(g) && !(hay && hay->contains(g)))
                    nuevas.insert(pintar(letra, {g}, proporcion));
            }
            if (!nuevas.isEmpty()) {
                dibujo = true;
                Guardadas::guardar(letra, proporcion, nuevas, carpeta);
            }
        }
    });
}

void PinturasEmoji::guardarLuego()
{
    if (sinGuardar.isEmpty())
        return;
    if (!pendiente())
        guardarYa();
    else if (!guardado.isActive())
        guardado.start();
}

void PinturasEmoji::guardarYa()
{
    guardado.stop();
    if (sinGuardar.isEmpty() || proporcionActual <= 0)
        return;
    // Off screen and for later: lowered.
    ++guardadosEnCurso;
    SegundoPlano::lanzar(grupoFondo(), [l = letra, proporcion = proporcionActual, nuevas = std::exchange(sinGuardar, {}),
                                        carpeta = carpeta] {
        const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
        Guardadas::guardar(l, proporcion, nuevas, carpeta);
        --guardadosEnCurso;
    });
}

namespace {

// The colour font's pictures taken from its own bitmaps, as Qt's text drawing
// takes them, without its glyph cache: Qt adds every new emoji to one growing
// texture per font and thread, and unpacks each picture once to measure it
// and again to draw it, about five times the work of one picture here.
namespace DeLaLetra {

using Pintura = PinturasEmoji::Pintura;

struct Fichero
{
    QByteArray ruta;
    int indice = 0;
};

// Where fontconfig, which Qt asks too, has the family's file; looked up once.
std::optional<Fichero> ficheroDe(const QRawFont &cruda)
{
    static QMutex uno;
    static QHash<QString, std::optional<Fichero>> sabidos;
    const QString clave = cruda.familyName() + QLatin1Char('\n') + cruda.styleName();
    const QMutexLocker bloqueo(&uno);
    if (auto it = sabidos.constFind(clave); it != sabidos.cend())
        return *it;
    std::optional<Fichero> r;
    if (FcPattern *patron = FcPatternCreate()) {
        const QByteArray familia = cruda.familyName().toUtf8();
        const QByteArray estilo = cruda.styleName().toUtf8();
        FcPatternAddString(patron, FC_FAMILY, reinterpret_cast<const FcChar8 *>(familia.constData()));
        FcPatternAddString(patron, FC_STYLE, reinterpret_cast<const FcChar8 *>(estilo.constData()));
        FcConfigSubstitute(nullptr, patron, FcMatchPattern);
        FcDefaultSubstitute(patron);
        FcResult resultado = FcResultNoMatch;
        if (FcPattern *hallado = FcFontMatch(nullptr, patron, &resultado)) {
            FcChar8 *ruta = nullptr;
            int indice = 0;
            if (FcPatternGetString(hallado, FC_FILE, 0, &ruta) == FcResultMatch && ruta) {
                FcPatternGetInteger(hallado, FC_INDEX, 0, &indice);
                r = Fichero{QByteArray(reinterpret_cast<const char *>(ruta)), indice};
            }
            FcPatternDestroy(hallado);
        }
        FcPatternDestroy(patron);
    }
    sabidos.insert(clave, r);
    return r;
}

// What FreeType reads of the font: the bytes asked for, read from the file
// there and then. A count of 0 asks whether the place is within the file.
unsigned long leerDelFichero(FT_Stream flujo, unsigned long desde, unsigned char *a, unsigned long cuantos)
{
    if (cuantos == 0)
        return desde > flujo->size ? 1 : 0;
    unsigned long leidos = 0;
    while (leidos < cuantos) {
        const ssize_t n = ::pread(int(flujo->descriptor.value), a + leidos, cuantos - leidos, off_t(desde + leidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        leidos += static_cast<unsigned long>(n);
    }
    return leidos;
}

// FreeType's faces are not for two threads at once: each thread opens its own.
// Each reads the font through its file rather than a mapping of it: a mapping
// keeps every page a picture was read from in the process for as long as the
// face is open (a thread that drew all the emoji held some 3 MB of the file),
// where a read leaves them to the system's file cache.
class Cara
{
public:
    ~Cara() { cerrar(); }

    // The face of `cruda` at the strike Qt draws it from, and the factor Qt
    // shrinks that strike by; none unless it is the same font and one of
    // colour bitmaps.
    FT_Face de(const QRawFont &cruda, qreal *factor)
    {
        const std::optional<Fichero> fichero = ficheroDe(cruda);
        if (!fichero)
            return nullptr;
        if (!cara || fichero->ruta != abierto.ruta || fichero->indice != abierto.indice) {
            cerrar();
            if (!abrirFichero(fichero->ruta))
                return nullptr;
            FT_Open_Args como{};
            como.flags = FT_OPEN_STREAM;
            como.stream = &flujo;
            if ((!biblioteca && FT_Init_FreeType(&biblioteca) != 0)
                || FT_Open_Face(biblioteca, &como, fichero->indice, &cara) != 0) {
                cara = nullptr;
                cerrarFichero();
                return nullptr;
            }
            ++carasAbiertasAhora;
            abierto = *fichero;
            cblc = tabla(TTAG_CBLC);
            valida = FT_HAS_COLOR(cara) && !FT_IS_SCALABLE(cara) && cara->num_fixed_sizes > 0
                     && tabla(TTAG_head) == cruda.fontTable("head") && tabla(TTAG_maxp) == cruda.fontTable("maxp")
                     && cblc == cruda.fontTable("CBLC");
            tamano = -1;
            estampa = -1;
        }
        if (!valida)
            return nullptr;
        // Qt's choice: the smallest strike at least as tall as asked, else
        // the tallest.
        const int pedido = qRound(cruda.pixelSize() * 64);
        int mejor = 0;
        for (int i = 1; i < cara->num_fixed_sizes; ++i) {
            const FT_Pos alto = cara->available_sizes[i].y_ppem;
            if (alto < pedido) {
                if (alto > cara->available_sizes[mejor].y_ppem)
                    mejor = i;
            } else if (cara->available_sizes[mejor].y_ppem < pedido || alto < cara->available_sizes[mejor].y_ppem) {
                mejor = i;
            }
        }
        if (mejor != tamano) {
            if (FT_Select_Size(cara, mejor) != 0)
                return nullptr;
            tamano = mejor;
            estampa = MapaDeEmoji::estampa(cblc, mejor);
        }
        // Kept by Qt in 1/64 of a pixel, cut.
        *factor = int(cruda.pixelSize() / cara->available_sizes[mejor].height * 64) / 64.0;
        return cara;
    }

    // Where the glyph's bitmap of the strike chosen is in the font's
    // tables: unpacked here, it is what FT_Load_Glyph gives, in half its
    // time. None where FreeType is to be asked.
    std::optional<MapaDeEmoji::Registro> registro(quint32 glifo)
    {
        return MapaDeEmoji::registroDeLaCara(cara, cblc, estampa, glifo);
    }

private:
    QByteArray tabla(FT_ULong etiqueta)
    {
        FT_ULong largo = 0;
        if (FT_Load_Sfnt_Table(cara, etiqueta, 0, nullptr, &largo) != 0 || largo == 0 || largo > (FT_ULong(1) << 24))
            return {};
        QByteArray t(qsizetype(largo), Qt::Uninitialized);
        if (FT_Load_Sfnt_Table(cara, etiqueta, 0, reinterpret_cast<FT_Byte *>(t.data()), &largo) != 0)
            return {};
        return t;
    }

    bool abrirFichero(const QByteArray &ruta)
    {
        struct stat datos{};
        const int fd = RutaSegura::abrirRegular(QFile::decodeName(ruta), &datos);
        if (fd < 0)
            return false;
        if (datos.st_size <= 0) {
            ::close(fd);
            return false;
        }
        flujo = FT_StreamRec{};
        flujo.size = static_cast<unsigned long>(datos.st_size);
        flujo.descriptor.value = fd;
        flujo.read = &leerDelFichero;
        return true;
    }
    void cerrarFichero()
    {
        if (flujo.read)
            ::close(int(flujo.descriptor.value));
        flujo = FT_StreamRec{};
    }

public:
    // Lets go of the face, its file and its library: the next picture opens
    // them again.
    void cerrar()
    {
        if (cara) {
            FT_Done_Face(cara);
            --carasAbiertasAhora;
        }
        cara = nullptr;
        cblc.clear();
        estampa = -1;
        cerrarFichero();
        if (biblioteca)
            FT_Done_FreeType(biblioteca);
        biblioteca = nullptr;
    }

private:
    FT_StreamRec flujo{};
    FT_Library biblioteca = nullptr;
    FT_Face cara = nullptr;
    Fichero abierto;
    bool valida = false;
    int tamano = -1;
    QByteArray cblc;
    int estampa = -1;        // the CBLC strike of `tamano`
};

// Qt's 26.6 fixed point, as it keeps a glyph's scaled place and size.
qreal fijo(qreal x)
{
    return int(x * 64) / 64.0;
}

// The face of the calling thread, opened at its first picture.
Cara &caraDelHilo()
{
    thread_local Cara cara;
    return cara;
}

// A picture for a glyph's bitmap of `tamano` standing at `esquina` from the
// pen, and where in it the bitmap shrunk by `escala` goes: the box
// QRawFont::boundingRect gives the glyph, with the margin around it, and
// the place Qt's raster engine puts the bitmap in, the pen's whole pixel
// plus the scaled box's corner cut to whole pixels.
struct Lugar
{
    Pintura pintura;
    QPoint en;
};
std::optional<Lugar> lugar(QSize tamano, QPoint esquina, qreal factor, qreal proporcion, const QTransform &escala)
{
    const QRectF enLaLetra(esquina.x(), -esquina.y(), tamano.width(), tamano.height());
    const QRectF r = QTransform::fromScale(factor, factor).mapRect(enLaLetra);
    const QRectF caja(fijo(r.x()), fijo(r.y()), fijo(r.width()), fijo(r.height()));
    const int margen = PinturasEmoji::kMargen;
    Lugar l;
    Pintura &p = l.pintura;
    p.origen = QPoint(margen - qFloor(caja.left()), margen - qFloor(caja.top()));
    const QSize total(qCeil(caja.right()) + p.origen.x() + margen, qCeil(caja.bottom()) + p.origen.y() + margen);
    p.imagen = QImage(total * proporcion, QImage::Format_ARGB32_Premultiplied);
    if (p.imagen.isNull())
        return std::nullopt;
    p.imagen.setDevicePixelRatio(proporcion);
    p.imagen.fill(Qt::transparent);
    const QRectF enPantalla = escala.mapRect(enLaLetra);
    l.en = QPoint(qFloor(p.origen.x() * proporcion) + qFloor(fijo(enPantalla.x())),
                  qRound(p.origen.y() * proporcion) + qFloor(fijo(enPantalla.y())));
    return l;
}

// The shrinker of the calling thread, whose tables for each size it keeps.
Reduccion::Encogedor &encogedorDelHilo()
{
    thread_local Reduccion::Encogedor e;
    return e;
}

// The bitmap `fuente` (premultiplied) shrunk once, as Qt shrinks it for the
// screen's density, and put in its place.
std::optional<Pintura> colocada(const QImage &fuente, QPoint esquina, qreal factor, qreal proporcion,
                                const QTransform &escala)
{
    std::optional<Lugar> l = lugar(fuente.size(), esquina, factor, proporcion, escala);
    if (!l)
        return std::nullopt;
    Reduccion::Encogedor &encogedor = encogedorDelHilo();
    if (fuente.format() == QImage::Format_ARGB32_Premultiplied && encogedor.empezar(fuente.size(), escala)) {
        for (int y = 0; y < fuente.height(); ++y)
            encogedor.fila(y, reinterpret_cast<const quint32 *>(fuente.constScanLine(y)));
        encogedor.escribir(l->pintura.imagen, l->en);
        return std::move(l->pintura);
    }
    QImage hecha = fuente.transformed(escala, Qt::SmoothTransformation);
    if (hecha.format() != QImage::Format_ARGB32_Premultiplied)
        hecha.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage &imagen = l->pintura.imagen;
    const QRect destino = QRect(l->en, hecha.size()).intersected(imagen.rect());
    for (int y = destino.top(); y <= destino.bottom(); ++y)
        std::memcpy(imagen.scanLine(y) + destino.left() * 4,
                    hecha.constScanLine(y - l->en.y()) + (destino.left() - l->en.x()) * 4, size_t(destino.width()) * 4);
    return std::move(l->pintura);
}

void cerrarCaraDelHilo()
{
    caraDelHilo().cerrar();
    MapaDeEmoji::soltarHilo();
    encogedorDelHilo() = Reduccion::Encogedor();
    Reduccion::soltarHilo();
}

// The picture of glyph `glifo`, drawn with its pen at `origen` of a picture
// `caja` (the glyph's box) is measured from: what a QPainter draws there.
std::optional<Pintura> pintura(const QRawFont &cruda, quint32 glifo, qreal proporcion)
{
    Cara &cara = caraDelHilo();
    qreal factor = 0;
    FT_Face f = cara.de(cruda, &factor);
    if (!f || factor <= 0)
        return std::nullopt;
    QTransform escala = QTransform::fromScale(proporcion, proporcion);
    escala.scale(factor, factor);
    // The glyph's bitmap straight from the font's tables: shrunk as it is
    // unpacked where the shrink is one made here, else unpacked whole.
    if (const std::optional<MapaDeEmoji::Registro> r = cara.registro(glifo)) {
        const QPoint esquina(r->izquierda, r->arriba);
        Reduccion::Encogedor &encogedor = encogedorDelHilo();
        if (encogedor.empezar(QSize(r->ancho, r->alto), escala)) {
            if (MapaDeEmoji::encogerPng(r->png, r->ancho, r->alto, encogedor)) {
                std::optional<Lugar> l = lugar(QSize(r->ancho, r->alto), esquina, factor, proporcion, escala);
                if (!l)
                    return std::nullopt;
                encogedor.escribir(l->pintura.imagen, l->en);
                return std::move(l->pintura);
            }
        } else if (const std::optional<QImage> fuente = MapaDeEmoji::desdePng(r->png, r->ancho, r->alto)) {
            return colocada(*fuente, esquina, factor, proporcion, escala);
        }
    }
    // FreeType's, where the bitmap is not one read here.
    if (FT_Load_Glyph(f, glifo, FT_LOAD_COLOR) != 0)
        return std::nullopt;
    const FT_GlyphSlot g = f->glyph;
    const FT_Bitmap &mapa = g->bitmap;
    if (mapa.pixel_mode != FT_PIXEL_MODE_BGRA || mapa.width == 0 || mapa.rows == 0 || mapa.pitch < int(mapa.width) * 4)
        return std::nullopt;
    // The slot's own pixels, drawn from before the next glyph is loaded.
    const QImage fuente(mapa.buffer, int(mapa.width), int(mapa.rows), mapa.pitch, QImage::Format_ARGB32_Premultiplied);
    return colocada(fuente, QPoint(g->bitmap_left, g->bitmap_top), factor, proporcion, escala);
}

QByteArray claveDeComprobado(const QRawFont &deLetra, qreal proporcion)
{
    return deLetra.familyName().toUtf8() + '\n' + deLetra.styleName().toUtf8() + '\n'
           + QByteArray::number(deLetra.pixelSize(), 'g', 10) + '\n' + QByteArray::number(proporcion, 'g', 10);
}

// Whether the pictures taken from the bitmaps are Qt's, pixel for pixel, for
// this font, size and density: asked once, on the first picture.
std::optional<bool> comprobado(const QByteArray &clave, const std::optional<bool> &poner = std::nullopt)
{
    static QMutex uno;
    static QHash<QByteArray, bool> sabidos;
    const QMutexLocker bloqueo(&uno);
    if (poner)
        sabidos.insert(clave, *poner);
    if (auto it = sabidos.constFind(clave); it != sabidos.cend())
        return *it;
    return std::nullopt;
}

}

// Drawn by Qt itself: a sequence the font does not join, or a font that is
// not of colour bitmaps.
PinturasEmoji::Pintura conQt(const QTextLayout &disposicion, qreal proporcion)
{
    const QTextLine linea = disposicion.lineAt(0);
    const QPointF base(0, linea.ascent());
    const QList<QGlyphRun> tramos = disposicion.glyphRuns();
    QRectF caja;
    for (const QGlyphRun &t : tramos) {
        const QList<quint32> glifos = t.glyphIndexes();
        const QList<QPointF> sitios = t.positions();
        for (qsizetype i = 0; i < glifos.size(); ++i)
            caja |= t.rawFont().boundingRect(glifos.at(i)).translated(sitios.at(i) - base);
    }
    const int margen = PinturasEmoji::kMargen;
    PinturasEmoji::Pintura p;
    p.origen = QPoint(margen - qFloor(caja.left()), margen - qFloor(caja.top()));
    const QSize tamano(qCeil(caja.right()) + p.origen.x() + margen, qCeil(caja.bottom()) + p.origen.y() + margen);
    p.imagen = QImage(tamano * proporcion, QImage::Format_ARGB32_Premultiplied);
    p.imagen.setDevicePixelRatio(proporcion);
    p.imagen.fill(Qt::transparent);
    QPainter pintor(&p.imagen);
    for (const QGlyphRun &t : tramos)
        pintor.drawGlyphRun(QPointF(p.origen) - base, t);
    pintor.end();
    return p;
}

// A character that is a glyph of its own in the font, which shaping leaves
// as it is: no joiner, tag, selector or keycap mark, which only sequences use.
bool caracterSuelto(const QString &grafema)
{
    const char32_t c = grafema.size() == 1 ? char32_t(grafema.at(0).unicode())
                       : grafema.size() == 2 && grafema.at(0).isHighSurrogate() && grafema.at(1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(grafema.at(0), grafema.at(1))
                           : 0;
    return c >= 0x2000 && c != 0x200D && c != 0x20E3 && !(c >= 0xFE00 && c <= 0xFE0F) && !(c >= 0xE0000 && c <= 0xE007F);
}

}

QHash<QString, PinturasEmoji::Pintura> PinturasEmoji::pintar(const QFont &letra, const QStringList &grafemas,
                                                             qreal proporcion)
{
    QHash<QString, Pintura> r;
    // Shaping one emoji by laying it out as a line costs twice what taking
    // its picture does: a lone character's glyph is the font's own for it.
    const QRawFont deLetra = QRawFont::fromFont(letra);
    const QByteArray clave = DeLaLetra::claveDeComprobado(deLetra, proporcion);
    for (const QString &grafema : grafemas) {
        // Between two pictures, with nothing held: a window woken on a busy
        // machine goes first.
        SegundoPlano::cederALaVentana();
        // Shaped, so that a sequence the font joins is its one picture.
        std::optional<QTextLayout> disposicion;
        auto dispuesta = [&]() -> const QTextLayout & {
            if (!disposicion) {
                disposicion.emplace(grafema, letra);
                disposicion->beginLayout();
                disposicion->createLine();
                disposicion->endLayout();
            }
            return *disposicion;
        };
        std::optional<quint32> glifo;
        if (deLetra.isValid() && caracterSuelto(grafema)) {
            const QList<quint32> glifos = deLetra.glyphIndexesForString(grafema);
            if (glifos.size() == 1 && glifos.first() != 0)
                glifo = glifos.first();
        } else {
            const QList<QGlyphRun> tramos = dispuesta().glyphRuns();
            if (tramos.size() == 1 && tramos.first().glyphIndexes().size() == 1
                && tramos.first().positions().first() == QPointF(0, dispuesta().lineAt(0).ascent())
                && tramos.first().rawFont() == deLetra)
                glifo = tramos.first().glyphIndexes().first();
        }
        std::optional<Pintura> hecha;
        if (glifo) {
            const std::optional<bool> vale = DeLaLetra::comprobado(clave);
            if (!vale || *vale)
                hecha = DeLaLetra::pintura(deLetra, *glifo, proporcion);
            if (hecha && !vale) {
                const Pintura deQt = conQt(dispuesta(), proporcion);
                const bool igual = deQt.imagen == hecha->imagen && deQt.origen == hecha->origen;
                DeLaLetra::comprobado(clave, igual);
                if (!igual)
                    hecha = deQt;
            }
        }
        r.insert(grafema, hecha ? *hecha : conQt(dispuesta(), proporcion));
    }
    return r;
}

std::optional<bool> PinturasEmoji::comoQt(const QFont &letra, qreal proporcion)
{
    return DeLaLetra::comprobado(DeLaLetra::claveDeComprobado(QRawFont::fromFont(letra), proporcion));
}
