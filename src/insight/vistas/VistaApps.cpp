/*
 * Shows the list of iPhone apps that Modelo holds and lets the user search it, ask for icons or
 * sizes, and uninstall one app. The constructor builds three stacked pages, and each
 * Modelo::cambiado runs alCambiarElModelo, which copies the model's state into the widgets and
 * picks the page through zona(). An uninstall goes from a row to pedirDesinstalar, then to
 * desinstalar and the coroutine quitar, which waits for the password and the model before it
 * reports through mostrarMensaje. The app being asked about lives in borrar until the question is
 * answered or closed.
 */
#include "insight/vistas/VistaApps.h"

#include "core/Modelo.h"
#include "insight/IconosDeApps.h"
#include "insight/ListaApps.h"
#include "insight/vistas/DelegadoApps.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/IndicadorEspera.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

using PiezasDeHoja::etiqueta;

namespace {

QLabel *simbolo(const QString &nombre, const QColor &color, qreal lado, QWidget *padre)
{
    auto *l = new QLabel(padre);
    l->setPixmap(Simbolos::imagen(nombre, color, lado));
    l->setFixedSize(int(lado), int(lado));
    return l;
}

// The uninstall of one app, after the owner's password. It outlives the
// sheet: its message is then not shown, but the list is still read again.
QCoro::Task<> quitar(QPointer<VistaApps> hoja, QPointer<Modelo> modelo, QPointer<Cerradura> cerradura, AppIPhone app,
                     QString udid)
{
    // The caller goes on at the first co_await, so the app and the udid are copies and the rest
    // are QPointers. The sheet, the model or the lock may be gone when a wait ends, and each
    // pointer is tested after the wait and before its use.
    const bool confirmado = co_await Cerradura::confirmar(VistaApps::motivoCerradura(app.nombre));
    if (!confirmado) {
        if (hoja)
            hoja->mostrarMensaje(VistaApps::kCancelado);
        co_return;
    }
    if (cerradura)
        cerradura->marcarUso();
    // Without a model there is nobody to ask for the uninstall, so the coroutine ends here without
    // a message.
    if (!modelo)
        co_return;
    const std::optional<QString> fallo = co_await modelo->desinstalarApp(udid, app.id);
    // fallo holds a reason only when the uninstall failed. On success the list is asked for again
    // with the size setting it already had, so a list with sizes is not replaced by one without
    // them. The model is tested again because it may have been destroyed during the wait.
    if (!fallo && modelo)
        modelo->cargarApps(modelo->appsConTamano());
    if (hoja)
        hoja->mostrarMensaje(fallo ? VistaApps::textoFallo(*fallo) : VistaApps::textoHecho(app.nombre));
}

} // namespace

const QString VistaApps::kCancelado = QStringLiteral("Cancelado. No se ha tocado nada.");

