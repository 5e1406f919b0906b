/*
 * Draws a chat as a PDF of speech bubbles, built in memory. Each message is first laid out to
 * measure its lines; from those measures alone, disponer() decides pages and boxes, cutting long
 * messages into pieces; then the pieces are painted in order. The painting lays the text out again
 * with the same font, width and device, and must keep doing so, since pieces refer to lines by
 * index. Progress and stopping are shared with the caller through Avance, and a stop or a failure
 * gives empty bytes.
 */
#include "backupdata/chats/ExportarPDF.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace {

qreal altoDe(const QList<QSizeF> &lineas, int desde, int cuantas)
{
    qreal h = 0;
    for (int i = desde; i < desde + cuantas; ++i)
        h += lineas.at(i).height();
    return h;
}

qreal anchoDe(const QList<QSizeF> &lineas, int desde, int cuantas)
{
    qreal w = 0;
    for (int i = desde; i < desde + cuantas; ++i)
        w = qMax(w, lineas.at(i).width());
    return w;
}

QFont fuente(qreal puntos, bool negrita)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    return f;
}

// A message's own line breaks are paragraph breaks: QTextLayout breaks only
// at the Unicode line separator.
QString conSaltos(const QString &texto)
{
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

// Lines are stacked from y = 0 at a fixed width, and each keeps its place in the layout, which the
// painting later relies on. A word wider than the line is broken anywhere rather than left to
// stick out.
std::unique_ptr<QTextLayout> maquetar(const QString &texto, const QFont &f, QPaintDevice *dispositivo)
{
    auto l = std::make_unique<QTextLayout>(conSaltos(texto), f, dispositivo);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l->setTextOption(opcion);
    l->beginLayout();
    qreal y = 0;
    for (QTextLine linea = l->createLine(); linea.isValid(); linea = l->createLine()) {
        linea.setLineWidth(ExportarPDF::kAnchoTexto);
        linea.setPosition(QPointF(0, y));
        y += linea.height();
    }
    l->endLayout();
    return l;
}

// Colour emoji come from bitmap fonts, which a PDF cannot hold as text: such
// a font has a colour table, and its glyphs are drawn as pictures instead.
bool esDeColor(const QRawFont &f)
{
    // A colour table is megabytes: each font is asked once per thread.
    thread_local QHash<QString, bool> sabidas;
    // Size is not part of the key: the tables belong to the font, whatever size it is drawn at.
    const QString clave = f.familyName() + QLatin1Char('/') + f.styleName();
    const auto it = sabidas.constFind(clave);
    if (it != sabidas.cend())
        return *it;
    bool color = false;
    for (const char *t : {"CBDT", "sbix", "COLR"})
        color = color || !f.fontTable(t).isEmpty();
    sabidas.insert(clave, color);
    return color;
}

// `origen` is where the top left of the whole layout would fall, not that of this line: the glyph
// runs already carry the line's own position.
void dibujarLinea(QPainter &p, const QTextLine &linea, const QPointF &origen)
{
    for (const QGlyphRun &tramo : linea.glyphRuns()) {
        if (!esDeColor(tramo.rawFont())) {
            p.drawGlyphRun(origen, tramo);
            continue;
        }
        const QRectF caja = tramo.boundingRect();
        if (caja.isEmpty())
            continue;
        // Four times the page's resolution: sharp when printed or zoomed.
        constexpr qreal kEscala = 4;
        // The extra pixel makes up for rounding down: a box 10.1 wide scales to 40.4, rounds to 40
        // and gets 41, so its edge is not cut.
        QImage imagen((caja.size() * kEscala).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Qt::transparent);
        {
            QPainter ip(&imagen);
            ip.setRenderHint(QPainter::SmoothPixmapTransform);
            ip.scale(kEscala, kEscala);
            ip.drawGlyphRun(-caja.topLeft(), tramo);
        }
        // Drawn at the picture's size divided by the scale, not at the box's, so the glyphs are
        // not stretched: 41 pixels take 10.25 points.
        p.drawImage(QRectF(origen + caja.topLeft(), QSizeF(imagen.size()) / kEscala), imagen);
    }
}

}

