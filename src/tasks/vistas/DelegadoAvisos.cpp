/*
 * Lays out, measures, paints and hit-tests one row of the activity list. `disponer` computes every
 * rectangle from the row's position and width and the model's roles; `sizeHint` takes the height
 * from it, `paint` the places to draw and `zonaAbrir` the link's area. Because they share that one
 * computation, the link is clickable where it is painted and the row is as tall as its text.
 * `editorEvent` uses the link's area for the cursor and for the `abrir` signal. Nothing is cached,
 * so the layout is worked out anew at each call.
 */
#include "tasks/vistas/DelegadoAvisos.h"

#include "tasks/Actividad.h"
#include "tasks/vistas/ModeloAvisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Across a row, the icon column runs from 18 to 38 and the text starts at 18 + 20 + 11 = 49. In a
// row 300 wide the text gets 300 - 18 - 49 = 233.
constexpr int margenLateral = 18;
constexpr int margenVertical = 10;
constexpr int anchoIcono = 20;
constexpr int ladoIcono = 15;
constexpr int separacion = 11;
constexpr int entreLineas = 2;
constexpr int entrePiezas = 8;
constexpr int inicioDivisoria = 48;

QFont letraPie()
{
    return Letra::sistema(12);
}

QTextOption envolver()
{
    QTextOption o;
    // Breaks inside a word when it is wider than the line, so a long path or name does not run out
    // of the row.
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// The height of `texto` wrapped at `ancho`, laid out as QPainter::drawText
// lays it out with the same option.
int altoEnvuelto(const QString &texto, const QFont &fuente, int ancho)
{
    // No text takes no height, which lets `disponer` close the gap of an empty status line.
    if (texto.isEmpty())
        return 0;
    QTextLayout disposicion(texto, fuente);
    disposicion.setTextOption(envolver());
    qreal alto = 0;
    disposicion.beginLayout();
    for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
        // A line width of at least 1 keeps the layout meaningful in a view that has no width yet.
        linea.setLineWidth(std::max(1, ancho));
        alto += linea.height();
    }
    disposicion.endLayout();
    // Rounded up, so that 30.2 becomes 31 and the last line is not clipped.
    return int(std::ceil(alto));
}

QColor colorDe(int estado)
{
    // The state travels through the model as an int. The switch has no default, so the compiler
    // can warn about a new state; a value outside the enum falls through to the grey below.
    switch (Actividad::Estado(estado)) {
    case Actividad::Estado::enMarcha: return Colores::acento();
    case Actividad::Estado::bien: return Colores::verde();
    case Actividad::Estado::mal: return Colores::naranja();
    case Actividad::Estado::cancelada: return Colores::textoSecundario();
    }
    return Colores::textoSecundario();
}

// Shared by the measuring and the drawing, so the link's area fits the word shown.
QString textoAbrir()
{
    return QStringLiteral("Abrir");
}

} // namespace

// The places of a row's pieces in the same coordinates as the row given to `disponer`. `alto` is
// the full height, both vertical margins included.
struct DelegadoAvisos::Disposicion
{
    QRect icono;
    QRect titulo;
    QRect detalle;
    QRect pie;
    QString cuando;
    QString tardo;      // empty while it runs
    QRect abrir;        // empty without a folder
    int alto = 0;
};

DelegadoAvisos::DelegadoAvisos(QObject *padre) : QStyledItemDelegate(padre)
{
}

// Reads the left, top and width of `fila` but not its height, which is a result; that is why
// `sizeHint` can call it before the height is known.
DelegadoAvisos::Disposicion DelegadoAvisos::disponer(const QRect &fila, const QModelIndex &indice) const
{
    Disposicion d;
    const int izquierda = fila.left() + margenLateral + anchoIcono + separacion;
    // QRect's right() is the last pixel inside, hence the + 1 here and after each bottom().
    const int ancho = std::max(1, fila.right() + 1 - margenLateral - izquierda);
    int y = fila.top() + margenVertical;

    // As tall as one line of the title's font, so the symbol is centred on the first line even
    // when the title wraps.
    d.icono = QRect(fila.left() + margenLateral, y, anchoIcono, QFontMetrics(Letra::boton()).height());

    const QString titulo = indice.data(ModeloAvisos::Titulo).toString();
    d.titulo = QRect(izquierda, y, ancho, altoEnvuelto(titulo, Letra::boton(), ancho));
    y = d.titulo.bottom() + 1 + entreLineas;

    const QString detalle = indice.data(ModeloAvisos::Detalle).toString();
    d.detalle = QRect(izquierda, y, ancho, altoEnvuelto(detalle, Letra::pequena(), ancho));
    // With an empty status line `y` stays put and the foot follows the title directly.
    if (!detalle.isEmpty())
        y = d.detalle.bottom() + 1 + entreLineas;

    const QFontMetrics pie(letraPie());
    const QFontMetrics enlace(Letra::pequena());
    // The foot mixes two fonts, and the taller one sets its height.
    const int altoPie = std::max(pie.height(), enlace.height());
    d.pie = QRect(izquierda, y, ancho, altoPie);
    d.cuando = indice.data(ModeloAvisos::Cuando).toString();
    // `x` is the right edge of what has been placed so far. With a time 60 wide from 49 it is 109;
    // a duration 50 wide moves it to 109 + 8 + 50 = 167, and the link starts at 175.
    int x = izquierda + pie.horizontalAdvance(d.cuando);
    const QVariant duracion = indice.data(ModeloAvisos::Duracion);
    if (duracion.isValid()) {
        d.tardo = QStringLiteral("· tardó ") + duracion.toString();
        x += entrePiezas + pie.horizontalAdvance(d.tardo);
    }
    if (indice.data(ModeloAvisos::Carpeta).isValid())
        d.abrir = QRect(x + entrePiezas, y, enlace.horizontalAdvance(textoAbrir()), altoPie);
    // Taking the row's top away makes the height the same wherever the row lies.
    d.alto = d.pie.bottom() + 1 + margenVertical - fila.top();
    return d;
}

