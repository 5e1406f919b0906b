#include "ui/vistas/PintarLogo.h"

#include "core/PrimerMarco.h"
#include "core/RutaSegura.h"
#include "platform/Entorno.h"
#include "ui/Marca.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The reductions made at build time: this mark, then for each one its width
// and height in pixels (32 bits each), its corner radius and its density (64
// bits each, floating point) and its premultiplied ARGB pixels row after row,
// all in the byte order of the machine that built the program, which is the
// machine that runs it.
constexpr char kMarcaHechos[8] = {'Z', 'L', 'O', 'G', 'O', '0', '0', '1'};
constexpr qsizetype kCabeceraHecho = 2 * 4 + 2 * 8;
// Two squares of a few hundred pixels at most: anything larger is not this file.
constexpr qint64 kTopeHechos = 16 * 1024 * 1024;
constexpr int kLadoMaximo = 2048;

// The logo reduced to `pixeles` with its corners rounded off, antialiased;
// a clip path would leave the corners jagged. Any thread.
QImage redondeado(const QImage &logo, QSize pixeles, qreal radio, qreal escala)
{
    QImage lienzo(pixeles, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(QPointF(), QSizeF(pixeles)), radio * escala, radio * escala);
    p.fillPath(forma, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawImage(QPoint(), logo.scaled(pixeles, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.end();
    return lienzo;
}

QSize pixelesDe(QSizeF lado, qreal escala)
{
    return {int(std::ceil(lado.width() * escala)), int(std::ceil(lado.height() * escala))};
}

struct Hecho
{
    QSize pixeles;
    qreal radio = 0;
    qreal escala = 0;
    QImage imagen;
};

// What the worker made ahead, and whether it is still at work.
struct Adelantados
{
    std::mutex cerrojo;
    std::condition_variable listo;
    bool enCamino = false;
    std::vector<Hecho> hechos;
};

Adelantados &adelantados()
{
    static Adelantados a;
    return a;
}

template<class T>
T leerCampo(const char *desde)
{
    T valor;
    std::memcpy(&valor, desde, sizeof valor);
    return valor;
}

template<class T>
void anadirCampo(QByteArray &datos, T valor)
{
    datos.append(reinterpret_cast<const char *>(&valor), sizeof valor);
}

// The reductions for `medidas` at `escala` from the file at `ruta`: every
// one of them, or none when one is missing or the file is not whole.
std::optional<std::vector<Hecho>> leerHechos(const QString &ruta, const QList<PintarLogo::Medida> &medidas,
                                             qreal escala)
{
    const std::optional<QByteArray> datos = RutaSegura::leerRegular(ruta, kTopeHechos);
    if (!datos || !datos->startsWith(QByteArray::fromRawData(kMarcaHechos, sizeof kMarcaHechos)))
        return std::nullopt;
    std::vector<Hecho> leidos;
    const char *const base = datos->constData();
    qsizetype pos = sizeof kMarcaHechos;
    while (pos < datos->size()) {
        if (datos->size() - pos < kCabeceraHecho)
            return std::nullopt;
        const qint32 ancho = leerCampo<qint32>(base + pos);
        const qint32 alto = leerCampo<qint32>(base + pos + 4);
        const double radio = leerCampo<double>(base + pos + 8);
        const double densidad = leerCampo<double>(base + pos + 16);
        pos += kCabeceraHecho;
        if (ancho < 1 || alto < 1 || ancho > kLadoMaximo || alto > kLadoMaximo)
            return std::nullopt;
        const qsizetype fila = qsizetype(ancho) * 4;
        if ((datos->size() - pos) / fila < alto)
            return std::nullopt;
        QImage imagen(ancho, alto, QImage::Format_ARGB32_Premultiplied);
        if (imagen.isNull())
            return std::nullopt;
        for (int y = 0; y < alto; ++y)
            std::memcpy(imagen.scanLine(y), base + pos + y * fila, fila);
        pos += fila * alto;
        leidos.push_back({QSize(ancho, alto), radio, densidad, std::move(imagen)});
    }
    std::vector<Hecho> hechos;
    for (const PintarLogo::Medida &m : medidas) {
        const QSize pixeles = pixelesDe(QSizeF(m.lado, m.lado), escala);
        const auto h = std::find_if(leidos.begin(), leidos.end(), [&](const Hecho &h) {
            return h.pixeles == pixeles && h.radio == m.radio && h.escala == escala;
        });
        if (h == leidos.end())
            return std::nullopt;
        hechos.push_back(*h);
    }
    return hechos;
}

std::optional<QImage> tomar(QSize pixeles, qreal radio, qreal escala)
{
    Adelantados &a = adelantados();
    std::unique_lock bloqueo(a.cerrojo);
    a.listo.wait(bloqueo, [&a] { return !a.enCamino; });
    for (auto h = a.hechos.begin(); h != a.hechos.end(); ++h) {
        if (h->pixeles == pixeles && h->radio == radio && h->escala == escala) {
            QImage imagen = std::move(h->imagen);
            a.hechos.erase(h);
            return imagen;
        }
    }
    return std::nullopt;
}

} // namespace

void PintarLogo::recortado(QPainter &pintor, const QRectF &cuadro, qreal radio, QPixmap &cache)
{
    const qreal escala = pintor.device()->devicePixelRatioF();
    const QSize pixeles = pixelesDe(cuadro.size(), escala);
    if (cache.isNull() || cache.size() != pixeles || !qFuzzyCompare(cache.devicePixelRatio(), escala)) {
        std::optional<QImage> hecho = tomar(pixeles, radio, escala);
        if (!hecho) {
            const auto &logo = Marca::logo();
            if (!logo)
                return;
            hecho = redondeado(*logo, pixeles, radio, escala);
        }
        cache = QPixmap::fromImage(*hecho);
        cache.setDevicePixelRatio(escala);
    }
    pintor.drawPixmap(cuadro, cache, QRectF(cache.rect()));
}

void PintarLogo::adelantar(const QList<Medida> &medidas, qreal escala)
{
    Adelantados &a = adelantados();
    {
        // Marked before the worker starts: a paint that comes before it has
        // even begun waits for it rather than reducing the logo a second time.
        std::lock_guard bloqueo(a.cerrojo);
        if (a.enCamino)
            return;
        a.enCamino = true;
    }
    const QString carpeta = Entorno::recursos();
    QThreadPool::globalInstance()->start([medidas, escala, carpeta] {
        // Reading what the build made costs a fraction of decoding the
        // logo and reducing it, which would otherwise take a processor from
        // the window's first frame.
        std::optional<std::vector<Hecho>> hechos = leerHechos(ficheroDeHechos(carpeta, escala), medidas, escala);
        if (hechos) {
            Marca::ponerHechoEn(carpeta);
        } else {
            hechos.emplace();
            if (const auto &logo = Marca::logo()) {
                for (const Medida &m : medidas) {
                    const QSize pixeles = pixelesDe(QSizeF(m.lado, m.lado), escala);
                    hechos->push_back({pixeles, m.radio, escala, redondeado(*logo, pixeles, m.radio, escala)});
                }
            }
        }
        Adelantados &a = adelantados();
        {
            std::lock_guard bloqueo(a.cerrojo);
            for (Hecho &h : *hechos)
                a.hechos.push_back(std::move(h));
            a.enCamino = false;
        }
        a.listo.notify_all();
    });
    // The logo's other sizes (the sidebar's mark, the update page's) are
    // reduced from the logo itself when first painted: it is read on a
    // worker once the window is on screen, so that those paints find it
    // read, as they did when the worker above always read it.
    PrimerMarco::luego(qApp, [] { QThreadPool::globalInstance()->start([] { Marca::logo(); }); });
}

bool PintarLogo::hay()
{
    Adelantados &a = adelantados();
    {
        std::unique_lock bloqueo(a.cerrojo);
        a.listo.wait(bloqueo, [&a] { return !a.enCamino; });
    }
    return Marca::hayLogo();
}

QImage PintarLogo::reducido(const QImage &logo, const Medida &medida, qreal escala)
{
    return redondeado(logo, pixelesDe(QSizeF(medida.lado, medida.lado), escala), medida.radio, escala);
}

QString PintarLogo::ficheroDeHechos(const QString &carpeta, qreal escala)
{
    return carpeta + QStringLiteral("/logos@") + QString::number(escala);
}

bool PintarLogo::guardarHechos(const QString &ruta, const QImage &logo, const QList<Medida> &medidas, qreal escala)
{
    QByteArray datos(kMarcaHechos, sizeof kMarcaHechos);
    for (const Medida &m : medidas) {
        const QImage imagen = reducido(logo, m, escala);
        anadirCampo<qint32>(datos, imagen.width());
        anadirCampo<qint32>(datos, imagen.height());
        anadirCampo<double>(datos, m.radio);
        anadirCampo<double>(datos, escala);
        for (int y = 0; y < imagen.height(); ++y)
            datos.append(reinterpret_cast<const char *>(imagen.constScanLine(y)), qsizetype(imagen.width()) * 4);
    }
    QSaveFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size() && f.commit();
}

int PintarLogo::pendientes()
{
    Adelantados &a = adelantados();
    std::unique_lock bloqueo(a.cerrojo);
    a.listo.wait(bloqueo, [&a] { return !a.enCamino; });
    return int(a.hechos.size());
}
