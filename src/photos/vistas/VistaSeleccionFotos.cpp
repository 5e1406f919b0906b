/*
 * Builds the picker's four stacked parts and keeps them in step with the selection state, the
 * thumbnails and the task runner. The controls only write to the state; its change signal leads to
 * one refresh that rewrites texts, pages, buttons and sheets from what the state holds. A roll
 * comes in through an attempt-numbered listing that may first wait for another run, is grouped on
 * a worker thread and then handed to the grid and the thumbnails. Copying and deleting check the
 * iPhone first, start or queue their run and then close the picker, so what they need is captured
 * by value.
 */
#include "photos/vistas/VistaSeleccionFotos.h"

#include "core/Modelo.h"
#include "photos/Galeria.h"
#include "photos/ModeloRejilla.h"
#include "photos/SeleccionFotos.h"
#include "photos/vistas/RejillaFotos.h"
#include "photos/vistas/VistaFotoGrande.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/PieConBotones.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rotulo.h"
#include "ui/vistas/Tema.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

namespace {

// The slider moves in tenths of a pixel, so the side changes without steps.
constexpr int kEscala = 10;

// A plain frame line is drawn in the palette's WindowText colour, so the separator colour is set
// on that role.
QFrame *linea(Qt::Orientation o)
{
    auto *f = new QFrame;
    f->setFrameShape(o == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    f->setFrameShadow(QFrame::Plain);
    QPalette p = f->palette();
    p.setColor(QPalette::WindowText, Colores::separador());
    f->setPalette(p);
    return f;
}

} // namespace

// Inside the constructor the parameter `modelo` hides the grid model of the same name, so the body
// goes through `m`. The state and the gallery are made before the grid model, which takes
// references to both. All four parts must be built before the first refresh, since it writes to
// their labels and buttons without null checks.
VistaSeleccionFotos::VistaSeleccionFotos(Modelo &modelo, Cerradura &c, std::function<void(const QString &)> alAvisar,
                                         std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre)
    , m(modelo)
    , cerradura(c)
    , avisar(std::move(alAvisar))
    , cerrar(std::move(alCerrar))
    , estado(new SeleccionFotos(this))
    , miniaturas(new Galeria(Galeria::carpetaDeSiempre(), this))
    , modelo(new ModeloRejilla(*estado, *miniaturas, this))
    , presentador(new PresentadorHojas(this))
{
    setMinimumSize(kAnchoMinimo, kAltoMinimo);
    // A grid: as a sheet it takes the room its window gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(construirCabecera());
    pila->addWidget(construirBarra());
    pila->addWidget(construirContenido(), 1);
    pila->addWidget(linea(Qt::Horizontal));
    pila->addWidget(construirPie());
    prepararHojas();

    connect(estado, &SeleccionFotos::cambiado, this, &VistaSeleccionFotos::repasar);
    connect(&m, &Modelo::cambiado, this, &VistaSeleccionFotos::repasarIPhone);
    // Thumbnails arrive by the thousand: their counters touch the header
    // only, and at most once every few frames.
    auto *cabeza = new QTimer(this);
    // The timer is started only when idle and never restarted by a later signal. A steady stream
    // of thumbnails would otherwise keep pushing the update back; this way, with 40 ms, the header
    // changes at most about 25 times a second.
    cabeza->setSingleShot(true);
    cabeza->setInterval(kPausaCabeceraMs);
    connect(cabeza, &QTimer::timeout, this, &VistaSeleccionFotos::repasarCabecera);
    connect(miniaturas, &Galeria::cambiado, cabeza, [cabeza] {
        if (!cabeza->isActive())
            cabeza->start();
    });
    repasar();
}

// Member values such as the marked question, the notice and the enlarged item are destroyed right
// after this body, while QWidget deletes its children only later. Left to that order, the
// presenter would outlive what its functions read.
VistaSeleccionFotos::~VistaSeleccionFotos()
{
    // Its dialogs go before the state they read.
    delete presentador;
}

QWidget *VistaSeleccionFotos::construirCabecera()
{
    auto *cabeza = new QWidget;
    auto *fila = new QHBoxLayout(cabeza);
    fila->setContentsMargins(22, 20, 22, 12);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(2);
    columna->addWidget(Rotulo::texto(QStringLiteral("Elegir fotos del iPhone"), Letra::titulo(), Colores::texto()));
    resumen = Rotulo::texto(QString(), Letra::pequena(), Colores::textoSecundario());
    resumen->setObjectName(QStringLiteral("resumen"));
    columna->addWidget(resumen);
    fila->addLayout(columna);
    fila->addStretch(1);
    auto *boton = new QPushButton(QStringLiteral("Cerrar"));
    boton->setObjectName(QStringLiteral("cerrar"));
    boton->setFont(Letra::normal());
    // Inside a QDialog a push button is auto-default, so Enter typed in the search box could press
    // one. Each button of the picker turns that off.
    boton->setAutoDefault(false);
    // An empty std::function throws when called, hence the test before each use of `cerrar`.
    connect(boton, &QPushButton::clicked, this, [this] { if (cerrar) cerrar(); });
    fila->addWidget(boton);
    return cabeza;
}

// Each control is filled and given its value before its signal is connected. Adding the first
// entry to an empty combo box already changes its current index, which would otherwise write to
// the state while the picker is half built.
QWidget *VistaSeleccionFotos::construirBarra()
{
    auto *barra = new QWidget;
    auto *fila = new QHBoxLayout(barra);
    fila->setContentsMargins(22, 0, 22, 12);
    fila->setSpacing(10);

    filtro = new QComboBox;
    filtro->setObjectName(QStringLiteral("filtro"));
    for (const auto &[tag, etiqueta] : SeleccionFotos::filtros())
        filtro->addItem(etiqueta, tag);
    filtro->setFixedWidth(145);
    connect(filtro, &QComboBox::currentIndexChanged, this,
            [this] { estado->ponerFiltro(filtro->currentData().toString()); });
    fila->addWidget(filtro);

    orden = new QComboBox;
    orden->setObjectName(QStringLiteral("orden"));
    for (const auto &[tag, etiqueta] : SeleccionFotos::ordenes())
        orden->addItem(etiqueta, tag);
    orden->setFixedWidth(130);
    connect(orden, &QComboBox::currentIndexChanged, this, [this] { estado->ponerOrden(orden->currentData().toString()); });
    fila->addWidget(orden);

    fila->addWidget(Rotulo::simbolo(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 16));
    buscar = new QLineEdit;
    buscar->setObjectName(QStringLiteral("buscar"));
    buscar->setPlaceholderText(QStringLiteral("Buscar"));
    buscar->setFont(Letra::normal());
    buscar->setFrame(false);
    buscar->setMaximumWidth(140);
    connect(buscar, &QLineEdit::textChanged, this, [this](const QString &t) { estado->ponerBusqueda(t); });
    fila->addWidget(buscar);
    fila->addStretch(1);

    fila->addWidget(Rotulo::simbolo(QStringLiteral("photo"), Colores::textoSecundario(), 11));
    deslizador = new QSlider(Qt::Horizontal);
    deslizador->setObjectName(QStringLiteral("lado"));
    // The slider holds whole numbers, ten to the pixel: a value of 1234 is a side of 123.4. One
    // arrow step is therefore 1 pixel and one page step 20 pixels.
    deslizador->setRange(int(SeleccionFotos::kLadoMinimo * kEscala), int(SeleccionFotos::kLadoMaximo * kEscala));
    deslizador->setSingleStep(kEscala);
    deslizador->setPageStep(20 * kEscala);
    deslizador->setFixedWidth(130);
    deslizador->setToolTip(QStringLiteral("Hacer las fotos más grandes o más pequeñas"));
    // Rounded rather than truncated, because a floating-point product just under a whole number
    // would otherwise land one step lower.
    deslizador->setValue(int(std::lround(estado->lado() * kEscala)));
    connect(deslizador, &QSlider::valueChanged, this, [this](int v) { estado->ponerLado(double(v) / kEscala); });
    fila->addWidget(deslizador);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("photo"), Colores::textoSecundario(), 17));
    auto *separa = linea(Qt::Vertical);
    separa->setFixedHeight(18);
    fila->addWidget(separa);

    auto *todas = new QPushButton(QStringLiteral("Marcar todas"));
    todas->setObjectName(QStringLiteral("marcarTodas"));
    todas->setFont(Letra::pequena());
    todas->setAutoDefault(false);
    connect(todas, &QPushButton::clicked, estado, &SeleccionFotos::marcarTodas);
    fila->addWidget(todas);
    auto *ninguna = new QPushButton(QStringLiteral("Ninguna"));
    ninguna->setObjectName(QStringLiteral("ninguna"));
    ninguna->setFont(Letra::pequena());
    ninguna->setAutoDefault(false);
    connect(ninguna, &QPushButton::clicked, estado, &SeleccionFotos::ninguna);
    fila->addWidget(ninguna);
    return barra;
}

