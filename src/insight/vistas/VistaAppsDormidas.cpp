/*
 * Shows the apps that have gone unused for months and lets the user filter, mark and remove them
 * together. The list, the marks, the texts and the progress belong to EstadoDormidas; the search
 * field, the check box and the marking buttons only call it. Its cambiado signal and that of
 * Modelo both lead to alCambiar, which refreshes the cards, the page, the footer and the button. A
 * removal goes through pedirDesinstalar to EstadoDormidas::desinstalar, and its result comes back
 * as datos->mensaje(), which alCambiar shows as an alert.
 */
#include "insight/vistas/VistaAppsDormidas.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "insight/EstadoDormidas.h"
#include "insight/IconosDeApps.h"
#include "insight/ListaDormidas.h"
#include "insight/vistas/DelegadoDormidas.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "insight/vistas/TarjetaInforme.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/Tema.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using PiezasDeHoja::etiqueta;

namespace {

// As on the other sheets, auto-default is turned off so that Return in the search field cannot
// press the button when the sheet sits in a QDialog.
QPushButton *botonPequeno(const QString &texto, QWidget *padre)
{
    auto *b = new QPushButton(texto, padre);
    b->setFont(Letra::pequena());
    b->setAutoDefault(false);
    return b;
}

} // namespace

// estado is dereferenced in the initialiser list to build filas, so it must not be null. It is
// also shared: the list reads it while this sheet changes it through the filters and the buttons.
VistaAppsDormidas::VistaAppsDormidas(Modelo &modelo, Cerradura &c, EstadoDormidas *estado, std::function<void()> cerrar,
                                     QWidget *padre)
    : QWidget(padre), m(modelo), cerradura(c), datos(estado), alCerrar(std::move(cerrar)), iconos(new IconosDeApps(this)),
      filas(new ListaDormidas(*estado, *iconos, modelo.carpetaIconos(), this))
{
    // Makes the sheet the owner of estado, which is destroyed with it; the caller must not delete
    // it.
    datos->setParent(this);
    setMinimumSize(anchoMinimo, altoMinimo);
    resize(900, 680);
    // A list: the sheet takes the room its window gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(arriba());
    pila->addWidget(PiezasDeHoja::linea(this));
    pila->addWidget(filtros());
    pila->addWidget(PiezasDeHoja::linea(this));

    // Page 0 is the empty notice and page 1 the list. alCambiar picks them by these numbers, so
    // the order in which they are added matters.
    zonas = new QStackedWidget(this);
    zonas->addWidget(vacio());
    auto *vista = new QListView(zonas);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setModel(filas);
    vista->setItemDelegate(new DelegadoDormidas(vista));
    // One row is measured for the whole list, so the delegate has to give rows of equal height.
    vista->setUniformItemSizes(true);
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vista->viewport()->setAutoFillBackground(false);
    auto *marco = new QWidget(zonas);
    auto *enMarco = new QVBoxLayout(marco);
    enMarco->setContentsMargins(24, 12, 24, 5);
    enMarco->addWidget(vista);
    zonas->addWidget(marco);
    pila->addWidget(zonas, 1);
    pila->addWidget(PiezasDeHoja::linea(this));
    pila->addWidget(pie());

    // Both signals are needed: datos tells of marks, filters and progress, while the model decides
    // whether an iPhone is selected, which puedeDesinstalar() also depends on.
    connect(datos, &EstadoDormidas::cambiado, this, &VistaAppsDormidas::alCambiar);
    connect(&m, &Modelo::cambiado, this, &VistaAppsDormidas::alCambiar);
    // The first fill. It comes last because it writes to labels made by arriba(), vacio() and
    // pie().
    alCambiar();
}

VistaAppsDormidas::~VistaAppsDormidas() = default;

QWidget *VistaAppsDormidas::arriba()
{
    auto *w = new QWidget(this);
    auto *columna = new QVBoxLayout(w);
    columna->setContentsMargins(24, 22, 24, 14);
    columna->setSpacing(14);

    auto *cabeza = new QHBoxLayout;
    auto *titulos = new QVBoxLayout;
    titulos->setSpacing(3);
    titulos->addWidget(etiqueta(QStringLiteral("Apps que no abres"), Letra::titulo(), Colores::texto(), w));
    titulos->addWidget(etiqueta(QStringLiteral("Medido por cuándo usó la red cada una por última vez"), Letra::pequena(),
                                Colores::textoSecundario(), w));
    cabeza->addLayout(titulos, 1);
    auto *cruz = PiezasDeHoja::cruz(w, [this] {
        // An empty std::function throws when called, hence the test.
        if (alCerrar)
            alCerrar();
    });
    cabeza->addWidget(cruz, 0, Qt::AlignTop);
    columna->addLayout(cabeza);

    // The row starts empty; ponerTarjetas() fills it and later replaces its cards.
    filaTarjetas = new QHBoxLayout;
    filaTarjetas->setSpacing(12);
    columna->addLayout(filaTarjetas);
    return w;
}

