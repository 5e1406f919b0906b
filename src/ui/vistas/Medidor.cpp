/*
 * Stacks a caption, a figure, a thin bar and a note, and keeps each in step with the value it
 * stands for. The constructor builds the widgets, puts them in the layout and then runs the same
 * setters a caller uses later. Icon name, proportion, colour and note are kept beside the widgets,
 * because the widgets hold only what those became: a pixmap, a rounded step, a palette, a plain
 * string. changeEvent() brings an unset colour up to date when the palette changes.
 */
#include "ui/vistas/Medidor.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BarraFina.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The bar counts in whole steps: a proportion of 0.4567 becomes step 457 of 1000.
constexpr int pasos = 1000;
constexpr int anchoBarra = 190;
constexpr int anchoMinimoBarra = 126;
constexpr int altoBarra = 6;

QLabel *secundaria(const QString &texto)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Letra::pequena());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Colores::textoSecundario());
    l->setPalette(p);
    return l;
}

// The bar asks for its full width, and gives up to a third of it on a
// card that has less room: three gauges then still fit side by side.
class Barra : public BarraFina
{
public:
    Barra()
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMaximumWidth(anchoBarra);
        setFixedHeight(altoBarra);
    }

    QSize sizeHint() const override { return {anchoBarra, altoBarra}; }
    QSize minimumSizeHint() const override { return {anchoMinimoBarra, altoBarra}; }
};

} // namespace

Medidor::Medidor(const QString &icono, const QString &titulo, const QString &texto,
                 std::optional<double> proporcion, const QColor &color, const std::optional<QString> &pie,
                 QWidget *padre)
    : QWidget(padre), nombreIcono(icono), simbolo(new QLabel), etiqueta(secundaria(titulo)),
      cifra(new QLabel(texto)), barra(new Barra), nota(secundaria({}))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(6);

    auto *rotulo = new QHBoxLayout;
    rotulo->setSpacing(5);
    rotulo->addWidget(simbolo);
    rotulo->addWidget(etiqueta);
    rotulo->addStretch();
    pila->addLayout(rotulo);

    cifra->setTextFormat(Qt::PlainText);
    cifra->setFont(Letra::sistema(25, QFont::DemiBold));
    pila->addWidget(cifra);

    barra->setRange(0, pasos);
    barra->setTextVisible(false);
    pila->addWidget(barra);

    nota->setWordWrap(true);
    pila->addWidget(nota);
    // Given more height than it needs, the gauge keeps its lines together.
    pila->addStretch();

    // These come after the layout has given every widget a parent: showing the bar or the note
    // without one would open it as a window of its own.
    pintarIcono();
    setColor(color);
    setProporcion(proporcion);
    setPie(pie);
}

QString Medidor::icono() const { return nombreIcono; }
QString Medidor::titulo() const { return etiqueta->text(); }
QString Medidor::texto() const { return cifra->text(); }
std::optional<double> Medidor::proporcion() const { return valor; }
QColor Medidor::color() const { return tinta; }
std::optional<QString> Medidor::pie() const { return textoPie; }

void Medidor::setIcono(const QString &icono)
{
    nombreIcono = icono;
    pintarIcono();
}

void Medidor::setTitulo(const QString &titulo)
{
    etiqueta->setText(titulo);
}

void Medidor::setTexto(const QString &texto)
{
    cifra->setText(texto);
}

void Medidor::setProporcion(std::optional<double> proporcion)
{
    // Kept as given, so proporcion() returns 1.4 where the bar shows full.
    valor = proporcion;
    barra->setVisible(proporcion.has_value());
    // With nothing to show, the bar keeps its last step while hidden.
    if (!proporcion)
        return;
    // NaN has no place on the bar; it reads as nothing measured.
    const double p = std::isnan(*proporcion) ? 0.0 : std::clamp(*proporcion, 0.0, 1.0);
    barra->setValue(int(std::lround(p * pasos)));
}

void Medidor::setColor(const QColor &color)
{
    // This stays invalid when no colour was given; changeEvent() tells by that whether to take the
    // accent again.
    tinta = color;
    QPalette p = barra->palette();
    p.setColor(QPalette::Highlight, color.isValid() ? color : palette().color(QPalette::Highlight));
    barra->setPalette(p);
}

void Medidor::setPie(const std::optional<QString> &pie)
{
    textoPie = pie;
    nota->setText(pie.value_or(QString()));
    // An empty note counts as a note and stays visible; only nothing hides it.
    nota->setVisible(pie.has_value());
}

void Medidor::pintarIcono()
{
    // The symbol is as tall as a line of the caption beside it.
    const int lado = QFontMetrics(Letra::pequena()).height();
    simbolo->setFixedSize(lado, lado);
    simbolo->setPixmap(Simbolos::imagen(nombreIcono, Colores::textoSecundario(), lado, devicePixelRatioF()));
}

void Medidor::changeEvent(QEvent *evento)
{
    // Without a colour of its own the bar follows the accent of the palette.
    if (evento->type() == QEvent::PaletteChange && !tinta.isValid())
        setColor(tinta);
    QWidget::changeEvent(evento);
}
