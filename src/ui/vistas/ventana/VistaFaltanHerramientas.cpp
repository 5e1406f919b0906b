/*
 * Lays out a centred column with a symbol, a title, the explanation and a line of advice. Only the
 * explanation changes afterwards: ponerFalta keeps the list of names and rewrites the text through
 * explicacion, both from the constructor and whenever the window calls it again.
 */
#include "ui/vistas/ventana/VistaFaltanHerramientas.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 16;
constexpr int ladoSimbolo = 54;
constexpr int anchoTexto = 520;

void colorear(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

} // namespace

VistaFaltanHerramientas::VistaFaltanHerramientas(const QStringList &falta, QWidget *padre)
    : QWidget(padre), texto(new QLabel)
{
    auto *columna = new QVBoxLayout(this);
    columna->setSpacing(separacion);
    // This stretch and its equal at the end share the spare height, which centres the column
    // vertically.
    columna->addStretch(1);

    auto *simbolo = new QLabel;
    simbolo->setPixmap(Simbolos::icono(QStringLiteral("wrench.and.screwdriver"), Colores::naranja())
                           .pixmap(QSize(ladoSimbolo, ladoSimbolo)));
    columna->addWidget(simbolo, 0, Qt::AlignHCenter);

    auto *titulo = new QLabel(QStringLiteral("Falta una pieza"));
    titulo->setFont(Letra::titulo());
    columna->addWidget(titulo, 0, Qt::AlignHCenter);

    texto->setFont(Letra::normal());
    texto->setTextFormat(Qt::PlainText);
    texto->setAlignment(Qt::AlignHCenter);
    texto->setWordWrap(true);
    texto->setMaximumWidth(anchoTexto);
    colorear(texto, Colores::textoSecundario());
    // A wrapping label only gets its height for the width it is given when
    // its row lets it take that width; centred alone it would be cut short.
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    texto->setSizePolicy(politica);
    auto *fila = new QHBoxLayout;
    fila->addStretch(1);
    // With 100 against 1 and 1 the text gets nearly the whole row until it reaches its maximum. In
    // a row of 600 pixels it stops at 520 and the side stretches share the other 80.
    fila->addWidget(texto, 100);
    fila->addStretch(1);
    columna->addLayout(fila);

    auto *consejo = new QLabel(QStringLiteral("Díselo a Tavro y te lo deja instalado."));
    consejo->setFont(Letra::pequena());
    colorear(consejo, Colores::textoSecundario());
    columna->addWidget(consejo, 0, Qt::AlignHCenter);

    columna->addStretch(1);
    ponerFalta(falta);
}

void VistaFaltanHerramientas::ponerFalta(const QStringList &falta)
{
    nombres = falta;
    texto->setText(explicacion(falta));
}

// Two names read "A y B" and three "A y B y C". An empty list leaves no name in the sentence;
// VistaPrincipal starts the view that way and fills it in before showing it.
QString VistaFaltanHerramientas::explicacion(const QStringList &falta)
{
    return QStringLiteral("Esta app se apoya en ") + falta.join(QStringLiteral(" y "))
           + QStringLiteral(", que no encuentro en el Mac.");
}
