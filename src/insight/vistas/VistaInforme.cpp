/*
 * Builds a fixed-size sheet from one report, once, in the constructor: heading, scrolling body,
 * separator and footer. Optional parts the report lacks get no widget, and an empty list of cards
 * gets no grid. The cross and the Cerrar button both end in the alCerrar callback. A palette
 * change is passed down to the cards and bars, which are told whether the background is now dark.
 */
#include "insight/vistas/VistaInforme.h"

#include "core/Modelo.h"
#include "insight/vistas/FilaBarra.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "insight/vistas/TarjetaInforme.h"
#include "platform/Escritorio.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using PiezasDeHoja::etiqueta;

// datos is filled before the body runs, because cabecera, cuerpo and pie read it while they build.
// Only the body has a stretch, so spare height goes there and not to the heading or footer.
VistaInforme::VistaInforme(Informe informe, Modelo &modelo, std::function<void()> cerrar, QWidget *padre)
    : QWidget(padre), datos(std::move(informe)), m(modelo), alCerrar(std::move(cerrar))
{
    setFixedSize(ancho, alto);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(cabecera());
    pila->addWidget(cuerpo(), 1);
    pila->addWidget(PiezasDeHoja::linea(this));
    pila->addWidget(pie());
}

bool VistaInforme::oscuro() const
{
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return palette().color(QPalette::Window).lightness() < 128;
}

int VistaInforme::columnasPara(int anchoDisponible)
{
    // n cards need n widths but only n − 1 gaps, so one gap is added before dividing by card plus
    // gap. With cards of 200 and gaps of 12, 668 pixels give 680 / 212, which is 3 columns.
    return std::max(1, (anchoDisponible + espacioTarjetas) / (TarjetaInforme::anchoMinimo + espacioTarjetas));
}

QWidget *VistaInforme::cabecera()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(margen, 24, margen, 18);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(3);
    QLabel *titulo = etiqueta(datos.titulo, Letra::titulo(), Colores::texto(), w);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setWordWrap(true);
    columna->addWidget(titulo);
    if (datos.subtitulo) {
        QLabel *sub = etiqueta(*datos.subtitulo, Letra::normal(), Colores::textoSecundario(), w);
        sub->setObjectName(QStringLiteral("subtitulo"));
        sub->setWordWrap(true);
        columna->addWidget(sub);
    }
    fila->addLayout(columna, 1);
    fila->setAlignment(columna, Qt::AlignTop);

    auto *cruz = PiezasDeHoja::cruz(w, [this] {
        // Calling an empty std::function throws, so a sheet built without a callback ignores the
        // click.
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(cruz, 0, Qt::AlignTop);
    return w;
}

QWidget *VistaInforme::cuerpo()
{
    auto *zona = new QScrollArea(this);
    zona->setObjectName(QStringLiteral("cuerpo"));
    zona->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long labels wrap and need no sideways
    // scrolling.
    zona->setWidgetResizable(true);
    zona->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zona->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    zona->viewport()->setAutoFillBackground(false);

    auto *contenido = new QWidget;
    contenido->setAutoFillBackground(false);
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(margen, 0, margen, 24);
    columna->setSpacing(26);
    if (!datos.tarjetas.isEmpty())
        columna->addWidget(rejillaDeTarjetas());
    for (const Informe::BloqueBarras &b : std::as_const(datos.bloques))
        columna->addWidget(bloque(b));
    if (datos.nota) {
        columna->addSpacing(4);
        QLabel *nota = etiqueta(*datos.nota, Letra::pequena(), Colores::textoSecundario(), contenido);
        nota->setObjectName(QStringLiteral("nota"));
        nota->setWordWrap(true);
        nota->setTextInteractionFlags(Qt::TextSelectableByMouse);
        columna->addWidget(nota);
    }
    // Takes the leftover height, so a short report stays at the top.
    columna->addStretch(1);
    // The scroll area takes ownership of the content, which was created without a parent.
    zona->setWidget(contenido);
    return zona;
}

QWidget *VistaInforme::rejillaDeTarjetas()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("tarjetas"));
    auto *rejilla = new QGridLayout(w);
    rejilla->setContentsMargins(0, 0, 0, 0);
    rejilla->setHorizontalSpacing(espacioTarjetas);
    rejilla->setVerticalSpacing(espacioTarjetas);
    // The sheet has one width, so the columns are known when it is built.
    const int columnas = columnasPara(ancho - 2 * margen);
    // Cards fill row by row: with three columns, the card at index 4 goes to row 1, column 1.
    for (int i = 0; i < datos.tarjetas.size(); ++i)
        rejilla->addWidget(new TarjetaInforme(datos.tarjetas.at(i), oscuro(), w), i / columnas, i % columnas);
    // Columns without a card get the same stretch, so a single card keeps one column's width and
    // does not spread over the row.
    for (int c = 0; c < columnas; ++c)
        rejilla->setColumnStretch(c, 1);
    return w;
}

