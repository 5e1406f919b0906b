/*
 * Builds a sheet around one permissions report and keeps its list in step with the user's filters.
 * The constructor stacks header, filters, list and footer, then calls refrescar, which works on
 * widgets those builders have created. Search text, chosen label and tracking switch are the
 * filter state: their setters store a value and call refrescar, which asks the report for the
 * matching apps and passes them to the counter, the list model and the empty-or-list stack. The
 * open card takes a shorter path, from the delegate's signal through ponerAbierta to the model,
 * with no new filtering.
 */
#include "insight/vistas/VistaPermisos.h"

#include "core/Modelo.h"
#include "insight/IconosDeApps.h"
#include "insight/ListaPermisos.h"
#include "insight/vistas/ChipPermiso.h"
#include "insight/vistas/DelegadoPermisos.h"
#include "insight/vistas/TextoPlano.h"
#include "platform/Escritorio.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// One headline figure: a symbol and a title over a large number, on a
// rounded block of the control background.
class TarjetaCifra : public QWidget
{
public:
    // The colour applies to the number alone; without one it takes the ordinary text colour, while
    // symbol and title stay secondary.
    TarjetaCifra(const QString &titulo, const QString &simbolo, qint64 valor, std::optional<QColor> color,
                 QWidget *padre)
        : QWidget(padre)
    {
        // The title is part of the object name, so the four cards stay distinguishable although
        // their inner number labels share the name "valor".
        setObjectName(QStringLiteral("tarjeta:") + titulo);
        auto *c = new QVBoxLayout(this);
        c->setContentsMargins(14, 11, 14, 11);
        c->setSpacing(4);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(5);
        auto *icono = new QLabel(this);
        icono->setPixmap(Simbolos::imagen(simbolo, Colores::textoSecundario(), 15));
        fila->addWidget(icono);
        QLabel *t = textoPlano(titulo, Letra::pequena(), Colores::textoSecundario(), this);
        t->setMinimumWidth(0);
        fila->addWidget(t, 1);
        c->addLayout(fila);
        QLabel *v = textoPlano(QString::number(valor), Letra::sistema(24, QFont::DemiBold), color.value_or(Colores::texto()),
                          this);
        v->setObjectName(QStringLiteral("valor"));
        c->addWidget(v);
    }

protected:
    // The block is painted by hand because a plain QWidget has no rounded background of its own;
    // the child labels are drawn on top afterwards.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 11, 11);
        p.fillPath(forma, Colores::fondoControl());
    }
};

// Zero gives no colour, so the card falls back to normal text: 0 is shown plainly, 3 in orange.
std::optional<QColor> naranjaSiHay(qint64 n)
{
    return n > 0 ? std::optional<QColor>(Colores::naranja()) : std::nullopt;
}

} // namespace

const QString VistaPermisos::kSinFichero
    = QStringLiteral("No encuentro el fichero del informe: se ha movido o borrado. Revisa los permisos otra vez para "
                     "crearlo de nuevo.");

// Members are initialised in the order the class declares them, so iconos must stay declared
// before filas, whose constructor receives *iconos. Both are children of this widget and go with
// it.
VistaPermisos::VistaPermisos(InformePermisos informe, Modelo &modelo, std::function<void()> cerrar, QWidget *padre)
    : QWidget(padre), datos(std::move(informe)), m(modelo), alCerrar(std::move(cerrar)), iconos(new IconosDeApps(this)),
      filas(new ListaPermisos(*iconos, modelo.carpetaIconos(), this))
{
    setMinimumSize(820, 640);
    resize(ancho, alto);
    // A list: the sheet takes the room its window gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(cabecera());
    pila->addWidget(divisor());
    pila->addWidget(filtros());
    pila->addWidget(divisor());
    // Only the list has a stretch factor, so it takes the extra height when the sheet grows.
    pila->addWidget(lista(), 1);
    pila->addWidget(divisor());
    pila->addWidget(pie());
    refrescar();
}