void VistaAppsDormidas::ponerTarjetas()
{
    // The cards count the apps still on the iPhone: a removal shows in them
    // as it shows in the list.
    struct Valor
    {
        QString texto, icono, valor;
        std::optional<QColor> color;
    };
    QList<Valor> valores{
        {QStringLiteral("Dormidas (+6 meses)"), QStringLiteral("moon.zzz"), QString::number(datos->cuantasDormidas()),
         Colores::naranja()},
        {QStringLiteral("Apps en total"), QStringLiteral("square.grid.2x2"), QString::number(datos->cuantasApps()),
         std::nullopt}};
    // The size card appears only when the analysis has sizes, and the next one only when some app
    // has no usage record, so the row holds between two and four cards.
    if (datos->conTamanos())
        valores.append({QStringLiteral("Ocupan las dormidas"), QStringLiteral("internaldrive"),
                        Formato::tamanoDeAlgo(datos->pesoDormidas()), std::nullopt});
    if (datos->cuantasSinDato() > 0)
        valores.append({QStringLiteral("Sin registro de uso"), QStringLiteral("questionmark.circle"),
                        QString::number(datos->cuantasSinDato()), std::nullopt});
    // Each card is reduced to its label and value, for example "Apps en total|84". If the list of
    // keys equals the one on screen, nothing is rebuilt. This matters because alCambiar also runs
    // for changes that leave the totals alone, such as a mark or a search. If one app goes, the
    // key becomes "Apps en total|83" and the whole row is made again.
    QStringList claves;
    for (const Valor &v : std::as_const(valores))
        claves << v.texto + QLatin1Char('|') + v.valor;
    if (claves == tarjetasPuestas)
        return;
    tarjetasPuestas = claves;
    // takeAt(0) returns null once the row is empty, which ends the loop. The layout item does not
    // own its widget, so both are deleted. The widget goes at once and not through deleteLater,
    // because tarjetas() finds cards by object name and would still count the old ones.
    while (QLayoutItem *item = filaTarjetas->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const TarjetaInforme::Medidas medidas{23, 0.7, 0.8, 11, 14, 4, 11, 0};
    for (const Valor &v : std::as_const(valores)) {
        auto *t = new TarjetaInforme(Informe::Tarjeta(v.valor, v.texto, v.icono), medidas, v.color,
                                     filaTarjetas->parentWidget());
        t->setObjectName(QStringLiteral("tarjeta"));
        filaTarjetas->addWidget(t, 1);
        // On a sheet already on screen the layout would show it only from
        // the event loop: a grab or a reading in between would miss it.
        t->show();
    }
}

QWidget *VistaAppsDormidas::filtros()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(24, 11, 24, 11);
    fila->setSpacing(10);
    auto *lupa = new QLabel(w);
    lupa->setPixmap(Simbolos::imagen(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 18));
    fila->addWidget(lupa);
    auto *campo = new QLineEdit(w);
    campo->setObjectName(QStringLiteral("busqueda"));
    campo->setFrame(false);
    campo->setPlaceholderText(QStringLiteral("Buscar una app"));
    campo->setFont(Letra::normal());
    campo->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(campo, &QLineEdit::textChanged, datos, &EstadoDormidas::ponerBusqueda);
    fila->addWidget(campo, 1);
    auto *solo = new QCheckBox(QStringLiteral("Solo las dormidas"), w);
    solo->setObjectName(QStringLiteral("solo"));
    solo->setFont(Letra::pequena());
    // The box takes its state before the signal is connected, so building the sheet does not call
    // ponerSoloDormidas.
    solo->setChecked(datos->soloDormidas());
    connect(solo, &QCheckBox::toggled, datos, &EstadoDormidas::ponerSoloDormidas);
    fila->addWidget(solo);
    fila->addWidget(PiezasDeHoja::linea(w, 16));
    auto *todas = botonPequeno(QStringLiteral("Marcar todas"), w);
    connect(todas, &QPushButton::clicked, datos, &EstadoDormidas::marcarTodas);
    fila->addWidget(todas);
    auto *ninguna = botonPequeno(QStringLiteral("Ninguna"), w);
    connect(ninguna, &QPushButton::clicked, datos, &EstadoDormidas::ninguna);
    fila->addWidget(ninguna);
    return w;
}

QWidget *VistaAppsDormidas::vacio()
{
    auto *w = new QWidget(this);
    auto *columna = new QVBoxLayout(w);
    columna->setSpacing(8);
    columna->addStretch(1);
    auto *signo = new QLabel(w);
    signo->setPixmap(Simbolos::imagen(QStringLiteral("checkmark.circle"), Colores::textoSecundario(), 40));
    columna->addWidget(signo, 0, Qt::AlignHCenter);
    // The text depends on why the list is empty, so it is left blank here and alCambiar takes it
    // from datos.
    textoVacio = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), w);
    textoVacio->setObjectName(QStringLiteral("vacio"));
    columna->addWidget(textoVacio, 0, Qt::AlignHCenter);
    columna->addStretch(1);
    return w;
}

