/*
 * Lays out and paints the card of one app. disponer() computes rectangles and texts relative to
 * the card's corner, and pintar() draws from that result, so the layout can be used for measuring
 * and hit tests without a painter. An optional part is marked as absent by leaving its text or
 * rectangle empty, and pintar() tests for that. Fonts are chosen in both functions and have to
 * stay the same in the two, or texts would no longer fit their rectangles.
 */
#include "insight/vistas/FilaApp.h"

#include "core/Formato.h"
#include "insight/vistas/ChipPermiso.h"
#include "insight/vistas/FlujoSimple.h"
#include "insight/vistas/IconoApp.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kMargenX = 14;
constexpr int kMargenY = 11;
constexpr int kEntre = 9;
constexpr int kEnCabecera = 12;
constexpr int kOjo = 15;
constexpr int kFlecha = 14;
constexpr int kEntreChips = 6;

// The size is in pixels, so it does not follow the screen's point scaling.
QFont monoespaciada(int tamano)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(tamano);
    return f;
}

QFont fuenteInsignia()
{
    return Letra::sistema(12, QFont::Bold);
}

// Shortens the text to the rectangle's width and keeps it on one line, even if it contains line
// breaks.
void texto(QPainter &p, const QRect &r, const QString &t, const QFont &fuente, const QColor &color,
           Qt::TextElideMode modo = Qt::ElideRight)
{
    const QFontMetrics fm(fuente);
    p.setFont(fuente);
    p.setPen(color);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fm.elidedText(t, modo, r.width()));
}

} // namespace

QString FilaApp::textoRastreo(const AppConPermisos &app)
{
    // The empty text tells disponer() to leave out the tracking line and its height.
    if (!app.rastrea)
        return {};
    // A tracking app with no counted domains gets the wording without a number.
    if (app.dominios > 0)
        return Formato::concuerda(app.dominios, "Te rastrea · %n servidor de publicidad",
                                  "Te rastrea · %n servidores de publicidad");
    return QStringLiteral("Te rastrea para publicidad");
}

bool FilaApp::conBorde(const AppConPermisos &app)
{
    // Three sensitive permissions give no border; the fourth does.
    return app.delicados.size() >= 4;
}

QString FilaApp::ayudaInsignia(const AppConPermisos &app)
{
    return Formato::concuerda(app.delicados.size(), "%n permiso de los que dan más poder",
                              "%n permisos de los que dan más poder");
}

FilaApp::Disposicion FilaApp::disponer(const AppConPermisos &app, bool abierta, int ancho)
{
    Disposicion d;
    // A card narrower than its two margins gets a content width of zero, not a negative one.
    const int dentro = std::max(0, ancho - 2 * kMargenX);
    const QFontMetrics fmNombre(Letra::boton());
    const QFontMetrics fmPequena(Letra::pequena());

    // The header: icon, names, badge and chevron, centred on one line.
    d.textoRastreo = textoRastreo(app);
    // The height includes the 2 px gap above the line. With a 14 px font it is 2 + 15 = 17,
    // because the eye symbol is taller.
    const int altoRastreo = d.textoRastreo.isEmpty() ? 0 : 2 + std::max(kOjo, fmPequena.height());
    const int altoNombres = fmNombre.height() + altoRastreo;
    if (!app.delicados.isEmpty()) {
        d.insignia = QString::number(app.delicados.size());
        const QFontMetrics fm(fuenteInsignia());
        // The badge's size is needed now, as it may set the header's height; its position has to
        // wait until the chevron is placed.
        d.caja.setSize(QSize(fm.horizontalAdvance(d.insignia) + 14, fm.height() + 4));
    }
    const int altoCabecera = std::max({IconoApp::lado, altoNombres, d.caja.height()});
    d.cabecera = QRect(kMargenX, kMargenY, dentro, altoCabecera);
    const int medio = d.cabecera.center().y();
    d.icono = QRect(kMargenX, medio - IconoApp::lado / 2 + 1, IconoApp::lado, IconoApp::lado);
    d.chevron = abierta ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    d.flecha = QRect(d.cabecera.right() - kFlecha + 1, medio - kFlecha / 2 + 1, kFlecha, kFlecha);
    // The header is filled from the right. On a 400 px card it spans 14 to 385, the chevron starts
    // at 372 and this limit is 360. A badge 22 px wide then starts at 338 and moves the limit to
    // 326; the names get what lies between the icon and there.
    int derecha = d.flecha.left() - kEnCabecera;
    if (!d.insignia.isEmpty()) {
        d.caja.moveTopLeft(QPoint(derecha - d.caja.width(), medio - d.caja.height() / 2 + 1));
        derecha = d.caja.left() - kEnCabecera;
    }
    const int x = d.icono.right() + 1 + kEnCabecera;
    const int anchoNombres = std::max(0, derecha - x);
    const int arriba = medio - altoNombres / 2 + 1;
    d.nombre = QRect(x, arriba, anchoNombres, fmNombre.height());
    // bottom() is the last pixel row of the name, so + 3 leaves 2 px free. That gap is already
    // counted in altoRastreo and is taken off the height here.
    if (!d.textoRastreo.isEmpty())
        d.rastreo = QRect(x, d.nombre.bottom() + 3, anchoNombres, altoRastreo - 2);

    // The body, one part under the other.
    int y = d.cabecera.bottom() + 1;
    // Reserves the next part of the body and returns its top. With y at 60 and a height of 40 it
    // returns 69 and leaves y at 109. Absent parts never call it, so they leave no double gap.
    auto siguiente = [&y](int alto) {
        y += kEntre;
        const int desde = y;
        y += alto;
        return desde;
    };
    // A closed card with exactly chipsCerrada permissions shows them all, with no "más" line.
    const bool recortar = !abierta && app.permisos.size() > chipsCerrada;
    const QStringList chips = recortar ? app.permisos.mid(0, chipsCerrada) : app.permisos;
    if (!chips.isEmpty()) {
        QList<QSize> tamanos;
        for (const QString &c : chips)
            tamanos.append(ChipPermiso::medida(c));
        const int alto = FlujoSimple::medir(tamanos, dentro, kEntreChips).height();
        const int desde = siguiente(alto);
        // The sizes, width and gap must be those given to medir(), or the chips would wrap
        // differently from the height reserved for them.
        const QList<QRect> sitios = FlujoSimple::colocar(tamanos, QRect(kMargenX, desde, dentro, alto), kEntreChips);
        // value() yields an empty rectangle if a position were missing, where at() would be out of
        // range.
        for (qsizetype i = 0; i < chips.size(); ++i)
            d.chips.append({chips.at(i), sitios.value(i)});
    }
    if (recortar) {
        d.mas = QStringLiteral("y ") + QString::number(app.permisos.size() - chipsCerrada) + QStringLiteral(" más…");
        d.lineaMas = QRect(kMargenX, siguiente(fmPequena.height()), dentro, fmPequena.height());
    }
    if (abierta && !app.listaDominios.isEmpty()) {
        const QFontMetrics fmServidor(monoespaciada(12));
        // This sum has to match the steps of the loop below. With a 14 px title, 15 px lines and
        // three servers it is 2 + 14 + 3 * 19 = 73, and ys ends 73 px below the part's top.
        const int alto = 2 + fmPequena.height()
                         + int(app.listaDominios.size()) * (4 + fmServidor.height());
        int ys = siguiente(alto) + 2;
        d.tituloServidores = QRect(kMargenX, ys, dentro, fmPequena.height());
        ys += fmPequena.height();
        for (const QString &s : app.listaDominios) {
            ys += 4;
            d.servidores.append({QStringLiteral("· ") + s, QRect(kMargenX, ys, dentro, fmServidor.height())});
            ys += fmServidor.height();
        }
    }
    // The identifier closes the body of an open card, whether or not it has servers.
    if (abierta) {
        const QFontMetrics fmId(monoespaciada(11));
        d.identificador = app.id;
        d.lineaIdentificador = QRect(kMargenX, siguiente(fmId.height()), dentro, fmId.height());
    }
    // The last part adds no gap after itself, so the bottom margin is added once here.
    d.alto = y + kMargenY;
    return d;
}