QWidget *VistaPermisos::divisor()
{
    auto *linea = new QFrame(this);
    linea->setFixedHeight(1);
    // Without this the palette's Window colour would not be filled in and the line would not show.
    linea->setAutoFillBackground(true);
    QPalette p = linea->palette();
    p.setColor(QPalette::Window, Colores::separador());
    linea->setPalette(p);
    return linea;
}

QWidget *VistaPermisos::cabecera()
{
    auto *w = new QWidget(this);
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(24, 22, 24, 16);
    c->setSpacing(14);

    auto *fila = new QHBoxLayout;
    auto *titulos = new QVBoxLayout;
    titulos->setSpacing(3);
    titulos->addWidget(textoPlano(QStringLiteral("Qué puede pedirte cada app"), Letra::titulo(), Colores::texto(), w));
    titulos->addWidget(textoPlano(QStringLiteral("Esto es lo que cada app está preparada para pedirte, no lo que ya le has dado."),
                             Letra::pequena(), Colores::textoSecundario(), w));
    fila->addLayout(titulos, 1);
    auto *cruz = new QToolButton(w);
    cruz->setObjectName(QStringLiteral("cruz"));
    cruz->setAutoRaise(true);
    cruz->setFocusPolicy(Qt::NoFocus);
    cruz->setIcon(Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario()));
    cruz->setIconSize(QSize(22, 22));
    cruz->setAccessibleName(QStringLiteral("Cerrar"));
    cruz->setToolTip(QStringLiteral("Cerrar"));
    cruz->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The sheet does not close itself; it asks its owner through alCerrar. The check matters
    // because calling an empty std::function throws.
    connect(cruz, &QToolButton::clicked, this, [this] {
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(cruz, 0, Qt::AlignTop);
    c->addLayout(fila);

    auto *tarjetas = new QHBoxLayout;
    tarjetas->setSpacing(12);
    // The figures come from the whole report and are read once, so searching or filtering leaves
    // them unchanged.
    const qint64 microfono = datos.cuantasPiden(QStringLiteral("Micrófono"));
    const qint64 siempre = datos.cuantasPiden(QStringLiteral("Ubicación SIEMPRE"));
    tarjetas->addWidget(new TarjetaCifra(QStringLiteral("Apps"), QStringLiteral("square.grid.2x2"), datos.apps.size(),
                                         std::nullopt, w), 1);
    tarjetas->addWidget(new TarjetaCifra(QStringLiteral("Quieren rastrearte"),
                                         QStringLiteral("eye.trianglebadge.exclamationmark"), datos.rastreadoras,
                                         naranjaSiHay(datos.rastreadoras), w), 1);
    tarjetas->addWidget(new TarjetaCifra(QStringLiteral("Piden micrófono"), QStringLiteral("mic.fill"), microfono,
                                         std::nullopt, w), 1);
    tarjetas->addWidget(new TarjetaCifra(QStringLiteral("Ubicación siempre"), QStringLiteral("location.fill.viewfinder"),
                                         siempre, naranjaSiHay(siempre), w), 1);
    c->addLayout(tarjetas);
    return w;
}

QWidget *VistaPermisos::filtros()
{
    auto *w = new QWidget(this);
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(24, 12, 24, 12);
    c->setSpacing(9);

    auto *busca = new QHBoxLayout;
    busca->setSpacing(10);
    auto *lupa = new QLabel(w);
    lupa->setPixmap(Simbolos::imagen(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 18));
    busca->addWidget(lupa);
    buscador = new QLineEdit(w);
    buscador->setObjectName(QStringLiteral("buscador"));
    buscador->setPlaceholderText(QStringLiteral("Buscar una app"));
    buscador->setFrame(false);
    buscador->setFont(Letra::normal());
    buscador->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Typing and code share one path: ponerBusqueda is both the public setter and the slot for
    // this signal.
    connect(buscador, &QLineEdit::textChanged, this, &VistaPermisos::ponerBusqueda);
    busca->addWidget(buscador, 1);
    interruptor = new Interruptor(w);
    interruptor->setObjectName(QStringLiteral("soloRastreo"));
    interruptor->setAccessibleName(QStringLiteral("Solo las que rastrean"));
    connect(interruptor, &QAbstractButton::toggled, this, &VistaPermisos::ponerSoloRastreo);
    QLabel *rotulo = textoPlano(QStringLiteral("Solo las que rastrean"), Letra::pequena(), Colores::texto(), w);
    rotulo->setBuddy(interruptor);
    busca->addWidget(rotulo);
    busca->addWidget(interruptor);
    // Starts empty; refrescar writes the number of listed apps into it.
    cuenta = textoPlano(QString(), Letra::normal(), Colores::textoSecundario(), w);
    cuenta->setObjectName(QStringLiteral("cuenta"));
    busca->addWidget(cuenta);
    c->addLayout(busca);

    auto *desliza = new QScrollArea(w);
    // Kept before the event filter goes in, because eventFilter recognises the row by this
    // pointer. The filter sits on the viewport, which is where a scroll area receives its wheel
    // events.
    tiraChips = desliza;
    desliza->viewport()->installEventFilter(this);
    desliza->setObjectName(QStringLiteral("chips"));
    desliza->setFrameShape(QFrame::NoFrame);
    desliza->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desliza->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desliza->setWidgetResizable(true);
    desliza->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto *tira = new QWidget;
    tira->setAutoFillBackground(false);
    auto *fila = new QHBoxLayout(tira);
    fila->setContentsMargins(0, 1, 0, 1);
    fila->setSpacing(7);

    todos = new QPushButton(QStringLiteral("Todos los permisos"), tira);
    todos->setObjectName(QStringLiteral("todos"));
    todos->setCursor(Qt::PointingHandCursor);
    todos->setAutoDefault(false);
    connect(todos, &QPushButton::clicked, this, [this] { ponerFiltro(std::nullopt); });
    fila->addWidget(todos);
    for (const auto &[etiqueta, n] : datos.ordenDeEtiquetas()) {
        // A copy of the label for the click handler, which lives on after this loop has ended.
        const QString e = etiqueta;
        // A click on the chosen chip clears the filter, and a click on another replaces it, so at
        // most one label is active. With 12 apps the chip reads "Micrófono (12)", but the filter
        // uses the bare label "Micrófono".
        auto *chip = new ChipPermiso(e + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")"), false,
                                     [this, e] { ponerFiltro(etiquetaElegida == e ? std::nullopt : std::optional(e)); },
                                     tira);
        chip->setObjectName(QStringLiteral("chip:") + e);
        // Keyed by bare label so that refrescar can compare each chip with the chosen filter.
        chipsPorEtiqueta.insert(e, chip);
        fila->addWidget(chip);
    }
    fila->addStretch(1);
    desliza->setWidget(tira);
    // Measured once the chips are in the row, since the hint depends on them. With both scroll
    // bars off, a row that was too low would simply be cut.
    desliza->setFixedHeight(tira->sizeHint().height());
    c->addWidget(desliza);
    return w;
}