// The stack has four pages: reading, failure, empty roll and grid. None is chosen here; the
// refresh picks one from the state.
QWidget *VistaSeleccionFotos::construirContenido()
{
    contenido = new QStackedWidget;

    cargandoVista = new QWidget;
    cargandoVista->setObjectName(QStringLiteral("cargando"));
    auto *c = new QVBoxLayout(cargandoVista);
    c->addStretch(1);
    c->addWidget(new IndicadorEspera(32), 0, Qt::AlignHCenter);
    cargandoTexto = Rotulo::texto(QStringLiteral("Leyendo el carrete del iPhone…"), Letra::normal(), Colores::textoSecundario());
    cargandoTexto->setObjectName(QStringLiteral("cargandoTexto"));
    c->addWidget(cargandoTexto, 0, Qt::AlignHCenter);
    c->addStretch(1);
    contenido->addWidget(cargandoVista);

    // The listing failed: why, in the sheet itself (the task panel is under
    // it), and a way to try again.
    falloVista = new QWidget;
    falloVista->setObjectName(QStringLiteral("fallo"));
    auto *f = new QVBoxLayout(falloVista);
    f->addStretch(1);
    f->addWidget(Rotulo::simbolo(QStringLiteral("exclamationmark.triangle"), Colores::naranja(), 36), 0, Qt::AlignHCenter);
    falloTexto = Rotulo::texto(QString(), Letra::normal(), Colores::texto());
    falloTexto->setObjectName(QStringLiteral("falloTexto"));
    falloTexto->setWordWrap(true);
    falloTexto->setAlignment(Qt::AlignHCenter);
    // Across the whole width, so that a long reason wraps rather than being cut.
    f->setContentsMargins(80, 0, 80, 0);
    f->addWidget(falloTexto);
    auto *otraVez = new QPushButton(QStringLiteral("Probar otra vez"));
    otraVez->setObjectName(QStringLiteral("otraVez"));
    otraVez->setFont(Letra::normal());
    otraVez->setAutoDefault(false);
    connect(otraVez, &QPushButton::clicked, this, &VistaSeleccionFotos::leer);
    f->addWidget(otraVez, 0, Qt::AlignHCenter);
    f->addStretch(1);
    contenido->addWidget(falloVista);

    vacioVista = new QWidget;
    vacioVista->setObjectName(QStringLiteral("vacio"));
    auto *v = new QVBoxLayout(vacioVista);
    v->addStretch(1);
    v->addWidget(Rotulo::simbolo(QStringLiteral("photo.on.rectangle.angled"), Colores::textoSecundario(), 42), 0, Qt::AlignHCenter);
    v->addWidget(Rotulo::texto(QStringLiteral("El carrete está vacío"), Letra::seccion(), Colores::texto()), 0, Qt::AlignHCenter);
    v->addStretch(1);
    contenido->addWidget(vacioVista);

    // The grid gets a function and not a number, so it can ask for the side in force at any
    // moment. After a change the refresh tells it to lay itself out again.
    grid = new RejillaFotos([this] { return estado->lado(); });
    grid->setModel(modelo);
    // The row is turned into an item at once and the mark goes by its id, because filter and order
    // change which item a row holds. A row with no item gives null and is ignored.
    connect(grid, &QListView::clicked, this, [this](const QModelIndex &i) {
        if (const ElementoGaleria *e = modelo->elemento(i.row()))
            estado->alternar(e->id);
    });
    // The item is copied into the picker's own optional, so the large view does not depend on the
    // pointer the model returned.
    connect(grid, &QListView::doubleClicked, this, [this](const QModelIndex &i) {
        if (const ElementoGaleria *e = modelo->elemento(i.row()))
            ponerMirando(*e);
    });
    connect(grid, &RejillaFotos::marcarPedido, this, [this](const QModelIndex &i) {
        if (const ElementoGaleria *e = modelo->elemento(i.row()))
            estado->alternar(e->id);
    });
    connect(grid, &RejillaFotos::abrirPedido, this, [this](const QModelIndex &i) {
        if (const ElementoGaleria *e = modelo->elemento(i.row()))
            ponerMirando(*e);
    });
    contenido->addWidget(grid);
    return contenido;
}