QWidget *VistaAppsDormidas::pie()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(24, 14, 24, 14);
    fila->setSpacing(12);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(1);
    marcadas = etiqueta(QString(), Letra::normal(), Colores::texto(), w);
    marcadas->setObjectName(QStringLiteral("marcadas"));
    columna->addWidget(marcadas);
    sinDato = etiqueta(QString(), Letra::pequena(), Colores::textoSecundario(), w);
    sinDato->setObjectName(QStringLiteral("sinDato"));
    // Beside the progress of an uninstall the sentence takes a second line
    // rather than being cut.
    sinDato->setWordWrap(true);
    columna->addWidget(sinDato);
    fila->addLayout(columna, 1);
    // A destructive run is going on: said here, where it was started, not
    // only in the task panel behind the sheet.
    progreso = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), w);
    progreso->setObjectName(QStringLiteral("progreso"));
    // Hidden until datos has a progress text; alCambiar shows and hides it.
    progreso->hide();
    fila->addWidget(progreso);
    quitar = new QPushButton(QStringLiteral("Desinstalar las marcadas"), w);
    quitar->setObjectName(QStringLiteral("desinstalar"));
    quitar->setFont(Letra::boton());
    quitar->setAutoDefault(false);
    Tema::pintarPeligroso(quitar);
    connect(quitar, &QPushButton::clicked, this, &VistaAppsDormidas::pedirDesinstalar);
    fila->addWidget(quitar);
    return w;
}

// Rewrites what the sheet shows from datos and the model, keeping no state between calls except
// the card keys and the open alert. The page follows the filtered rows, so a search with no match
// also leads to the empty notice.
void VistaAppsDormidas::alCambiar()
{
    ponerTarjetas();
    zonas->setCurrentIndex(filas->filas().isEmpty() ? 0 : 1);
    textoVacio->setText(datos->textoVacio());
    sinDato->setText(datos->textoSinDato());
    sinDato->setVisible(!datos->textoSinDato().isEmpty());
    marcadas->setText(datos->textoMarcadas());
    quitar->setEnabled(puedeDesinstalar());
    progreso->setText(datos->textoProgreso());
    progreso->setVisible(!datos->textoProgreso().isEmpty());
    // A later run's summary takes the place of one still on screen.
    if (datos->mensaje() && (!aviso || aviso->text() != *datos->mensaje()))
        mostrarMensaje();
}

// Needs at least one marked app, a selected iPhone and no removal under way. The same test enables
// the button and guards pedirDesinstalar, which is public and can be called without the button.
bool VistaAppsDormidas::puedeDesinstalar() const
{
    return !datos->marcadas().isEmpty() && m.seleccionado().has_value() && !datos->enCurso();
}

// Reads the values back from the card widgets themselves and not from datos, so the result is what
// is really on screen, for example "Apps en total: 84".
QStringList VistaAppsDormidas::tarjetas() const
{
    QStringList r;
    for (const TarjetaInforme *t : findChildren<TarjetaInforme *>(QStringLiteral("tarjeta")))
        r << t->tarjeta().etiqueta + QStringLiteral(": ") + t->tarjeta().valor;
    return r;
}

void VistaAppsDormidas::pedirDesinstalar()
{
    if (!puedeDesinstalar())
        return;
    // A question still open is discarded, so dialogo refers to the newest one.
    if (dialogo)
        dialogo->deleteLater();
    // The texts are taken from datos when the question opens. The removal itself starts only from
    // the callback of the destructive button.
    dialogo = Confirmacion::crear(this,
                                  {datos->tituloConfirmacion(), datos->mensajeConfirmacion(), datos->botonDesinstalar(),
                                   datos->botonDejar(), true},
                                  [this] { datos->desinstalar(m, cerradura); });
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->open();
}

// datos->mensaje() must hold a value, since it is dereferenced without a test; alCambiar checks it
// before calling.
void VistaAppsDormidas::mostrarMensaje()
{
    if (aviso) {
        // The old alert is disconnected before it closes. Its finished handler would otherwise
        // clear the message in datos, which is the new one about to be shown.
        aviso->disconnect(this);
        aviso->close();
    }
    aviso = Alerta::abrir(this, *datos->mensaje());
    // Closing the alert also clears the message in datos. If it stayed there, the next change
    // would find no alert and a message still set, and alCambiar would open the same alert again.
    connect(aviso.data(), &QDialog::finished, this, [this] {
        aviso = nullptr;
        datos->ponerMensaje(std::nullopt);
    });
}