QWidget *VistaPermisos::lista()
{
    // The order of the pages counts: the empty notice is added first as index 0 and the list
    // second as index 1, and refrescar switches by those numbers.
    zonaApps = new QStackedWidget(this);

    auto *vacio = new QWidget(zonaApps);
    vacio->setObjectName(QStringLiteral("vacio"));
    auto *cv = new QVBoxLayout(vacio);
    cv->setSpacing(8);
    cv->addStretch(1);
    auto *escudo = new QLabel(vacio);
    escudo->setPixmap(Simbolos::imagen(QStringLiteral("checkmark.shield"), Colores::textoSecundario(), 40));
    escudo->setAlignment(Qt::AlignCenter);
    cv->addWidget(escudo);
    QLabel *nada = textoPlano(QStringLiteral("Ninguna app encaja con eso"), Letra::normal(), Colores::textoSecundario(), vacio);
    nada->setAlignment(Qt::AlignCenter);
    cv->addWidget(nada);
    cv->addStretch(1);
    zonaApps->addWidget(vacio);

    // Cards are drawn as they come into view: a report of hundreds of apps
    // builds no widget per card, and icons are read in the background.
    auto *marco = new QWidget(zonaApps);
    auto *enMarco = new QVBoxLayout(marco);
    enMarco->setContentsMargins(24, 12, 24, 4);
    vista = new QListView(marco);
    vista->setObjectName(QStringLiteral("apps"));
    vista->setModel(filas);
    // The view does not take ownership of its delegate, so the delegate is made a child of the
    // view to be deleted with it.
    auto *delegado = new DelegadoPermisos(vista);
    vista->setItemDelegate(delegado);
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the cards out again whenever the view changes size; the default mode would keep the
    // first layout.
    vista->setResizeMode(QListView::Adjust);
    vista->viewport()->setAutoFillBackground(false);
    // The row is valid only for the list as filtered now, so it is turned into the app's id at
    // once. The id still names the same app after a filter moves the rows. Pressing the open card
    // closes it, and pressing another moves the opening there.
    connect(delegado, &DelegadoPermisos::pulsada, this, [this](const QModelIndex &i) {
        const QString id = filas->app(i.row()).id;
        ponerAbierta(idAbierta == id ? std::nullopt : std::optional(id));
    });
    enMarco->addWidget(vista);
    zonaApps->addWidget(marco);
    return zonaApps;
}