// The widgets have to exist before the closing call to alCambiarElModelo(), which writes to the
// labels and buttons made by cabecera(), buscador(), cargando() and fallo(). The class declares
// iconos before filas, so iconos is already built when ListaApps receives it.
VistaApps::VistaApps(Modelo &modelo, Cerradura &c, std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), m(modelo), cerradura(c), cerrar(std::move(alCerrar)), iconos(new IconosDeApps(this)),
      filas(new ListaApps(*iconos, this))
{
    setMinimumSize(ancho, alto);
    // A list: the sheet takes the room its window gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(cabecera());
    auto *barra = new QWidget(this);
    auto *enBarra = new QHBoxLayout(barra);
    enBarra->setContentsMargins(24, 0, 24, 0);
    enBarra->addWidget(buscador());
    pila->addWidget(barra);

    // The pages go in by the order of the Zona enumerators: cargando is 0, fallo 1 and lista 2.
    // alCambiarElModelo uses the enumerator's value as the page index, so moving a page means
    // moving its enumerator too.
    zonas = new QStackedWidget(this);
    zonas->addWidget(cargando());
    zonas->addWidget(fallo());
    vista = new QListView(zonas);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setModel(filas);
    auto *delegado = new DelegadoApps(vista);
    vista->setItemDelegate(delegado);
    // Without tracking, the view gets mouse moves only while a button is held down.
    vista->setMouseTracking(true);
    // The view measures one row and uses its size for the rest, so the delegate has to give rows
    // of equal height.
    vista->setUniformItemSizes(true);
    // Nothing is selected, but the view still keeps a current index that the arrow keys move;
    // eventFilter works on that index.
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vista->viewport()->setAutoFillBackground(false);
    connect(delegado, &DelegadoApps::desinstalar, this,
            [this](const QModelIndex &i) { pedirDesinstalar(filas->app(i.row())); });
    vista->installEventFilter(this);
    auto *marco = new QWidget(zonas);
    auto *enMarco = new QVBoxLayout(marco);
    enMarco->setContentsMargins(12, 12, 12, 12);
    enMarco->addWidget(vista);
    zonas->addWidget(marco);
    pila->addWidget(zonas, 1);

    connect(&m, &Modelo::cambiado, this, &VistaApps::alCambiarElModelo);
    // An icons run may have left new files in the folder.
    connect(&m.tarea(), &Tarea::corridaCerrada, this, [this] {
        iconos->olvidar();
        vista->viewport()->update();
    });
    alCambiarElModelo();
}

VistaApps::~VistaApps() = default;

QWidget *VistaApps::cabecera()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(24, 22, 24, 14);
    fila->addWidget(etiqueta(QStringLiteral("Mis apps"), Letra::titulo(), Colores::texto(), w));
    cuenta = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), w);
    cuenta->setObjectName(QStringLiteral("cuenta"));
    fila->addWidget(cuenta);
    fila->addStretch(1);
    auto *boton = new QPushButton(QStringLiteral("Cerrar"), w);
    boton->setObjectName(QStringLiteral("cerrar"));
    boton->setFont(Letra::normal());
    // Inside a QDialog a push button is auto-default, and Return in the search field could press
    // it.
    boton->setAutoDefault(false);
    connect(boton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a sheet built without a close action has to be
        // tested for.
        if (cerrar)
            cerrar();
    });
    fila->addWidget(boton);
    return w;
}

QWidget *VistaApps::buscador()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("buscador"));
    w->setAttribute(Qt::WA_StyledBackground);
    // The #buscador selector keeps this background off the child widgets, which would otherwise
    // inherit the rule.
    w->setStyleSheet(QStringLiteral("#buscador { background: %1; border-radius: 10px; }").arg(Colores::fondoControl().name()));
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(12, 12, 12, 12);
    fila->setSpacing(12);
    fila->addWidget(simbolo(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 18, w));
    campo = new QLineEdit(w);
    campo->setObjectName(QStringLiteral("busqueda"));
    campo->setFrame(false);
    campo->setPlaceholderText(QStringLiteral("Buscar una app"));
    campo->setFont(Letra::normal());
    campo->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(campo, &QLineEdit::textChanged, filas, &ListaApps::ponerBusqueda);
    fila->addWidget(campo, 1);

    traer = new QPushButton(QStringLiteral("Traer los iconos"), w);
    traer->setObjectName(QStringLiteral("traer"));
    traer->setFont(Letra::pequena());
    traer->setToolTip(QStringLiteral("Tarda unos 15 segundos"));
    traer->setAutoDefault(false);
    connect(traer, &QPushButton::clicked, this, [this] {
        // With no iPhone selected the click does nothing.
        const auto &s = m.seleccionado();
        // The refusal is written in the task's log, which the sheet hides.
        if (s && !m.tarea().traerIconos(s->id, m.carpetaIconos()))
            mostrarMensaje(Tarea::kYaHayAlgo);
    });
    fila->addWidget(traer);

    calcular = new QPushButton(QStringLiteral("Calcular cuánto ocupan"), w);
    calcular->setFont(Letra::pequena());
    calcular->setToolTip(QStringLiteral("El iPhone tiene que medirlas una a una: tarda un par de minutos"));
    calcular->setAutoDefault(false);
    // Passing true asks for the sizes as well; the retry button on the failure page passes false.
    connect(calcular, &QPushButton::clicked, this, [this] { m.cargarApps(true); });
    fila->addWidget(calcular);
    return w;
}

