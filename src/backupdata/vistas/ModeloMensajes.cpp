#include "backupdata/vistas/ModeloMensajes.h"

#include "core/Color.h"
#include "core/Texto.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/PinturasEmoji.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr int kMargen = 16;       // around the column of bubbles
constexpr int kHueco = 60;        // least room left beside a bubble
constexpr int kDentroX = 12;
constexpr int kDentroY = 8;
constexpr int kEntre = 6;         // between two messages
// Lines break between words; a word longer than the bubble is cut at its edge.
constexpr int kFlags = Qt::TextWordWrap;

QFont fuenteHora()
{
    return Letra::sistema(10);
}

// A bubble shows at most what this many letters cost to lay out and draw
// (an emoji costs forty): wrapping a message of a megabyte, or of thousands of
// emoji, on every paint would hold the window. The whole message is still
// what is copied, and what the link under a cut bubble opens.
constexpr qsizetype kMostrados = 20000;

// Where the text of a message is cut for its bubble; its size when it is not.
qsizetype corte(const QString &texto)
{
    if (texto.size() <= kMostrados / Texto::kCosteEmoji)
        return texto.size();
    return Texto::hastaCoste(texto, 0, kMostrados);
}

QString mostrado(const QModelIndex &indice)
{
    const QString texto = indice.data(Qt::DisplayRole).toString();
    qsizetype fin = corte(texto);
    if (fin == texto.size())
        return texto;
    // Never between an accent and its letter, nor inside an emoji or a flag:
    // only what comes just before the cut decides where a character ends.
    QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texto.constData(),
                                int(std::min(texto.size(), fin + 32)));
    limites.setPosition(int(fin));
    if (!limites.isAtBoundary())
        fin = limites.toPreviousBoundary();
    return texto.left(std::max<qsizetype>(fin, 0)) + QStringLiteral(" […]");
}

}

void ModeloMensajes::poner(QList<Mensaje> mensajes)
{
    beginResetModel();
    lista = std::move(mensajes);
    endResetModel();
}

int ModeloMensajes::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(lista.size());
}

QVariant ModeloMensajes::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= lista.size())
        return {};
    const Mensaje &m = lista.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
        return m.texto;
    case rolMio:
        return m.mio;
    case rolCuando:
        return m.cuando;
    default:
        return {};
    }
}

DelegadoBurbuja::DelegadoBurbuja(QListView *v)
    : QStyledItemDelegate(v), vista(v)
{
}

const QString DelegadoBurbuja::kVerEntero = QStringLiteral("Ver el mensaje entero");

bool DelegadoBurbuja::cortado(const QModelIndex &indice)
{
    const QString texto = indice.data(Qt::DisplayRole).toString();
    return corte(texto) < texto.size();
}

QRect DelegadoBurbuja::enlace(const QRect &fila, const QModelIndex &indice) const
{
    if (!cortado(indice))
        return {};
    const QRect b = burbuja(fila, indice);
    const QFontMetrics fm(fuenteEnlace());
    return QRect(b.left() + kDentroX, b.bottom() - kDentroY - fm.height() + 1, fm.horizontalAdvance(kVerEntero),
                 fm.height());
}