QWidget *VistaPermisos::pie()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(24, 14, 24, 14);
    fila->setSpacing(12);
    auto *info = new QLabel(w);
    info->setPixmap(Simbolos::imagen(QStringLiteral("info.circle"), Colores::textoSecundario(), 16));
    fila->addWidget(info);
    fila->addWidget(textoPlano(QStringLiteral("Para quitar un permiso: Ajustes › Privacidad y seguridad"), Letra::pequena(),
                          Colores::textoSecundario(), w));
    fila->addStretch(1);
    // A report without a file gets no button at all; a file that disappears later is dealt with in
    // abrirFichero.
    if (datos.fichero) {
        auto *guardar = new QPushButton(QStringLiteral("Guardar el informe"), w);
        guardar->setObjectName(QStringLiteral("guardar"));
        guardar->setFont(Letra::normal());
        guardar->setAutoDefault(false);
        connect(guardar, &QPushButton::clicked, this, &VistaPermisos::abrirFichero);
        fila->addWidget(guardar);
    }
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), w);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setFont(Letra::boton());
    cerrar->setDefault(true);
    connect(cerrar, &QPushButton::clicked, this, [this] {
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(cerrar);
    return w;
}

// Worked out afresh from the report on each call, with the three filter values as they stand;
// nothing is cached.
QList<AppConPermisos> VistaPermisos::visibles() const
{
    return datos.visibles(textoBuscado, etiquetaElegida, soloLasQueRastrean);
}

void VistaPermisos::ponerBusqueda(const QString &t)
{
    // Ends the round trip through the search field. On a call from code, setText below emits
    // textChanged, which re-enters here with the same text and returns, so refrescar runs once.
    // For that to work, textoBuscado must be stored before the field is touched.
    if (t == textoBuscado)
        return;
    textoBuscado = t;
    // When the change came from typing, the field already holds the text; setting it again would
    // throw the cursor to the end.
    if (buscador->text() != t)
        buscador->setText(t);
    refrescar();
}

// Takes no label to mean every permission. There is no equality check, as no widget signal leads
// back here from refrescar.
void VistaPermisos::ponerFiltro(const std::optional<QString> &etiqueta)
{
    etiquetaElegida = etiqueta;
    refrescar();
}

void VistaPermisos::ponerSoloRastreo(bool v)
{
    // Same guard as in ponerBusqueda: setChecked emits toggled, which comes back with the value
    // already stored and stops here.
    if (v == soloLasQueRastrean)
        return;
    soloLasQueRastrean = v;
    if (interruptor->isChecked() != v)
        interruptor->setChecked(v);
    refrescar();
}

// Opens the card with this id, or closes the open one when given none. The id is not checked
// against the listed apps, and refrescar does not clear it.
void VistaPermisos::ponerAbierta(const std::optional<QString> &id)
{
    idAbierta = id;
    filas->ponerAbierta(id);
}

bool VistaPermisos::eventFilter(QObject *objeto, QEvent *evento)
{
    if (tiraChips && objeto == tiraChips->viewport() && evento->type() == QEvent::Wheel) {
        const auto *rueda = static_cast<QWheelEvent *>(evento);
        QScrollBar *barra = tiraChips->horizontalScrollBar();
        // Pixel deltas from a touchpad, else wheel steps of 120 each.
        const QPoint pixeles = rueda->pixelDelta();
        const QPoint angulo = rueda->angleDelta();
        // Multiplying before dividing keeps fine wheel steps from rounding to nothing. With a
        // single step of 20, one notch of -120 gives -120 * 20 * 3 / 120 = -60, and a partial turn
        // of -15 still gives -7. A horizontal movement takes precedence over a vertical one.
        const int paso = !pixeles.isNull() ? (pixeles.x() != 0 ? pixeles.x() : pixeles.y())
                                           : (angulo.x() != 0 ? angulo.x() : angulo.y()) * barra->singleStep() * 3 / 120;
        // Subtracting makes a downward notch move the row right: -60 adds 60 to the bar. The bar
        // works though hidden, and setValue keeps the result within its range.
        barra->setValue(barra->value() - paso);
        // Consumes the event, so the scroll area does not handle the same wheel movement again.
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

// Brings everything that depends on the filters up to date in one go. A new filter needs its state
// passed on in visibles and a call to this from its setter.
void VistaPermisos::refrescar()
{
    const QList<AppConPermisos> lista = visibles();
    cuenta->setText(QString::number(lista.size()));

    const bool sinFiltro = !etiquetaElegida.has_value();
    // The font goes first because the corner radius below is computed from its metrics.
    todos->setFont(Letra::sistema(12, sinFiltro ? QFont::DemiBold : QFont::Normal));
    const QColor fondo = sinFiltro ? Colores::acento() : Colores::conOpacidad(Colores::texto(), 0.07);
    const QColor letra = sinFiltro ? QColor(Qt::white) : Colores::textoSecundario();
    // The radius is half the text height plus the 4px vertical padding, which rounds the ends
    // fully: a height of 15 gives 7 + 4 = 11. The background is written with its alpha, as the
    // idle tint of 0.07 would otherwise turn solid.
    todos->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: 4px 9px;"
                                        " background: %2; color: %3; }")
                             .arg(todos->fontMetrics().height() / 2 + 4)
                             .arg(fondo.name(QColor::HexArgb), letra.name()));
    todos->setProperty("activo", sinFiltro);
    // An empty filter equals no key, so clearing it switches off every chip.
    for (auto it = chipsPorEtiqueta.constBegin(); it != chipsPorEtiqueta.constEnd(); ++it)
        it.value()->ponerActivo(etiquetaElegida == it.key());

    filas->ponerApps(lista);
    zonaApps->setCurrentIndex(lista.isEmpty() ? 0 : 1);
}

void VistaPermisos::abrirFichero()
{
    // The file the engine was told to write; one that has gone is said so.
    if (!datos.fichero)
        return;
    // Looked up at the moment of the click, since the file may have gone while the sheet was open.
    // A folder at that path does not count as the file.
    if (QFileInfo(*datos.fichero).isFile())
        Escritorio::actual().abrir(QUrl::fromLocalFile(*datos.fichero));
    else
        Alerta::abrir(this, kSinFichero);
}