// The texts start empty, and the refresh fills them and decides which of the notices show.
QWidget *VistaSeleccionFotos::construirPie()
{
    // The marks' totals, the warning and two long buttons do not fit one row
    // of the smallest sheet: the buttons then go under the texts.
    auto *pie = new PieConBotones(QMargins(22, 14, 22, 14), 12);
    pie->setObjectName(QStringLiteral("pieFotos"));
    pieTexto = Rotulo::texto(QString(), Letra::normal(), Colores::texto());
    pieTexto->setObjectName(QStringLiteral("pie"));
    pie->anadirTexto(pieTexto);
    pieSinCopiar = Rotulo::texto(QString(), Letra::pequena(), Colores::naranja());
    pieSinCopiar->setObjectName(QStringLiteral("sinCopiar"));
    pie->anadirTexto(pieSinCopiar);
    // The marks are the iPhone's paths: with no iPhone nothing can be done
    // with them, and the buttons say so by being off.
    pieSinIPhone = Rotulo::texto(Modelo::kConectaElIPhone, Letra::pequena(), Colores::naranja());
    pieSinIPhone->setObjectName(QStringLiteral("sinIPhone"));
    pieSinIPhone->setWordWrap(true);
    pie->anadirTexto(pieSinIPhone);

    copiar = new QPushButton(QStringLiteral("Copiar las marcadas al ordenador"));
    copiar->setObjectName(QStringLiteral("copiar"));
    copiar->setFont(Letra::normal());
    copiar->setAutoDefault(false);
    connect(copiar, &QPushButton::clicked, this, &VistaSeleccionFotos::copiarMarcadas);
    pie->anadirBoton(copiar);

    borrar = new QPushButton(QStringLiteral("Borrar las marcadas del iPhone"));
    borrar->setObjectName(QStringLiteral("borrar"));
    borrar->setFont(Letra::boton());
    borrar->setAutoDefault(false);
    Tema::pintarPeligroso(borrar);
    // This only raises the question. Deleting begins from the question's accept action and still
    // has to pass the owner's authentication.
    connect(borrar, &QPushButton::clicked, this, [this] { ponerConfirmandoBorrar(true); });
    pie->anadirBoton(borrar);
    return pie;
}