bool DelegadoBurbuja::editorEvent(QEvent *evento, QAbstractItemModel *modelo, const QStyleOptionViewItem &opcion,
                                  const QModelIndex &indice)
{
    if (evento->type() == QEvent::MouseButtonRelease) {
        const auto *raton = static_cast<QMouseEvent *>(evento);
        if (raton->button() == Qt::LeftButton && enlace(opcion.rect, indice).contains(raton->position().toPoint())) {
            Q_EMIT verEntero(indice);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(evento, modelo, opcion, indice);
}

QFont DelegadoBurbuja::fuenteEnlace()
{
    QFont f = Letra::normal();
    f.setUnderline(true);
    return f;
}

int DelegadoBurbuja::anchoMaximo() const
{
    return qMax(120, vista->viewport()->width() - 2 * kMargen - kHueco);
}

QSize DelegadoBurbuja::medirTexto(const QModelIndex &indice) const
{
    const int ancho = anchoMaximo();
    if (ancho != anchoMedido) {
        medidas.clear();
        anchoMedido = ancho;
    }
    const auto it = medidas.constFind(indice.row());
    if (it != medidas.cend())
        return *it;
    const QString texto = mostrado(indice);
    const QFontMetrics fm(Letra::normal());
    ParrafoConEmoji *conEmoji = parrafo(indice, texto);
    QSize s = conEmoji ? conEmoji->medir(anchoDeTexto())
                       : fm.boundingRect(QRect(0, 0, anchoDeTexto(), 1 << 24), kFlags, texto).size();
    s.setWidth(qBound(8, s.width(), anchoDeTexto()));
    s.setHeight(qMax(s.height(), fm.height()));
    if (cortado(indice)) {
        // The link to the whole message, on a line of its own under the cut text.
        const QFontMetrics enlace(fuenteEnlace());
        s.setWidth(qMax(s.width(), qMin(enlace.horizontalAdvance(kVerEntero), anchoDeTexto())));
        s.rheight() += enlace.height();
    }
    medidas.insert(indice.row(), s);
    return s;
}

QRect DelegadoBurbuja::burbuja(const QRect &fila, const QModelIndex &indice) const
{
    const QSize t = medirTexto(indice);
    const QSize b(t.width() + 2 * kDentroX, t.height() + 2 * kDentroY);
    const bool mio = indice.data(ModeloMensajes::rolMio).toBool();
    const int x = mio ? fila.right() - kMargen - b.width() + 1 : fila.left() + kMargen;
    const int y = fila.top() + (indice.row() == 0 ? kMargen : kEntre / 2);
    return QRect(QPoint(x, y), b);
}

QRect DelegadoBurbuja::zonaDeTexto(const QRect &fila, const QModelIndex &indice) const
{
    QRect zona = burbuja(fila, indice).adjusted(kDentroX, kDentroY, -kDentroX, -kDentroY);
    if (const QRect aEntero = enlace(fila, indice); !aEntero.isNull())
        zona.setBottom(aEntero.top() - 1);
    return zona;
}

int DelegadoBurbuja::anchoDeTexto() const
{
    return anchoMaximo() - 2 * kDentroX;
}

QSize DelegadoBurbuja::sizeHint(const QStyleOptionViewItem &, const QModelIndex &indice) const
{
    const QSize t = medirTexto(indice);
    const int arriba = indice.row() == 0 ? kMargen : kEntre / 2;
    const int abajo = indice.row() == indice.model()->rowCount() - 1 ? kMargen : kEntre / 2;
    const int alto = arriba + t.height() + 2 * kDentroY + 2 + QFontMetrics(fuenteHora()).height() + abajo;
    return QSize(vista->viewport()->width(), alto);
}

void DelegadoBurbuja::paint(QPainter *p, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    p->save();
    // Stacked combining marks reach far above and below their letter: they
    // stay in their own row, never over the neighbouring bubbles.
    p->setClipRect(opcion.rect, Qt::IntersectClip);
    p->setRenderHint(QPainter::Antialiasing);
    const bool mio = indice.data(ModeloMensajes::rolMio).toBool();
    const QRect b = burbuja(opcion.rect, indice);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(b), 14, 14);
    const QColor relleno = mio ? Color::hex(0x2A78D6) : Colores::conOpacidad(Colores::texto(), 0.08);
    p->fillPath(forma, relleno);
    if (opcion.state & QStyle::State_Selected)
        p->fillPath(forma, Colores::conOpacidad(Colores::acento(), 0.35));
    const QRect zona = zonaDeTexto(opcion.rect, indice);
    if (const QRect aEntero = enlace(opcion.rect, indice); !aEntero.isNull()) {
        p->setFont(fuenteEnlace());
        p->setPen(mio ? QColor(Qt::white) : Colores::acento());
        p->drawText(aEntero, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kVerEntero);
    }
    pintarTexto(p, zona, indice, mio ? QColor(Qt::white) : Colores::texto());
    p->setFont(fuenteHora());
    p->setPen(Colores::textoTerciario());
    // The time is often wider than a short bubble: it may run past it
    // towards the middle, never off the row.
    const int izquierda = opcion.rect.left() + kMargen;
    const QRect hora(izquierda, b.bottom() + 3, opcion.rect.right() - kMargen - izquierda,
                     QFontMetrics(fuenteHora()).height());
    const QRect horaMia = mio ? hora : QRect(b.left(), hora.top(), hora.right() - b.left(), hora.height());
    p->drawText(horaMia, (mio ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine,
                indice.data(ModeloMensajes::rolCuando).toString());
    p->restore();
}

ParrafoConEmoji *DelegadoBurbuja::parrafo(const QModelIndex &indice, const QString &texto) const
{
    const int n = indice.row();
    auto hay = conEmoji.constFind(n);
    if (hay == conEmoji.cend()) {
        const bool candidato = std::any_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() >= 0x2000; });
        if (candidato && !letras) {
            letras = TextoConEmoji::letras(Letra::normal());
            medidasEmoji = TextoConEmoji::medir(Letra::normal());
            if (medidasEmoji.enColor) {
                pinturas = new PinturasEmoji(TextoConEmoji::letraDeEmoji(medidasEmoji),
                                             const_cast<DelegadoBurbuja *>(this));
                connect(pinturas, &PinturasEmoji::llegaron, vista->viewport(), qOverload<>(&QWidget::update));
            }
        }
        hay = conEmoji.insert(n, candidato && medidasEmoji.enColor && TextoConEmoji::tieneEmoji(texto, *letras));
    }
    if (!*hay)
        return nullptr;
    if (ParrafoConEmoji *hecho = parrafos.object(n))
        return hecho;
    auto *nuevo = new ParrafoConEmoji(texto, Letra::normal(), *letras, medidasEmoji, pinturas);
    parrafos.insert(n, nuevo);
    return nuevo;
}

void DelegadoBurbuja::pintarTexto(QPainter *p, const QRect &zona, const QModelIndex &indice,
                                  const QColor &tinta) const
{
    const QString texto = mostrado(indice);
    p->setFont(Letra::normal());
    p->setPen(tinta);
    if (ParrafoConEmoji *conEmoji = parrafo(indice, texto))
        conEmoji->pintar(p, zona);
    else
        p->drawText(zona, kFlags, texto);
}