// Works on measures only, without a painter. A message that does not fit in what is left of a page
// moves whole to the next; one too tall even for a fresh page is cut between lines. An own message
// of 100 lines on pages that take 40 gives pieces of 40, 40 and 20, the time going on the last.
ExportarPDF::Disposicion ExportarPDF::disponer(const QList<Medida> &medidas)
{
    Disposicion d;
    qreal cursor = kCursorPrimera;
    qreal inicioPagina = kCursorPrimera;
    auto nuevaPagina = [&] {
        ++d.paginas;
        cursor = inicioPagina = kMargen;
    };
    for (int i = 0; i < medidas.size(); ++i) {
        const Medida &m = medidas.at(i);
        const int n = int(m.lineas.size());
        const qreal extra = m.mio ? 0 : kNombre;
        auto altoPieza = [&](int desde, int cuantas, bool primera) {
            // Room for the name is counted in the first piece only, and never for the person's own
            // messages.
            return std::ceil(altoDe(m.lineas, desde, cuantas)) + kRelleno + (primera ? extra : 0);
        };
        // The second condition keeps a message already at the top of a page where it is: moving it
        // would gain no room and leave an empty page behind.
        if (cursor + altoPieza(0, n, true) + kHueco > kLimite && cursor > inicioPagina)
            nuevaPagina();
        int desde = 0;
        do {
            // As many lines as fit under the cursor, one at least.
            int cuantas = n - desde;
            // One line is placed even when it does not fit; with none, `desde` would not advance
            // and the loop would not end.
            while (cuantas > 1 && cursor + altoPieza(desde, cuantas, desde == 0) + kHueco > kLimite)
                --cuantas;
            Pieza p;
            p.mensaje = i;
            p.pagina = d.paginas - 1;
            p.primeraLinea = desde;
            p.lineas = cuantas;
            p.conNombre = !m.mio && desde == 0;
            p.conHora = desde + cuantas >= n;
            p.altoTexto = altoDe(m.lineas, desde, cuantas);
            const qreal alto = altoPieza(desde, cuantas, desde == 0);
            // Each piece is as wide as its own widest line, so pieces of one message may differ.
            // The 24 is the 12 left on each side when painting: a line of 100.3 asks for 101 + 24
            // = 125, then held between the two limits.
            const qreal ancho = qBound(kBurbujaMin, std::ceil(anchoDe(m.lineas, desde, cuantas)) + 24, kBurbujaMax);
            const qreal izquierda = m.mio ? kAncho - kMargen - ancho : kMargen;
            p.caja = QRectF(izquierda, cursor, ancho, alto);
            d.piezas.append(p);
            cursor += alto + kHueco;
            desde += cuantas;
            if (desde < n)
                nuevaPagina();
        } while (desde < n);
    }
    return d;
}