// Each sheet is described by functions over the picker's state: whether it is wanted, how to clear
// that state, a text identifying its content, and how to build the dialog. Code that wants a sheet
// sets the state through its setter and leaves the showing to the presenter.
void VistaSeleccionFotos::prepararHojas()
{
    presentador->anadir({[this] { return confirmando; },
                         [this] { ponerConfirmandoBorrar(false); },
                         {},
                         [this](QWidget *padre) -> QDialog * {
                             return Confirmacion::crear(padre,
                                                        {tituloBorrar(nombreDelCarrete),
                                                         estado->mensajeBorrar(), QStringLiteral("Borrar del iPhone"),
                                                         QStringLiteral("No borrar nada"), true},
                                                        [this] { borrarMarcadas(); });
                         }});
    presentador->anadir({[this] { return grande.has_value(); },
                         [this] { ponerMirando(std::nullopt); },
                         [this] { return grande ? grande->id : QString(); },
                         [this](QWidget *padre) -> QDialog * {
                             // The item may have been cleared by the time the dialog is built, and
                             // without one there is nothing to show.
                             if (!grande)
                                 return nullptr;
                             auto *hoja = new QDialog(padre);
                             hoja->setWindowTitle(QStringLiteral("Brezal"));
                             auto *caja = new QVBoxLayout(hoja);
                             caja->setContentsMargins(0, 0, 0, 0);
                             // The dialog takes the size of its content and cannot be resized by
                             // hand.
                             caja->setSizeConstraint(QLayout::SetFixedSize);
                             QPointer<QDialog> guarda(hoja);
                             // The thumbnail is looked up once, as the dialog is built. The close
                             // function holds a guarded pointer, so calling it after the dialog
                             // has gone does nothing.
                             caja->addWidget(new VistaFotoGrande(*grande, miniaturas->miniatura(grande->principal), m, [guarda] {
                                 if (guarda)
                                     guarda->reject();
                             }));
                             return hoja;
                         }});
    presentador->anadir({[this] { return aviso.has_value(); },
                         [this] { ponerMensaje(std::nullopt); },
                         [this] { return aviso.value_or(QString()); },
                         [this](QWidget *padre) -> QDialog * { return Alerta::crear(padre, aviso.value_or(QString())); }});
}