QWidget *VistaApps::cargando()
{
    auto *w = new QWidget(this);
    auto *columna = new QVBoxLayout(w);
    columna->setSpacing(14);
    columna->addStretch(1);
    columna->addWidget(new IndicadorEspera(32, w), 0, Qt::AlignHCenter);
    textoCarga = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), w);
    textoCarga->setObjectName(QStringLiteral("textoCarga"));
    columna->addWidget(textoCarga, 0, Qt::AlignHCenter);
    columna->addStretch(1);
    return w;
}

QWidget *VistaApps::fallo()
{
    auto *w = new QWidget(this);
    auto *columna = new QVBoxLayout(w);
    columna->setSpacing(14);
    columna->addStretch(1);
    columna->addWidget(simbolo(QStringLiteral("exclamationmark.triangle"), Colores::naranja(), 48, w), 0, Qt::AlignHCenter);
    columna->addWidget(etiqueta(QStringLiteral("No he podido leer las apps"), Letra::seccion(), Colores::texto(), w), 0,
                       Qt::AlignHCenter);
    motivo = etiqueta(QString(), Letra::pequena(), Colores::textoSecundario(), w);
    motivo->setObjectName(QStringLiteral("motivo"));
    motivo->setWordWrap(true);
    motivo->setAlignment(Qt::AlignHCenter);
    // Lines of at most 480 pixels, each centred: a narrower label would break
    // a short reason into pieces.
    motivo->setFixedWidth(480);
    motivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    columna->addWidget(motivo, 0, Qt::AlignHCenter);
    auto *otraVez = new QPushButton(QStringLiteral("Probar otra vez"), w);
    otraVez->setObjectName(QStringLiteral("probar"));
    otraVez->setFont(Letra::normal());
    otraVez->setAutoDefault(false);
    connect(otraVez, &QPushButton::clicked, this, [this] { m.cargarApps(false); });
    columna->addWidget(otraVez, 0, Qt::AlignHCenter);
    columna->addStretch(1);
    return w;
}

// Runs once at construction and again on each change of the model. It rewrites the widgets from
// the model's present state, so it can run any number of times and in any state. The count is
// hidden for an empty list, and the two request buttons disappear once the icons or the sizes are
// there.
void VistaApps::alCambiarElModelo()
{
    filas->ponerCarpetaIconos(m.carpetaIconos());
    filas->ponerApps(m.apps());
    cuenta->setVisible(!m.apps().isEmpty());
    cuenta->setText(QString::number(m.apps().size()));
    traer->setVisible(!m.hayIconos());
    calcular->setVisible(!m.appsConTamano());
    textoCarga->setText(m.appsConTamano() ? QStringLiteral("Midiendo cada app en el iPhone…")
                                          : QStringLiteral("Preguntando al iPhone…"));
    // The text is set before the height is worked out below, because heightForWidth measures the
    // text the label holds at that moment.
    motivo->setText(m.motivoApps().value_or(QStringLiteral("Motivo desconocido.")));
    // A centred box does not ask its label for the height of wrapped lines.
    motivo->setMinimumHeight(motivo->heightForWidth(motivo->width()));
    zonas->setCurrentIndex(int(zona()));
}

// A running load wins over the list already held, so a reload shows the waiting page even with
// apps in hand. With no load running, an empty list gives the failure page and one app or more
// gives the list.
VistaApps::Zona VistaApps::zona() const
{
    if (m.cargandoApps())
        return Zona::cargando;
    if (m.apps().isEmpty())
        return Zona::fallo;
    return Zona::lista;
}

