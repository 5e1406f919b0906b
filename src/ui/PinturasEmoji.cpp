#include "ui/PinturasEmoji.h"

#include "core/SegundoPlano.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>

namespace {

// Pictures made in one go: a paint that asks for a screenful gets the first
// ones back while the rest are drawn.
constexpr qsizetype kLote = 24;
// Batches drawn at once: a text's thousand emoji are in within a second or
// so, and the pool keeps threads for everything else.
constexpr int kALaVez = 3;

// Threads of their own, below the window's priority: on a machine as busy as
// it has processors, batches drawn at the window's priority kept it waiting
// for one while a chat of hundreds of emoji opened.
const std::shared_ptr<QThreadPool> &pool()
{
    // Kept for the rest of the run, as the application's own pools are.
    static const std::shared_ptr<QThreadPool> p(&SegundoPlano::grupoPropio(kALaVez), [](QThreadPool *) {});
    return p;
}

}

PinturasEmoji::PinturasEmoji(const QFont &l, QObject *padre)
    : QObject(padre), letra(l)
{
}

void PinturasEmoji::cambiarProporcion(qreal proporcion)
{
    if (qFuzzyCompare(proporcion, proporcionActual))
        return;
    // The window went to a screen of another density: the pictures are drawn
    // again for it; those on their way are dropped when they come.
    proporcionActual = proporcion;
    hechas.clear();
    cola.clear();
    urgentes.clear();
    pedidas.clear();
    enVista.clear();
    enCamino.clear();
}

PinturasEmoji::Pintura PinturasEmoji::pintura(const QString &grafema, qreal proporcion)
{
    cambiarProporcion(proporcion);
    auto it = hechas.constFind(grafema);
    if (it != hechas.constEnd())
        return *it;
    // In view: it goes before those asked for ahead. (Looked for in the
    // queue, a screenful of a thousand emoji cost each paint a million
    // comparisons.)
    if (!enVista.contains(grafema)) {
        pedidas.insert(grafema);
        enVista.insert(grafema);
        urgentes.append(grafema);
    }
    lanzar();
    return {};
}

void PinturasEmoji::adelantar(const QStringList &grafemas, qreal proporcion)
{
    cambiarProporcion(proporcion);
    for (const QString &g : grafemas) {
        if (!hechas.contains(g) && !pedidas.contains(g)) {
            pedidas.insert(g);
            cola.append(g);
        }
    }
    lanzar();
}

void PinturasEmoji::lanzar()
{
    QStringList lote;
    for (QStringList *de : {&urgentes, &cola}) {
        qsizetype tomadas = 0;
        while (enMarcha < kALaVez && lote.size() < kLote && tomadas < de->size()) {
            const QString &g = de->at(tomadas++);
            // Asked for twice (ahead, then in view): drawn once.
            if (!hechas.contains(g) && !enCamino.contains(g)) {
                enCamino.insert(g);
                lote.append(g);
            }
        }
        de->remove(0, tomadas);
    }
    if (lote.isEmpty())
        return;
    ++enMarcha;
    const qreal proporcion = proporcionActual;
    // Asked while a page paints: started from elsewhere, so that painting
    // never waits on the lock of a pool whose threads run lowered.
    QPointer<PinturasEmoji> yo(this);
    SegundoPlano::lanzar(pool(), [yo, l = letra, lote, proporcion] {
        QHash<QString, Pintura> nuevas;
        {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
            nuevas = pintar(l, lote, proporcion);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [yo, proporcion, nuevas] {
                if (yo)
                    yo->recibir(proporcion, nuevas);
            },
            Qt::QueuedConnection);
    });
    lanzar();
}

void PinturasEmoji::recibir(qreal proporcion, const QHash<QString, Pintura> &nuevas)
{
    --enMarcha;
    if (qFuzzyCompare(proporcion, proporcionActual)) {
        if (hechas.size() + nuevas.size() > kMaximo)
            hechas.clear();
        for (auto it = nuevas.constBegin(); it != nuevas.constEnd(); ++it) {
            hechas.insert(it.key(), it.value());
            pedidas.remove(it.key());
            enVista.remove(it.key());
            enCamino.remove(it.key());
        }
        Q_EMIT llegaron();
    }
    lanzar();
}

QHash<QString, PinturasEmoji::Pintura> PinturasEmoji::pintar(const QFont &letra, const QStringList &grafemas,
                                                             qreal proporcion)
{
    QHash<QString, Pintura> r;
    for (const QString &grafema : grafemas) {
        // Shaped, so that a sequence the font joins is its one picture.
        QTextLayout disposicion(grafema, letra);
        disposicion.beginLayout();
        const QTextLine linea = disposicion.createLine();
        disposicion.endLayout();
        const QPointF base(0, linea.ascent());
        const QList<QGlyphRun> tramos = disposicion.glyphRuns();
        QRectF caja;
        for (const QGlyphRun &t : tramos) {
            const QList<quint32> glifos = t.glyphIndexes();
            const QList<QPointF> sitios = t.positions();
            for (qsizetype i = 0; i < glifos.size(); ++i)
                caja |= t.rawFont().boundingRect(glifos.at(i)).translated(sitios.at(i) - base);
        }
        const int margen = kMargen;
        Pintura p;
        p.origen = QPoint(margen - qFloor(caja.left()), margen - qFloor(caja.top()));
        const QSize tamano(qCeil(caja.right()) + p.origen.x() + margen, qCeil(caja.bottom()) + p.origen.y() + margen);
        p.imagen = QImage(tamano * proporcion, QImage::Format_ARGB32_Premultiplied);
        p.imagen.setDevicePixelRatio(proporcion);
        p.imagen.fill(Qt::transparent);
        QPainter pintor(&p.imagen);
        for (const QGlyphRun &t : tramos)
            pintor.drawGlyphRun(QPointF(p.origen) - base, t);
        pintor.end();
        r.insert(grafema, p);
    }
    return r;
}