void VistaSeleccionFotos::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // The roll is read on the first show only; hiding and showing again keeps the list and the
    // marks. The flag goes up before the reading, which itself triggers refreshes.
    if (!leido) {
        leido = true;
        leer();
    }
    // The refresh leaves the presenter alone while the picker is hidden, so a sheet asked for
    // before the first show is put up here.
    presentador->repasar();
}

void VistaSeleccionFotos::ponerConfirmandoBorrar(bool v)
{
    // Closing a sheet comes back through its setter. An unchanged value stops here, which avoids
    // another refresh and another change signal; the two setters below do the same.
    if (confirmando == v)
        return;
    confirmando = v;
    repasar();
}

void VistaSeleccionFotos::ponerMensaje(std::optional<QString> texto)
{
    if (aviso == texto)
        return;
    aviso = std::move(texto);
    repasar();
}

void VistaSeleccionFotos::ponerMirando(std::optional<ElementoGaleria> elemento)
{
    if (grande == elemento)
        return;
    grande = std::move(elemento);
    repasar();
}

void VistaSeleccionFotos::repasarCabecera()
{
    resumen->setText(estado->resumen(miniaturas->preparando(), miniaturas->preparadas(), miniaturas->porPreparar()));
}

// The one place where state becomes visible. Controls are written only when they differ from the
// state, so a change that began in a control comes back here and finds nothing to set. The search
// box is not written back: it only feeds the state.
void VistaSeleccionFotos::repasar()
{
    repasarCabecera();
    // An unknown tag gives -1, and the box then keeps its current entry.
    const int f = filtro->findData(estado->filtro());
    if (f >= 0 && f != filtro->currentIndex())
        filtro->setCurrentIndex(f);
    const int o = orden->findData(estado->orden());
    if (o >= 0 && o != orden->currentIndex())
        orden->setCurrentIndex(o);
    const int l = int(std::lround(estado->lado() * kEscala));
    if (l != deslizador->value())
        deslizador->setValue(l);
    grid->recolocar();

    cargandoTexto->setText(esperando ? textoEsperando(*esperando) : QStringLiteral("Leyendo el carrete del iPhone…"));
    falloTexto->setText(fallo.value_or(QString()));
    // The order matters: a failure wins over reading, and reading over an empty roll. Without the
    // second rule a roll still being read would be announced as empty.
    if (fallo)
        contenido->setCurrentWidget(falloVista);
    else if (estado->cargando())
        contenido->setCurrentWidget(cargandoVista);
    else if (estado->elementos().isEmpty())
        contenido->setCurrentWidget(vacioVista);
    else
        contenido->setCurrentWidget(grid);

    pieTexto->setText(estado->textoPie());
    const QString sinCopiar = estado->textoSinCopiar();
    pieSinCopiar->setText(sinCopiar);
    pieSinCopiar->setVisible(!sinCopiar.isEmpty());
    repasarIPhone();

    // No dialog is opened over a hidden picker; the show event catches up with whatever is
    // pending.
    if (isVisible())
        presentador->repasar();
    Q_EMIT cambiado();
}

