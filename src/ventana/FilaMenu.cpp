#include "ventana/FilaMenu.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/ListaSecciones.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int espacioVertical = 2;      // above and below the row's content
constexpr int marcoVertical = 2;        // the selection's own room around that
constexpr int ladoIcono = 20;
constexpr int ladoCandado = 11;
// Low enough that every row fits the smallest window without scrolling.
constexpr int altoEncabezado = 21;
constexpr qreal radioSeleccion = 6;

QFont letraEncabezado()
{
    return Letra::sistema(11, QFont::DemiBold);
}

} // namespace

int FilaMenu::anchoFila(const QString &titulo, const QString &atajo)
{
    // The hint's box ends one pixel before the gap that parts it from the title.
    return 2 * (margenLateral + relleno) + ladoIcono + separacion + QFontMetrics(Letra::normal()).horizontalAdvance(titulo)
           + separacion + 1 + QFontMetrics(Letra::pequena()).horizontalAdvance(atajo);
}

QColor FilaMenu::tintaTenue()
{
    // The faintest text that still reads on the column: a contrast of 4.5 to 1.
    return Colores::textoSecundario();
}

QSize FilaMenu::sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    const int ancho = opcion.rect.width() > 0 ? opcion.rect.width() : 200;
    if (indice.data(ListaSecciones::RolEncabezado).toBool())
        return {ancho, altoEncabezado};
    const int alto = std::max(QFontMetrics(Letra::normal()).height(), ladoIcono);
    return {ancho, alto + 2 * (espacioVertical + marcoVertical)};
}

void FilaMenu::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing);
    pintor->setRenderHint(QPainter::TextAntialiasing);
    const QRect fila = opcion.rect.adjusted(margenLateral, 0, -margenLateral, 0);
    const QString texto = indice.data(Qt::DisplayRole).toString();

    if (indice.data(ListaSecciones::RolEncabezado).toBool()) {
        // Headings sit low in their room, close to the rows they head.
        pintor->setFont(letraEncabezado());
        pintor->setPen(Colores::textoSecundario());
        const QRect caja = fila.adjusted(relleno, 0, -relleno, -3);
        pintor->drawText(caja, Qt::AlignLeft | Qt::AlignBottom,
                         QFontMetrics(letraEncabezado()).elidedText(texto, Qt::ElideRight, caja.width()));
        pintor->restore();
        return;
    }

    const bool elegida = opcion.state & QStyle::State_Selected;
    const bool bloqueada = indice.data(ListaSecciones::RolBloqueada).toBool();
    const QRect marco = fila.adjusted(0, marcoVertical, 0, -marcoVertical);
    if (elegida) {
        QPainterPath camino;
        camino.addRoundedRect(QRectF(fila.adjusted(0, 1, 0, -1)), radioSeleccion, radioSeleccion);
        QColor fondo = Marca::azul();
        if (!(opcion.state & QStyle::State_Active))
            fondo = Colores::conOpacidad(Qt::white, 0.14);
        pintor->fillPath(camino, fondo);
    } else if (opcion.state & QStyle::State_MouseOver) {
        QPainterPath camino;
        camino.addRoundedRect(QRectF(fila.adjusted(0, 1, 0, -1)), radioSeleccion, radioSeleccion);
        pintor->fillPath(camino, Colores::conOpacidad(Qt::white, 0.05));
    }

    const QColor tinta = elegida ? QColor(Qt::white) : bloqueada ? tintaTenue() : Colores::texto();
    const QColor tintaIcono = elegida ? QColor(Qt::white) : bloqueada ? tintaTenue() : Marca::azul();
    const QColor tintaFinal = elegida ? Colores::conOpacidad(Qt::white, 0.8) : tintaTenue();

    QRect resto = marco.adjusted(relleno, 0, -relleno, 0);
    const QRect icono(resto.left(), resto.center().y() - ladoIcono / 2 + 1, ladoIcono, ladoIcono);
    Simbolos::icono(indice.data(ListaSecciones::RolIcono).toString(), tintaIcono).paint(pintor, icono);
    resto.setLeft(icono.right() + 1 + separacion);

    // The trailing end: the lock when the section cannot work yet, else the
    // shortcut, else nothing. The column is as wide as the longest title with
    // its shortcut; narrower still (a larger font), the title keeps the room.
    const QFontMetrics medidas(Letra::normal());
    if (bloqueada) {
        const QRect candado(resto.right() - ladoCandado + 1, resto.center().y() - ladoCandado / 2, ladoCandado,
                            ladoCandado);
        Simbolos::icono(QStringLiteral("lock.fill"), tintaFinal).paint(pintor, candado);
        resto.setRight(candado.left() - 1 - separacion);
    } else {
        const QString atajo = indice.data(ListaSecciones::RolAtajo).toString();
        const int ancho = QFontMetrics(Letra::pequena()).horizontalAdvance(atajo);
        if (!atajo.isEmpty() && medidas.horizontalAdvance(texto) + separacion + 1 + ancho <= resto.width()) {
            pintor->setFont(Letra::pequena());
            pintor->setPen(tintaFinal);
            const QRect caja(resto.right() - ancho + 1, resto.top(), ancho, resto.height());
            pintor->drawText(caja, Qt::AlignRight | Qt::AlignVCenter, atajo);
            resto.setRight(caja.left() - 1 - separacion);
        }
    }

    pintor->setFont(Letra::normal());
    pintor->setPen(tinta);
    pintor->drawText(resto, Qt::AlignLeft | Qt::AlignVCenter, medidas.elidedText(texto, Qt::ElideRight, resto.width()));
    pintor->restore();
}
