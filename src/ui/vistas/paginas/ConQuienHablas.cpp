/*
 * Draws the ranking of chat partners as a grid of name, bar and count. ponerTop throws away the
 * old cells and builds one row per partner, giving each bar its own count and the first partner's.
 * A bar keeps those two numbers rather than a width, and works out its length through anchoBarra
 * whenever it paints, so resizing the page needs no new call to ponerTop.
 */
#include "ui/vistas/paginas/ConQuienHablas.h"

#include "core/Formato.h"
#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kVerdeBarra(0x1B, 0xAF, 0x7A);

// The area a partner's bar grows in, from its leading edge.
class Barra : public QWidget
{
public:
    Barra(int mensajes, int maximo) : mensajes(mensajes), maximo(maximo)
    {
        setFixedHeight(18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("barra"));
    }

    qreal ancho() const { return ConQuienHablas::anchoBarra(width(), mensajes, maximo); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(0, 0, ancho(), height()), 5, 5);
        p.fillPath(forma, kVerdeBarra);
    }

private:
    int mensajes;
    int maximo;
};

// One line that gives up its end when the name is longer than its room.
class Nombre : public QLabel
{
public:
    explicit Nombre(const QString &texto) : QLabel(texto)
    {
        setFont(Letra::normal());
        setTextFormat(Qt::PlainText);
        // The same width for every name makes all the bars start at the same point.
        setFixedWidth(160);
        setObjectName(QStringLiteral("nombre"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

ConQuienHablas::ConQuienHablas(QWidget *padre) : QWidget(padre)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(16, 16, 16, 16);
    pila->setSpacing(10);
    auto *titulo = new QLabel(QStringLiteral("Con quién más hablas"));
    titulo->setFont(Letra::seccion());
    titulo->setTextFormat(Qt::PlainText);
    pila->addWidget(titulo);
    filas = new QGridLayout;
    filas->setHorizontalSpacing(10);
    filas->setVerticalSpacing(10);
    // Only the bars' column takes the spare width; names and counts have fixed widths.
    filas->setColumnStretch(1, 1);
    pila->addLayout(filas);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal ConQuienHablas::anchoBarra(qreal disponible, int mensajes, int maximo)
{
    // At least 1, so that a ranking whose first partner has no messages does not divide by zero.
    const int mayor = std::max(1, maximo);
    // In 300 pixels with a maximum of 200, 50 messages give 75 pixels, while 1 message gives 1.5
    // and is raised to 6. Nothing caps the result at the available width: that rests on no partner
    // having more than the first.
    return std::max(anchoMinimo, disponible * qreal(mensajes) / qreal(mayor));
}

void ConQuienHablas::ponerTop(const QList<TopContacto> &top)
{
    // Deleting a widget also takes it out of the layout, so the rows can be filled again from 0.
    // The list must be emptied with it, or the next call would delete the same cells twice.
    qDeleteAll(celdas);
    celdas.clear();
    // The list comes sorted: the first partner has the most.
    const int maximo = top.isEmpty() ? 1 : std::max(1, top.first().mensajes);
    for (int i = 0; i < top.size(); ++i) {
        auto *nombre = new Nombre(top[i].nombre);
        auto *barra = new Barra(top[i].mensajes, maximo);
        auto *cuenta = new QLabel(Formato::miles(top[i].mensajes));
        cuenta->setObjectName(QStringLiteral("cuenta"));
        cuenta->setFont(Letra::pequena());
        cuenta->setTextFormat(Qt::PlainText);
        cuenta->setFixedWidth(60);
        cuenta->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette secundaria = cuenta->palette();
        secundaria.setColor(QPalette::WindowText, Colores::textoSecundario());
        cuenta->setPalette(secundaria);
        filas->addWidget(nombre, i, 0, Qt::AlignVCenter);
        // Only the vertical alignment is given: a horizontal one would stop the bar's widget from
        // filling its column, and its width is what the bar is measured against.
        filas->addWidget(barra, i, 1, Qt::AlignVCenter);
        filas->addWidget(cuenta, i, 2, Qt::AlignVCenter);
        celdas << nombre << barra << cuenta;
        // A child added to a parent already on screen starts hidden, so each cell is shown
        // explicitly.
        for (QWidget *w : {static_cast<QWidget *>(nombre), static_cast<QWidget *>(barra), static_cast<QWidget *>(cuenta)})
            w->show();
    }
}

void ConQuienHablas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(forma, Colores::fondoControl());
}