// Also called directly when the model changes, without a full refresh. It only asks whether some
// iPhone is selected, not which one: with a different one the buttons stay on, and the actions
// themselves refuse with a notice.
void VistaSeleccionFotos::repasarIPhone()
{
    const bool conIPhone = m.seleccionado().has_value();
    pieSinIPhone->setVisible(!conIPhone);
    const bool hay = !estado->marcados().isEmpty() && conIPhone;
    copiar->setEnabled(hay);
    borrar->setEnabled(hay);
}

void VistaSeleccionFotos::leer()
{
    const auto &s = m.seleccionado();
    fallo.reset();
    esperando.reset();
    if (!s) {
        estado->ponerCargando(false);
        repasar();
        return;
    }
    // The id and name are copied, so the roll stays tied to the iPhone it was read from even if
    // the selection moves on. Later checks compare against these two.
    udidDelCarrete = s->id;
    nombreDelCarrete = s->nombre;
    miniaturas->ponerIPhone(udidDelCarrete);
    estado->ponerCargando(true);
    empezarListado();
}

// Must be called while that run is still open, because a close that has already been signalled is
// not repeated. The picker is the connection's context, so nothing is called once it is destroyed.
void VistaSeleccionFotos::cuandoCierre(quint64 corrida, std::function<void(bool bien)> luego)
{
    // The function needs its own connection in order to cut it, but that exists only after connect
    // returns. The shared box is captured first and filled afterwards.
    auto enlace = std::make_shared<QMetaObject::Connection>();
    *enlace = connect(&m.tarea(), &Tarea::corridaCerrada, this, [enlace, corrida, luego](quint64 cerrada, bool bien) {
        if (cerrada != corrida)
            return;
        // Cut before the call, so that whatever `luego` sets going cannot bring this function
        // round a second time.
        disconnect(*enlace);
        luego(bien);
    });
}

void VistaSeleccionFotos::empezarListado()
{
    Tarea &t = m.tarea();
    // Numbers the attempt so that late callbacks can tell they are stale. If attempt 1 is waiting
    // and the roll is read again, the counter becomes 2; when the callback of attempt 1 arrives, 1
    // differs from 2 and it does nothing.
    const quint64 intento = ++intentoListado;
    if (t.enMarcha()) {
        // Another run holds the task (the network reading after a search, a
        // copy): the listing starts when it ends, however it ends, and the
        // sheet says what it waits for.
        esperando = t.titulo();
        repasar();
        // The number is checked when the run closes and again after the zero timer, since a new
        // attempt can begin in between. The restarted call looks at the task afresh, so if yet
        // another run has got in first it waits once more.
        cuandoCierre(t.corridaEnCurso(), [this, intento](bool) {
            if (intento != intentoListado)
                return;
            // After whatever that run's ending sets going.
            QTimer::singleShot(0, this, [this, intento] {
                if (intento == intentoListado)
                    empezarListado();
            });
        });
        return;
    }
    esperando.reset();
    const QString udid = udidDelCarrete;
    const QString carpetaFotos = m.carpetaFotos();
    // The callback is handed to the task, which may outlive the picker, so it holds a guarded
    // pointer. The shared flag lets the closing handler below know whether a list came.
    QPointer<VistaSeleccionFotos> yo(this);
    auto llegado = std::make_shared<bool>(false);
    const bool empezo = t.listarCarrete(udid, carpetaFotos, [yo, udid, carpetaFotos, llegado](const QList<FotoDelCarrete> &fotos) {
        *llegado = true;
        if (yo)
            yo->alListar(fotos, udid, carpetaFotos);
    });
    if (!empezo) {
        // Zero means that no listing run exists, which keeps a later copy or deletion from being
        // queued behind one.
        corridaListado = 0;
        ponerFallo(t.registro());
        return;
    }
    corridaListado = t.corridaEnCurso();
    repasar();
    // A run that ends without a listing (locked iPhone, engine error) would
    // otherwise leave the sheet reading for ever.
    cuandoCierre(corridaListado, [this, intento, llegado](bool) {
        // The run's own result is ignored; what counts is whether a list arrived. This relies on
        // the list being delivered before the run closes.
        if (intento == intentoListado && !*llegado)
            ponerFallo(m.tarea().registro());
    });
}