QByteArray ExportarPDF::pdf(const QList<Mensaje> &mensajes, const QString &titulo, Avance *avance)
{
    // Called once per finished step; false means stop. The check falls between messages, so one
    // under way is completed first. Relaxed order is enough, as no other data hangs on these
    // values.
    auto paso = [avance] {
        if (!avance)
            return true;
        avance->hechos.fetch_add(1, std::memory_order_relaxed);
        return !avance->parar.load(std::memory_order_relaxed);
    };
    if (avance) {
        avance->hechos = 0;
        avance->total = 2 * qint64(mensajes.size());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QPdfWriter escritor(&buffer);
    escritor.setCreator(QString());
    // At 72 dots per inch one unit is one point, so the measures of disponer() and the font sizes
    // share a scale.
    escritor.setResolution(72);
    escritor.setPageSize(QPageSize(QSizeF(kAncho, kAlto), QPageSize::Point));
    escritor.setPageMargins(QMarginsF(0, 0, 0, 0));

    const QFont fTitulo = fuente(15, true);
    const QFont fNombre = fuente(10, true);
    const QFont fTexto = fuente(12, false);
    const QFont fHora = fuente(8, false);

    QList<Medida> medidas;
    medidas.reserve(mensajes.size());
    for (const Mensaje &m : mensajes) {
        Medida md{m.mio, {}};
        const auto l = maquetar(m.texto, fTexto, &escritor);
        // The natural width is that of the text itself; the width set on the line is the same for
        // all and would make every bubble equally wide.
        for (int i = 0; i < l->lineCount(); ++i)
            md.lineas.append(QSizeF(l->lineAt(i).naturalTextWidth(), l->lineAt(i).height()));
        medidas.append(md);
        if (!paso())
            return {};
    }
    const Disposicion d = disponer(medidas);

    // Declared after the writer and its buffer, so that an early return destroys the painter while
    // both still exist.
    QPainter p;
    if (!p.begin(&escritor))
        return {};
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fondo = QColor::fromRgbF(0.925f, 0.898f, 0.867f);
    const QColor verde = QColor::fromRgbF(0.863f, 0.973f, 0.776f);
    const QColor teal(0x30, 0xA2, 0xB5);
    const QRectF pagina(0, 0, kAncho, kAlto);

    p.fillRect(pagina, fondo);
    p.setFont(fTitulo);
    p.setPen(Qt::black);
    // One line that stays on the page: a long title ends in "…".
    p.drawText(QPointF(kMargen, kAlto - 788),
               QFontMetricsF(fTitulo, &escritor).elidedText(titulo, Qt::ElideRight, kAncho - 2 * kMargen));

    int paginaActual = 0;
    // The pieces come in the messages' order: one layout serves every page of
    // a message that spans several.
    std::unique_ptr<QTextLayout> l;
    int maquetado = -1;
    for (const Pieza &pz : d.piezas) {
        if (pz.pagina != paginaActual) {
            if (!escritor.newPage())
                return {};
            // A new page starts blank, so the background is painted again before any bubble.
            paginaActual = pz.pagina;
            p.fillRect(pagina, fondo);
        }
        const Mensaje &m = mensajes.at(pz.mensaje);
        QPainterPath forma;
        forma.addRoundedRect(pz.caja, 10, 10);
        // A soft shadow one point down, under the fill only.
        p.setPen(Qt::NoPen);
        // Two faint layers overlap: the outer half point gets one and the inside both, which
        // softens the edge.
        for (const qreal crece : {1.0, 0.5}) {
            QPainterPath sombra;
            sombra.addRoundedRect(pz.caja.translated(0, 1).adjusted(-crece, -crece, crece, crece), 10 + crece, 10 + crece);
            p.fillPath(sombra, QColor(0, 0, 0, 15));
        }
        p.fillPath(forma, m.mio ? verde : QColor(Qt::white));

        // With an empty sender nothing is written, but the room stays, because disponer() reserves
        // it without looking at the name.
        if (pz.conNombre && !m.quien.isEmpty()) {
            p.setFont(fNombre);
            p.setPen(teal);
            const QFontMetricsF mn(fNombre, &escritor);
            p.drawText(QPointF(kMargen + 12, pz.caja.top() + 20 - mn.descent()),
                       mn.elidedText(m.quien, Qt::ElideRight, pz.caja.width() - 24));
        }
        // A message counts as drawn when the next one begins, and the last one after the loop.
        // Three messages thus give 3 steps measuring and 2 + 1 drawing, the 6 set as total.
        if (maquetado != pz.mensaje) {
            if (maquetado >= 0 && !paso())
                return {};
            l = maquetar(m.texto, fTexto, &escritor);
            maquetado = pz.mensaje;
        }
        p.setPen(Qt::black);
        // The text hangs from the bottom of the box, above a strip of 14 for the time; a piece
        // without a time keeps that strip too.
        const qreal arriba = pz.caja.bottom() - 14 - pz.altoTexto;
        const qreal y0 = l->lineCount() > pz.primeraLinea ? l->lineAt(pz.primeraLinea).y() : 0;
        for (int i = pz.primeraLinea; i < pz.primeraLinea + pz.lineas && i < l->lineCount(); ++i)
            dibujarLinea(p, l->lineAt(i), QPointF(pz.caja.left() + 12, arriba - y0));
        if (pz.conHora) {
            p.setFont(fHora);
            p.setPen(QColor(128, 128, 128));
            const QFontMetricsF mh(fHora, &escritor);
            p.drawText(QPointF(pz.caja.right() - mh.horizontalAdvance(m.cuando) - 12, pz.caja.bottom() - 3 - mh.descent()),
                       m.cuando);
        }
    }
    if (maquetado >= 0 && !paso())
        return {};
    // The closing parts of the document are written when the painter ends, so `bytes` is complete
    // only from here on.
    if (!p.end())
        return {};
    if (avance)
        avance->hechos = avance->total.load();
    buffer.close();
    return bytes;
}