void VistaApps::ponerBusqueda(const QString &t)
{
    // The search reaches filas through the field's textChanged signal, so the field and the filter
    // stay in step.
    campo->setText(t);
}

void VistaApps::pedirDesinstalar(const AppIPhone &app)
{
    // The app and the udid of its list are copied when the question opens. A list read again
    // behind the question cannot change which app, or which iPhone, the answer refers to.
    borrar = ABorrar{app, m.udidApps().value_or(QString())};
    // A question still open is discarded before the new one takes its place in dialogo.
    if (dialogo)
        dialogo->deleteLater();
    dialogo = Confirmacion::crear(
        this,
        {QStringLiteral("¿Desinstalar ") + app.nombre + QStringLiteral("?"),
         QStringLiteral("Se borrará la app y también sus datos dentro del iPhone. Esto no se puede deshacer desde aquí: "
                        "habría que volver a instalarla desde la App Store."),
         QStringLiteral("Desinstalar del iPhone"), QStringLiteral("Dejarlo como está"), true},
        [this] { desinstalar(); });
    // The dialog deletes itself on closing, and dialogo, being a QPointer, then becomes null by
    // itself.
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    // However it closes, the question is no longer asked.
    connect(dialogo.data(), &QDialog::finished, this, [this] { dejarlo(); });
    dialogo->open();
}

// Handles the keys before the list does. A matching key with a valid current row opens the
// question and is consumed by returning true; without a current row, the key goes on to the list
// as usual.
bool VistaApps::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == vista && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent *>(evento)->key();
        const bool pide = tecla == Qt::Key_Delete || tecla == Qt::Key_Backspace || tecla == Qt::Key_Return
                          || tecla == Qt::Key_Enter;
        const QModelIndex actual = vista->currentIndex();
        if (pide && actual.isValid()) {
            pedirDesinstalar(filas->app(actual.row()));
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void VistaApps::dejarlo()
{
    borrar.reset();
}

// Does nothing without a pending app or a selected iPhone. The uninstall uses the udid stored with
// the question, not that of the iPhone selected now. borrar is copied and emptied first, so a
// second call finds nothing to do.
void VistaApps::desinstalar()
{
    if (!borrar || !m.seleccionado())
        return;
    const ABorrar esta = *borrar;
    borrar.reset();
    // A QCoro task starts at once and keeps running after its returned Task is dropped, so this
    // method returns while the password is still being asked for.
    quitar(QPointer<VistaApps>(this), QPointer<Modelo>(&m), QPointer<Cerradura>(&cerradura), esta.app, esta.udid);
}

void VistaApps::mostrarMensaje(const QString &nuevo)
{
    ponerMensaje(nuevo);
}

// Replaces the current message, or only closes it when given nullopt. The old alert is
// disconnected before it is closed: otherwise its finished handler would reset texto, which by
// then already holds the new message.
void VistaApps::ponerMensaje(std::optional<QString> nuevo)
{
    texto = std::move(nuevo);
    if (aviso) {
        aviso->disconnect(this);
        aviso->close();
    }
    if (!texto)
        return;
    aviso = Alerta::abrir(this, *texto);
    aviso->setWindowTitle(QStringLiteral("Apps"));
    // When the user closes the alert, mensaje() becomes empty as well.
    connect(aviso.data(), &QDialog::finished, this, [this] { texto.reset(); });
}

void VistaApps::cerrarMensaje()
{
    ponerMensaje(std::nullopt);
}

QString VistaApps::motivoCerradura(const QString &nombre)
{
    return QStringLiteral("desinstalar ") + nombre + QStringLiteral(" de tu iPhone");
}

QString VistaApps::textoHecho(const QString &nombre)
{
    return nombre + QStringLiteral(" se ha desinstalado del iPhone.");
}

QString VistaApps::textoFallo(const QString &motivo)
{
    return QStringLiteral("No se pudo desinstalar: ") + motivo;
}