// Takes the last line of the log that is not blank as the reason. With the lines "Leyendo",
// "iPhone bloqueado" and "  ", the blank one is passed over and the message ends in "iPhone
// bloqueado". With no such line the general sentence stands alone.
void VistaSeleccionFotos::ponerFallo(const QStringList &registro)
{
    QString motivo;
    for (auto it = registro.crbegin(); it != registro.crend() && motivo.isEmpty(); ++it)
        motivo = it->trimmed();
    fallo = motivo.isEmpty() ? QStringLiteral("No pude leer el carrete del iPhone.")
                             : QStringLiteral("No pude leer el carrete del iPhone: ") + motivo;
    // The failure is already set at this point, so a refresh triggered by the end of loading shows
    // the failure page and not the empty one.
    estado->ponerCargando(false);
    repasar();
}

QString VistaSeleccionFotos::textoEsperando(const QString &titulo)
{
    if (titulo.isEmpty())
        return QStringLiteral("Esperando a que termine lo que está en marcha para leer el carrete…");
    return QStringLiteral("Esperando a que termine «") + titulo + QStringLiteral("» para leer el carrete…");
}

void VistaSeleccionFotos::alListar(const QList<FotoDelCarrete> &fotos, const QString &udid, const QString &carpetaFotos)
{
    // Tens of thousands of files are grouped off the GUI thread.
    QPointer<VistaSeleccionFotos> yo(this);
    // The watcher lives on the GUI thread, so its finished handler may touch the state and the
    // widgets. The worker gets its own copy of the list, which is cheap because QList shares its
    // data.
    auto *vigia = new QFutureWatcher<QList<ElementoGaleria>>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [yo, vigia, fotos, udid, carpetaFotos] {
        vigia->deleteLater();
        if (!yo)
            return;
        // Items go in before loading is switched off; the other way round, the refresh in between
        // would show the empty-roll page. The id and folder given to the gallery are those the
        // listing began with, not the present selection.
        yo->estado->ponerElementos(vigia->result());
        yo->estado->ponerCargando(false);
        yo->miniaturas->preparar(fotos, udid, carpetaFotos);
    });
    // Set after the connection, so a grouping that ends quickly still reaches the handler.
    vigia->setFuture(QtConcurrent::run([fotos] { return ElementoGaleria::agrupar(fotos); }));
}

// The window's notice function is copied into the result, which therefore keeps working after the
// picker has been destroyed.
std::function<void(const QString &)> VistaSeleccionFotos::destinoDelResumen()
{
    // While the picker shows, its own alert; once it has closed, the window's.
    QPointer<VistaSeleccionFotos> yo(this);
    return [yo, avisar = avisar](const QString &t) {
        if (yo && yo->isVisible())
            yo->ponerMensaje(t);
        else if (avisar)
            avisar(t);
    };
}

QString VistaSeleccionFotos::tituloBorrar(const QString &nombre)
{
    if (nombre.isEmpty())
        return QStringLiteral("¿Borrar del iPhone lo que has marcado?");
    return QStringLiteral("¿Borrar del iPhone «") + nombre + QStringLiteral("» lo que has marcado?");
}

// Called right before an operation, and it has a side effect: the explanation is already on
// display when it returns true, so callers just return.
bool VistaSeleccionFotos::avisarSiOtroIPhone()
{
    // The paths marked are the listed iPhone's; on another one the same
    // names are other photos.
    const auto otro = m.otroIPhone(udidDelCarrete, nombreDelCarrete);
    if (otro)
        ponerMensaje(*otro);
    return otro.has_value();
}

