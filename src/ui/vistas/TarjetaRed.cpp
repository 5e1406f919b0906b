/*
 * Shows three network facts side by side under a warning line. The constructor builds the labels
 * once and every refresh rewrites them from a whole InfoRed, with no state kept between calls. The
 * same static tests decide the red of each fact and, joined together, the warning and the border,
 * so the warning shows exactly when at least one fact is red.
 */
#include "ui/vistas/TarjetaRed.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int margen = 20;
constexpr int ladoSimbolo = 22;
constexpr int anchoCajaSimbolo = 28;
constexpr qreal opacidadBorde = 0.45;

QLabel *texto(const QFont &fuente, const QColor &color)
{
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The label's palette is copied, changed and set again, so its other colours stay as they were.
void colorear(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

} // namespace

TarjetaRed::TarjetaRed(QWidget *padre) : Tarjeta(padre), aviso(new QWidget)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(margen, margen, margen, margen);
    pila->setSpacing(0);

    aviso->setObjectName(QStringLiteral("aviso"));
    auto *lineaAviso = new QHBoxLayout(aviso);
    lineaAviso->setContentsMargins(0, 0, 0, 10);
    lineaAviso->setSpacing(6);
    // The sign is as tall as the line of small text beside it, so it follows the font if that
    // changes.
    const int lado = QFontMetrics(Letra::pequena()).height();
    auto *signo = new QLabel;
    signo->setFixedSize(lado, lado);
    signo->setPixmap(Simbolos::imagen(QStringLiteral("exclamationmark.triangle.fill"), Colores::rojoAviso(), lado));
    lineaAviso->addWidget(signo);
    auto *frase = texto(Letra::pequena(), Colores::rojoAviso());
    frase->setText(QStringLiteral("Revisa la conexión de este iPhone"));
    lineaAviso->addWidget(frase);
    lineaAviso->addStretch();
    pila->addWidget(aviso);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(26);
    operador = dato(QStringLiteral("operador"), QStringLiteral("Operador"));
    sim = dato(QStringLiteral("sim"), QStringLiteral("Tarjeta SIM"));
    wifi = dato(QStringLiteral("wifi"), QStringLiteral("WiFi"));
    // Each fact becomes a symbol beside a column of its three lines. The labels are created
    // without a parent and get this card as theirs once the row joins the main layout.
    for (const Dato *d : {&operador, &sim, &wifi}) {
        auto *par = new QHBoxLayout;
        par->setSpacing(11);
        par->addWidget(d->simbolo, 0, Qt::AlignVCenter);
        auto *columna = new QVBoxLayout;
        columna->setSpacing(1);
        columna->addWidget(d->titulo);
        columna->addWidget(d->valor);
        columna->addWidget(d->extra);
        par->addLayout(columna);
        fila->addLayout(par);
    }
    fila->addStretch();
    pila->addLayout(fila);

    // Comes last because it fills all three facts and changes the visibility of widgets that must
    // already be inside the card: a widget without a parent would open as a window of its own. It
    // also gives the card contents before the first real reading.
    mostrar(InfoRed());
}

// Object names derive from `nombre`: "sim" names the value label, "sim-simbolo" the symbol and
// "sim-extra" the extra line. Value, symbol and extra stay blank until `poner` fills them.
TarjetaRed::Dato TarjetaRed::dato(const QString &nombre, const QString &titulo)
{
    Dato d{new QLabel, texto(Letra::pequena(), Colores::textoSecundario()), texto(Letra::boton(), Colores::texto()),
           texto(Letra::pequena(), Colores::textoSecundario())};
    d.simbolo->setFixedSize(anchoCajaSimbolo, ladoSimbolo);
    d.simbolo->setAlignment(Qt::AlignCenter);
    d.titulo->setText(titulo);
    d.simbolo->setObjectName(nombre + QStringLiteral("-simbolo"));
    d.valor->setObjectName(nombre);
    d.extra->setObjectName(nombre + QStringLiteral("-extra"));
    return d;
}

void TarjetaRed::poner(Dato &d, const QString &simbolo, const QString &valor, const QString &extra, bool malo)
{
    const QColor tinta = malo ? Colores::rojoAviso() : Colores::acento();
    d.simbolo->setPixmap(Simbolos::imagen(simbolo, tinta, ladoSimbolo));
    // A pixmap does not tell which symbol it was drawn from, so the name is kept beside it as a
    // property.
    d.simbolo->setProperty("simbolo", simbolo);
    d.valor->setText(valor);
    colorear(d.valor, malo ? Colores::rojoAviso() : Colores::texto());
    d.extra->setText(extra);
    // Hiding the empty line takes it out of the layout, so the column closes up around title and
    // value.
    d.extra->setVisible(!extra.isEmpty());
}

// Looks for the word anywhere in the status and in any case, so "SIM Lista" counts as ready; an
// empty status does not.
bool TarjetaRed::simLista(const InfoRed &red)
{
    return red.simEstado.toLower().contains(QStringLiteral("lista"));
}

bool TarjetaRed::operadorMalo(const InfoRed &red)
{
    // Airplane mode counts even when a carrier name is still present.
    return red.avion || red.operador.isEmpty() || red.operador == QStringLiteral("Desconocido");
}

bool TarjetaRed::hayAlgo(const InfoRed &red)
{
    return operadorMalo(red) || !simLista(red) || !red.wifiOn;
}

void TarjetaRed::mostrar(const InfoRed &red)
{
    const bool atencion = hayAlgo(red);
    aviso->setVisible(atencion);
    // The border is turned off through opacity 0, which relies on the base card drawing nothing
    // for a colour with zero alpha.
    setBorde(Colores::conOpacidad(Colores::rojoAviso(), atencion ? opacidadBorde : 0.0));

    // Airplane mode is applied after the carrier name and replaces it, so its text wins whether or
    // not a carrier is known.
    QString valorOperador = red.operador.isEmpty() ? QStringLiteral("Sin red") : red.operador;
    if (red.avion)
        valorOperador = QStringLiteral("Modo avión");
    poner(operador, red.avion ? QStringLiteral("airplane") : QStringLiteral("antenna.radiowaves.left.and.right"),
          valorOperador, red.telefono, operadorMalo(red));
    poner(sim, simLista(red) ? QStringLiteral("simcard") : QStringLiteral("simcard.fill"),
          red.simEstado.isEmpty() ? QStringLiteral("—") : red.simEstado, QString(), !simLista(red));
    poner(wifi, red.wifiOn ? QStringLiteral("wifi") : QStringLiteral("wifi.slash"),
          red.wifiOn ? QStringLiteral("Encendido") : QStringLiteral("Apagado"), QString(), !red.wifiOn);
}