QWidget *VistaInforme::bloque(const Informe::BloqueBarras &b)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("bloque"));
    auto *columna = new QVBoxLayout(w);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(11);
    columna->addWidget(etiqueta(b.titulo, Letra::seccion(), Colores::texto(), w));
    if (b.pie)
        columna->addWidget(etiqueta(*b.pie, Letra::pequena(), Colores::textoSecundario(), w));
    if (!b.barras.isEmpty()) {
        auto *barras = new QVBoxLayout;
        barras->setSpacing(9);
        for (const Informe::Barra &barra : b.barras)
            barras->addWidget(new FilaBarra(barra, oscuro(), w));
        columna->addLayout(barras);
    }
    return w;
}

QWidget *VistaInforme::pie()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(margen, 16, margen, 16);
    fila->setSpacing(12);
    if (datos.fichero) {
        auto *b = new QPushButton(QStringLiteral("Abrir el informe completo"), w);
        b->setFont(Letra::normal());
        // In a dialog, a focused auto-default button takes over Return. With it off here and on
        // the folder button, Return stays with Cerrar.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, &VistaInforme::abrirFichero);
        fila->addWidget(b);
    }
    if (datos.carpeta) {
        auto *b = new QPushButton(QStringLiteral("Abrir la carpeta"), w);
        b->setFont(Letra::normal());
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, &VistaInforme::abrirCarpeta);
        fila->addWidget(b);
    }
    fila->addStretch(1);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), w);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setFont(Letra::boton());
    // Return closes the sheet once it sits in its dialog.
    cerrar->setDefault(true);
    connect(cerrar, &QPushButton::clicked, this, [this] {
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(cerrar);
    return w;
}

const QString VistaInforme::kSinFichero
    = QStringLiteral("No encuentro el fichero del informe: se ha movido o borrado. Pide el informe otra vez para "
                     "crearlo de nuevo.");

void VistaInforme::abrirFichero()
{
    // Only a file that is there goes to the desktop, whose opener would
    // otherwise complain in a window of its own; a file that is gone is
    // said here.
    if (!datos.fichero)
        return;
    // isFile is also false for a folder at that path, which then gets the same message.
    if (QFileInfo(*datos.fichero).isFile())
        Escritorio::actual().abrir(QUrl::fromLocalFile(*datos.fichero));
    else
        Alerta::abrir(this, kSinFichero);
}

void VistaInforme::abrirCarpeta()
{
    if (datos.carpeta)
        m.abrirEnFinder(*datos.carpeta);
}

void VistaInforme::changeEvent(QEvent *evento)
{
    QWidget::changeEvent(evento);
    // The event arrives once the new palette is in place, so oscuro already answers for the new
    // colours.
    if (evento->type() == QEvent::PaletteChange)
        repintarColores();
}

void VistaInforme::repintarColores()
{
    const bool o = oscuro();
    // findChildren searches the whole tree, so it reaches the bars and cards nested in the scroll
    // area without the sheet keeping pointers to them.
    for (FilaBarra *f : findChildren<FilaBarra *>())
        f->ponerOscuro(o);
    for (TarjetaInforme *t : findChildren<TarjetaInforme *>())
        t->ponerOscuro(o);
}