// Refuses without an iPhone or with another one, sets aside names this computer cannot hold, then
// starts or queues the copy and closes the picker. If the start is refused the picker stays open
// with its marks.
void VistaSeleccionFotos::copiarMarcadas()
{
    if (!m.seleccionado() || avisarSiOtroIPhone())
        return;
    const QStringList rutas = estado->rutasParaCopiar();
    // With 12 paths marked and 10 that can be copied, 2 are left out, and the closing sentence
    // gains a second paragraph saying so.
    const qsizetype fuera = estado->rutasMarcadas().size() - rutas.size();
    // Files whose names cannot be a file here are left out; the person is
    // told how many, with the copy's own sentence or at once when nothing is left.
    if (rutas.isEmpty()) {
        ponerMensaje(textoNoSeCopian(fuera));
        return;
    }
    auto resumen = destinoDelResumen();
    // The capture copies the earlier function before the assignment replaces it, so the new one
    // calls the old one and not itself.
    if (fuera > 0)
        resumen = [resumen, fuera](const QString &t) { resumen(t + QStringLiteral("\n\n") + textoNoSeCopian(fuera)); };
    Tarea *t = &m.tarea();
    // This may run after the picker has closed, when it was queued behind the listing, so it holds
    // the task and plain copies and never the picker.
    auto empezar = [t, udid = udidDelCarrete, rutas, destino = m.carpetaFotos(), resumen] {
        // Made before the start, so the engine finds it; a failure is the engine's to report.
        QDir().mkpath(destino);
        t->copiarElegidas(udid, rutas, destino, resumen);
    };
    if (!empezarCuandoSePueda(std::move(empezar)))
        return;
    if (cerrar)
        cerrar();
}

QString VistaSeleccionFotos::textoNoSeCopian(qint64 cuantos)
{
    if (cuantos == 1)
        return QStringLiteral("Un archivo marcado no se copia: su nombre no puede ser el de un archivo en este ordenador.");
    return QString::number(cuantos)
           + QStringLiteral(" archivos marcados no se copian: sus nombres no pueden ser los de archivos en este ordenador.");
}

// True means started or queued, and in both cases the caller may close the picker. False means
// nothing will run.
bool VistaSeleccionFotos::empezarCuandoSePueda(std::function<void()> empezar)
{
    Tarea &t = m.tarea();
    if (!t.enMarcha()) {
        empezar();
        return true;
    }
    // The listing's own run may still be ending when the person acts: the
    // operation follows it. Another run refuses, and the marks stay.
    if (corridaListado != 0 && t.corridaEnCurso() == corridaListado) {
        t.despues(std::move(empezar));
        return true;
    }
    ponerMensaje(Tarea::kYaHayAlgo);
    return false;
}

// A coroutine that suspends while the owner authenticates, during which the picker may be
// destroyed. Paths, id and reason are taken beforehand, so what gets deleted is what was marked
// when the question was accepted, and afterwards members are reached only through the guarded
// pointer.
QCoro::Task<> VistaSeleccionFotos::borrarMarcadas()
{
    if (!m.seleccionado() || avisarSiOtroIPhone())
        co_return;
    const QString udid = udidDelCarrete;
    // All the marked paths, unlike the copy: a name that cannot be a file on this computer is no
    // obstacle to deleting it from the iPhone.
    const QStringList rutas = estado->rutasMarcadas();
    const QString motivo = estado->motivoBorrar();
    QPointer<VistaSeleccionFotos> yo(this);
    const bool confirmado = co_await Cerradura::confirmar(motivo);
    // Closed meanwhile (the window locked, the sheet dismissed): nothing is deleted.
    if (!yo || !confirmado || yo->avisarSiOtroIPhone())
        co_return;
    yo->cerradura.marcarUso();
    Tarea *t = &yo->m.tarea();
    auto empezar = [t, udid, rutas, resumen = yo->destinoDelResumen()] { t->borrarElegidasDeVerdad(udid, rutas, resumen); };
    if (!yo->empezarCuandoSePueda(std::move(empezar)))
        co_return;
    if (yo->cerrar)
        yo->cerrar();
}

// Returns the dialog without showing it, and the roll is not read until it is shown. The picker
// keeps a reference to the lock, so one passed in must live as long as the dialog; one made here
// belongs to the dialog.
QDialog *VistaSeleccionFotos::comoHoja(QWidget *padre, Modelo &m, Cerradura *cerradura,
                                       std::function<void(const QString &)> avisar)
{
    auto *hoja = new QDialog(padre);
    hoja->setWindowTitle(QStringLiteral("Brezal"));
    auto *caja = new QVBoxLayout(hoja);
    caja->setContentsMargins(0, 0, 0, 0);
    if (!cerradura)
        cerradura = new Cerradura(hoja);
    QPointer<QDialog> guarda(hoja);
    caja->addWidget(new VistaSeleccionFotos(m, *cerradura, std::move(avisar), [guarda] {
        if (guarda)
            guarda->reject();
    }));
    return hoja;
}