QRect DelegadoAvisos::zonaAbrir(const QRect &fila, const QModelIndex &indice) const
{
    return disponer(fila, indice).abrir;
}

QSize DelegadoAvisos::sizeHint(const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    // The height follows from the width the text wraps at: the view's.
    int ancho = opcion.rect.width();
    // The viewport leaves out the scroll bar and frame, so the text is measured at the width the
    // rows really have.
    if (const auto *vista = qobject_cast<const QAbstractItemView *>(opcion.widget))
        ancho = vista->viewport()->width();
    return {ancho, disponer(QRect(0, 0, ancho, 0), indice).alto};
}

void DelegadoAvisos::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    const Disposicion d = disponer(opcion.rect, indice);
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing);

    // Centres the symbol in its column: (20 - 15) / 2 gives 2 pixels on the left.
    const QRect caja(d.icono.left() + (anchoIcono - ladoIcono) / 2, d.icono.top() + (d.icono.height() - ladoIcono) / 2,
                     ladoIcono, ladoIcono);
    Simbolos::pintar(*pintor, caja, indice.data(ModeloAvisos::Icono).toString(),
                     colorDe(indice.data(ModeloAvisos::Estado).toInt()));

    // Titles and status lines come from the runs and are drawn as plain text.
    pintor->setFont(Letra::boton());
    pintor->setPen(Colores::texto());
    // Font and wrap option must be those `altoEnvuelto` measured with in `disponer`, or the lines
    // break elsewhere and no longer fit the rectangle. The status line below follows the same
    // rule.
    pintor->drawText(d.titulo, indice.data(ModeloAvisos::Titulo).toString(), envolver());
    pintor->setFont(Letra::pequena());
    pintor->setPen(Colores::textoSecundario());
    pintor->drawText(d.detalle, indice.data(ModeloAvisos::Detalle).toString(), envolver());

    pintor->setFont(letraPie());
    pintor->setPen(Colores::textoTerciario());
    const QFontMetrics pie(letraPie());
    QRect resto = d.pie;
    pintor->drawText(resto, Qt::AlignLeft | Qt::AlignVCenter, d.cuando);
    // Repeats the step `disponer` took to reserve room for the duration; the two must change
    // together or the duration would run into the link.
    resto.setLeft(resto.left() + pie.horizontalAdvance(d.cuando) + entrePiezas);
    if (!d.tardo.isEmpty())
        pintor->drawText(resto, Qt::AlignLeft | Qt::AlignVCenter, d.tardo);
    if (!d.abrir.isEmpty()) {
        pintor->setFont(Letra::pequena());
        pintor->setPen(opcion.palette.color(QPalette::Link));
        pintor->drawText(d.abrir, Qt::AlignLeft | Qt::AlignVCenter, textoAbrir());
    }

    pintor->setPen(QPen(Colores::separador(), 1));
    const int abajo = opcion.rect.bottom();
    // The half pixel centres the one-pixel pen on the row's last pixel line; on a whole coordinate
    // antialiasing would smear it over two.
    pintor->drawLine(QPointF(opcion.rect.left() + inicioDivisoria, abajo + 0.5), QPointF(opcion.rect.right() + 1, abajo + 0.5));
    pintor->restore();
}

bool DelegadoAvisos::editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                                 const QModelIndex &indice)
{
    // A release refreshes the cursor as a move does, but only a left release on the link emits
    // `abrir`. It then returns true, which keeps the click from the base class.
    if (evento->type() == QEvent::MouseMove || evento->type() == QEvent::MouseButtonRelease) {
        const auto *raton = static_cast<QMouseEvent *>(evento);
        const bool encima = zonaAbrir(opcion.rect, indice).contains(raton->position().toPoint());
        if (auto *vista = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(opcion.widget))) {
            if (encima)
                vista->viewport()->setCursor(Qt::PointingHandCursor);
            else
                vista->viewport()->unsetCursor();
        }
        if (evento->type() == QEvent::MouseButtonRelease && raton->button() == Qt::LeftButton && encima) {
            Q_EMIT abrir(indice.data(ModeloAvisos::Carpeta).toString());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(evento, modelo, opcion, indice);
}
