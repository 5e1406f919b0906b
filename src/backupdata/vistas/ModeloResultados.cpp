/*
 * Turns the hits of a search into one flat list of rows, headers mixed with hits, and draws them.
 * The model keeps the hits as they came, and its rows only point into them by index, so both lists
 * are always rebuilt together. The delegate learns what a row is and what it shows through the
 * model's roles. Measuring and painting both break the extract with the same helper, so their
 * fonts, widths and gaps have to change together.
 */
#include "backupdata/vistas/ModeloResultados.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

// Hits keep their incoming order inside a group, while the groups follow `kGrupos`. A hit whose
// `tipo` is in no group gets no row, yet `total()` still counts it.
void ModeloResultados::poner(const QList<ResultadoGlobal> &resultados)
{
    beginResetModel();
    todos = resultados;
    filas.clear();
    for (const QString &grupo : BuscadorGlobal::kGrupos) {
        QList<int> delGrupo;
        for (int i = 0; i < todos.size(); ++i) {
            if (todos.at(i).tipo == grupo)
                delGrupo.append(i);
        }
        if (delGrupo.isEmpty())
            continue;
        // The count is taken before the cap: 45 hits give a header saying 45 and 30 rows below it.
        // The -1 is what marks the row as a header.
        filas.append({cabecera(grupo, int(delGrupo.size())), -1});
        for (int i = 0; i < delGrupo.size() && i < kFilasPorGrupo; ++i)
            filas.append({QString(), delGrupo.at(i)});
    }
    endResetModel();
}

QString ModeloResultados::cabecera(const QString &grupo, int cuantos)
{
    // A name of a program stays as it is: "WhatsApp (3)", never "WhatsApps".
    const QString titulo = grupo == QStringLiteral("WhatsApp") ? grupo : grupo + QLatin1Char('s');
    return titulo + QStringLiteral(" (") + QString::number(cuantos) + QLatin1Char(')');
}

const ResultadoGlobal *ModeloResultados::resultado(int fila) const
{
    if (fila < 0 || fila >= filas.size() || filas.at(fila).resultado < 0)
        return nullptr;
    return &todos.at(filas.at(fila).resultado);
}

int ModeloResultados::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(filas.size());
}

QVariant ModeloResultados::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= filas.size())
        return {};
    const Fila &f = filas.at(indice.row());
    // The row is already known to be in range, so null here can only mean a header.
    const ResultadoGlobal *r = resultado(indice.row());
    switch (rol) {
    case rolEsCabecera:
        return !r;
    case Qt::DisplayRole:
        return r ? r->titulo : f.cabecera;
    case rolExtracto:
        return r ? r->extracto : QString();
    case rolIcono:
        return r ? r->icono : QString();
    case Qt::ToolTipRole:
        return r ? r->fichero : QString();
    default:
        return {};
    }
}

namespace {

constexpr int kAltoCabecera = 44;
constexpr int kMargenX = 14;
constexpr int kMargenY = 9;
constexpr int kHueco = 7;

// Up to two lines of the extract, the second cut with "…" when more remains.
QStringList dosLineas(const QString &texto, const QFont &f, int ancho)
{
    QStringList r;
    QTextLayout l(texto, f);
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.setTextOption(o);
    l.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine linea = l.createLine();
        if (!linea.isValid())
            break;
        // The line has no text range until it is given a width, so this comes before `textStart`
        // and `textLength` are read.
        linea.setLineWidth(ancho);
        r << texto.mid(linea.textStart(), linea.textLength()).trimmed();
        // The second line is cut from its own start through all the remaining text, not from its
        // wrapped part, so it fills the width up to the "…".
        if (i == 1 && linea.textStart() + linea.textLength() < texto.size())
            r.last() = QFontMetrics(f).elidedText(texto.mid(linea.textStart()), Qt::ElideRight, ancho);
    }
    l.endLayout();
    return r;
}

}

DelegadoResultado::DelegadoResultado(QAbstractItemView *v)
    : QStyledItemDelegate(v), vista(v)
{
}

QSize DelegadoResultado::sizeHint(const QStyleOptionViewItem &, const QModelIndex &indice) const
{
    const int anchoFila = vista->viewport()->width();
    if (indice.data(ModeloResultados::rolEsCabecera).toBool())
        return QSize(anchoFila, kAltoCabecera);
    const QFontMetrics t(Letra::boton());
    const QFontMetrics e(Letra::pequena());
    const QString extracto = indice.data(ModeloResultados::rolExtracto).toString();
    // Must equal `ancho` in `paint`, or the lines counted here differ from those drawn. In a row
    // 600 wide this gives 600 - 28 - 67 = 505; there the text starts at 52 and the chevron at 573,
    // and 573 - 16 - 52 is 505 too.
    const int anchoTexto = qMax(100, anchoFila - 2 * kMargenX - 26 - 13 - 12 - 16);
    const int lineas = extracto.isEmpty() ? 0 : int(dosLineas(extracto, Letra::pequena(), anchoTexto).size());
    // With a title 20 high and two extract lines of 16: 18 + 20 + 34 + 2 + 7 = 81. The last 7 are
    // the gap below the box, which `paint` leaves unfilled.
    return QSize(anchoFila, 2 * kMargenY + t.height() + lineas * (e.height() + 1) + 2 + kHueco);
}

void DelegadoResultado::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = opcion.rect;
    if (indice.data(ModeloResultados::rolEsCabecera).toBool()) {
        p->setFont(Letra::seccion());
        p->setPen(Colores::texto());
        // Pushing the top down by 12 centres the title in the lower 32 of the 44, nearer to its
        // own hits than to the group above.
        p->drawText(r.adjusted(0, 12, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    indice.data().toString());
        p->restore();
        return;
    }
    const QRect caja = r.adjusted(0, 0, 0, -kHueco);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(caja), 10, 10);
    p->fillPath(forma, Colores::fondoControl());
    if (opcion.state & QStyle::State_MouseOver)
        p->fillPath(forma, Colores::conOpacidad(Colores::acento(), 0.12));
    const QRect dentro = caja.adjusted(kMargenX, kMargenY, -kMargenX, -kMargenY);
    const QRect icono(dentro.left(), dentro.center().y() - 13, 26, 26);
    Simbolos::pintar(*p, QRectF(icono).adjusted(4, 4, -4, -4), indice.data(ModeloResultados::rolIcono).toString(),
                     Colores::acento());
    const QRect chevron(dentro.right() - 12, dentro.center().y() - 6, 12, 12);
    Simbolos::pintar(*p, chevron, QStringLiteral("chevron.right"), Colores::textoTerciario());
    const int x = icono.right() + 13;
    const int ancho = chevron.left() - 16 - x;
    const QFontMetrics t(Letra::boton());
    p->setFont(Letra::boton());
    p->setPen(Colores::texto());
    p->drawText(QRect(x, dentro.top(), ancho, t.height()), Qt::AlignLeft | Qt::TextSingleLine,
                t.elidedText(indice.data().toString(), Qt::ElideRight, ancho));
    const QFontMetrics e(Letra::pequena());
    p->setFont(Letra::pequena());
    p->setPen(Colores::textoSecundario());
    // The 2 under the title and the 1 after each line are the same ones `sizeHint` adds up.
    int y = dentro.top() + t.height() + 2;
    for (const QString &linea : dosLineas(indice.data(ModeloResultados::rolExtracto).toString(), Letra::pequena(), ancho)) {
        p->drawText(QRect(x, y, ancho, e.height()), Qt::AlignLeft | Qt::TextSingleLine, linea);
        y += e.height() + 1;
    }
    p->restore();
}