void FilaApp::pintar(QPainter &p, const QRect &zona, const AppConPermisos &app, const Disposicion &d,
                     const QImage &icono, bool foco)
{
    p.save();
    // The layout starts at (0, 0); moving the painter puts it at the card's place, and restore()
    // undoes the move.
    p.translate(zona.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // The height comes from the layout, not from the given area. The half-pixel inset centres a 1
    // px border on whole pixels.
    const QRectF caja = QRectF(0, 0, zona.width(), d.alto).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    p.fillPath(forma, Colores::fondoControl());
    // The focus outline replaces the orange border, so the two are never drawn over each other.
    if (foco) {
        p.setPen(QPen(Colores::acento(), 1.5));
        p.drawPath(forma);
    } else if (conBorde(app)) {
        p.setPen(QPen(Colores::conOpacidad(Colores::naranja(), 0.4), 1));
        p.drawPath(forma);
    }

    IconoApp::pintar(p, d.icono.topLeft(), icono);
    texto(p, d.nombre, app.nombre, Letra::boton(), Colores::texto());
    if (!d.textoRastreo.isEmpty()) {
        const QRect ojo(d.rastreo.left(), d.rastreo.center().y() - kOjo / 2 + 1, kOjo, kOjo);
        Simbolos::pintar(p, QRectF(ojo), QStringLiteral("eye.trianglebadge.exclamationmark"), Colores::naranja());
        // The text starts after the 15 px eye and a 5 px gap, and elides within what is left.
        texto(p, d.rastreo.adjusted(kOjo + 5, 0, 0, 0), d.textoRastreo, Letra::pequena(), Colores::naranja());
    }
    if (!d.insignia.isEmpty()) {
        QPainterPath capsula;
        capsula.addRoundedRect(QRectF(d.caja), d.caja.height() / 2.0, d.caja.height() / 2.0);
        p.fillPath(capsula, Colores::naranja());
        p.setFont(fuenteInsignia());
        p.setPen(Qt::white);
        p.drawText(d.caja, Qt::AlignCenter | Qt::TextSingleLine, d.insignia);
    }
    Simbolos::pintar(p, QRectF(d.flecha), d.chevron, Colores::textoTerciario());

    // The chips are painted as inactive, so their colours depend on sensitivity alone.
    for (const auto &[permiso, sitio] : d.chips)
        ChipPermiso::pintar(p, QRectF(sitio), permiso, false);
    if (!d.mas.isEmpty())
        texto(p, d.lineaMas, d.mas, Letra::pequena(), Colores::textoTerciario());
    if (!d.tituloServidores.isEmpty()) {
        texto(p, d.tituloServidores, QStringLiteral("A dónde manda tus datos para publicidad"), Letra::pequena(),
              Colores::textoSecundario());
        // Middle eliding keeps the start and the end of a long server name.
        for (const auto &[servidor, sitio] : d.servidores)
            texto(p, sitio, servidor, monoespaciada(12), Colores::textoSecundario(), Qt::ElideMiddle);
    }
    if (!d.identificador.isEmpty())
        texto(p, d.lineaIdentificador, d.identificador, monoespaciada(11), Colores::textoTerciario(), Qt::ElideMiddle);
    p.restore();
}
