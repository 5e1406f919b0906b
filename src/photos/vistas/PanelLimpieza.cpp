/*
 * Runs the clean-up page: the list of folders kept on the computer, and the buttons that recover
 * or delete the iPhone's photos. `mirar` asks for the inventory, the answer lands in `inventario`,
 * and `repintar` redraws the page from it and from the model. The page's own questions are flags:
 * raising one and calling `repasar` lets `presentador` show its dialog. A yes then passes the
 * checks, the owner's confirmation and the checks again before the task starts, because things may
 * change during each wait. Refusals and results go through `avisar`, which may be empty.
 */
#include "photos/vistas/PanelLimpieza.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "platform/Entorno.h"
#include "photos/ModeloPartes.h"
#include "photos/vistas/DelegadoParte.h"
#include "photos/vistas/VistaSeleccionFotos.h"
#include "platform/Escritorio.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/Rotulo.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"
#include "ui/vistas/paginas/ConfirmarLiberar.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <memory>

namespace {

const QString kIconoAbierto = QStringLiteral("photo.badge.arrow.down.fill");
const QString kPieAbierto = QStringLiteral("Fotos, miniaturas y la lista: desaparecen de verdad");
const QString kSinCopia = QStringLiteral("No tienes copia de seguridad. Si borras cosas del iPhone ahora, no hay manera "
                                         "de recuperarlas.");
// Begins with a space because it is appended to the model's own sentence.
const QString kSinSaberCopia =
    QStringLiteral(" Mientras no lo sepa, cuenta con que lo que borres del iPhone puede no tener vuelta atrás.");
const QString kPieBloqueado = QStringLiteral("🔒 Bloqueado: primero pon tus fotos a salvo");

QLabel *secundario(const QString &texto, const QFont &fuente)
{
    return Rotulo::texto(texto, fuente, Colores::textoSecundario());
}

// Not an automatic default, so Enter pressed elsewhere in a dialog that held it wouldn't set it
// off.
QPushButton *boton(const QString &texto, const QFont &fuente, const QString &nombre)
{
    auto *b = new QPushButton(texto);
    b->setObjectName(nombre);
    b->setFont(fuente);
    b->setAutoDefault(false);
    return b;
}

// 0 or less reads as today, 1 as yesterday, and 5 gives "de hace 5 días".
QString edadDeLaCopia(int dias)
{
    if (dias <= 0)
        return QStringLiteral("de hoy");
    if (dias == 1)
        return QStringLiteral("de ayer");
    return QStringLiteral("de hace ") + QString::number(dias) + QStringLiteral(" días");
}

} // namespace

// The order matters: the first block gives `inventario` to its list, so the model is created
// before it, and `repintar` touches widgets from both blocks, so it comes last.
PanelLimpieza::PanelLimpieza(Modelo &modelo, Cerradura &cerrojo, Avisar avisarAlUsuario, QWidget *padre)
    : QWidget(padre), m(modelo), cerradura(cerrojo), avisar(std::move(avisarAlUsuario)),
      presentador(new PresentadorHojas(this)), inventario(new ModeloPartes(this))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(22);
    pila->addWidget(bloqueOrdenador());
    auto *raya = new QFrame;
    raya->setFrameShape(QFrame::HLine);
    raya->setFrameShadow(QFrame::Plain);
    raya->setStyleSheet(QStringLiteral("color: %1").arg(Colores::separador().name()));
    pila->addWidget(raya);
    pila->addWidget(bloqueIPhone());
    pila->addStretch(1);

    // An entry holds the test for whether its dialog is wanted, what lowers the flag again, and
    // how the dialog is built. The message is put together during that building, so it counts what
    // is marked then.
    presentador->anadir({[this] { return preguntaOrdenador; },
                         [this] {
                             preguntaOrdenador = false;
                             Q_EMIT cambiado();
                         },
                         {},
                         [this](QWidget *padre) -> QDialog * {
                             return Confirmacion::crear(padre,
                                                        {QStringLiteral("¿Borrar del ordenador lo marcado?"),
                                                         mensajeBorrarDelOrdenador(inventario->marcadas().size(), totalMarcado()),
                                                         QStringLiteral("Borrar del ordenador"),
                                                         QStringLiteral("No borrar nada"), true},
                                                        [this] { borrarMarcadas(); });
                         }});
    // The name was fixed when the button was pressed, while the backup's age is worked out when
    // the dialog is built.
    presentador->anadir({[this] { return preguntaTodo; },
                         [this] {
                             preguntaTodo = false;
                             Q_EMIT cambiado();
                         },
                         {},
                         [this](QWidget *padre) -> QDialog * {
                             return Confirmacion::crear(padre,
                                                        {tituloBorrarTodo(nombreTodo),
                                                         mensajeBorrarTodo(diasDeSuCopia(m)),
                                                         QStringLiteral("Borrarlo todo"), QStringLiteral("No borrar nada"),
                                                         true},
                                                        [this] { borrarTodo(); });
                         }});
    presentador->anadir({[this] { return eligiendoFotos; },
                         [this] { ponerEligiendo(false); },
                         {},
                         // The window's own lock: a deletion confirmed in the
                         // picker counts as use of the window.
                         [this](QWidget *padre) { return VistaSeleccionFotos::comoHoja(padre, m, &cerradura, avisar); }});
    new ConfirmarLiberar(m, cerradura, avisar, &PanelLimpieza::mensajeLiberar, *presentador, this);

    // A mark changes neither the list nor the backup strip, so only the footer is redrawn.
    connect(inventario, &ModeloPartes::marcasCambiadas, this, [this] {
        repintarMarcas();
        Q_EMIT cambiado();
    });
    connect(&m, &Modelo::cambiado, this, &PanelLimpieza::alCambiarElModelo);
    connect(&cerradura, &Cerradura::cerrada, presentador, &PresentadorHojas::cerrarTodo);
    // `cambiado` doesn't say which way the lock went, hence the test; dialogs resume only if they
    // had been suspended.
    connect(&cerradura, &Cerradura::cambiado, this, [this] {
        if (cerradura.abierta() && presentador->suspendido())
            presentador->reanudar();
    });
    // A page built with the lock already closed has missed the `cerrada` signal, so the same step
    // is done by hand.
    if (!cerradura.abierta())
        presentador->cerrarTodo();
    repintar();
}

// Left to QWidget's clean-up of children, the presenter would go after this class's own members,
// with callbacks that still refer to them.
PanelLimpieza::~PanelLimpieza()
{
    // Dialogs that go with the page must not put back the model's flags.
    delete presentador;
}

// Returned without a parent; the layout of the page takes it over. Texts that depend on the
// inventory start empty and are filled by `repintar`.
QWidget *PanelLimpieza::bloqueOrdenador()
{
    auto *bloque = new QWidget;
    auto *pila = new QVBoxLayout(bloque);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(10);

    auto *cabeza = new QHBoxLayout;
    auto *titulo = Rotulo::texto(QStringLiteral("Lo que esta app ha guardado en el ordenador"), Letra::seccion(),
                                 Colores::texto());
    // Wraps rather than widen the page past a narrow window.
    titulo->setWordWrap(true);
    cabeza->addWidget(titulo, 1);
    total = secundario(QString(), Letra::boton());
    total->setObjectName(QStringLiteral("total"));
    cabeza->addWidget(total);
    actualizar = boton(QStringLiteral("Actualizar"), Letra::pequena(), QStringLiteral("actualizar"));
    connect(actualizar, &QPushButton::clicked, this, &PanelLimpieza::mirar);
    cabeza->addWidget(actualizar);
    pila->addLayout(cabeza);

    // Also why the engine said nothing: a sentence that wraps, never one
    // that sets the page's least width.
    vacio = Rotulo::parrafo(QString(), Letra::normal(), Colores::textoSecundario());
    vacio->setObjectName(QStringLiteral("vacio"));
    pila->addWidget(vacio);

    // One row a part, drawn by the delegate: tens of thousands of parts cost
    // what the rows on screen cost.
    vista = new QListView;
    vista->setObjectName(QStringLiteral("partes"));
    vista->setModel(inventario);
    auto *delegado = new DelegadoParte(vista);
    vista->setItemDelegate(delegado);
    // Holds because the delegate gives each row the same height; the view can then measure one row
    // instead of the whole list.
    vista->setUniformItemSizes(true);
    // Also counted in the fixed height that `repintar` gives the list.
    vista->setSpacing(4);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setSelectionMode(QAbstractItemView::SingleSelection);
    // Marks don't pass through an editor: the delegate handles the click or the key itself.
    vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vista->viewport()->setAutoFillBackground(false);
    // The delegate paints the cards, so neither the list nor the selected row may put a colour of
    // its own behind them.
    vista->setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item:selected { background: transparent; }"));
    // The row is looked up again when the signal comes, and one that no longer has a part is
    // ignored.
    connect(delegado, &DelegadoParte::verCarpeta, this, [this](const QModelIndex &i) {
        if (const ParteGuardada *p = inventario->parte(i.row()))
            verCarpeta(p->ruta);
    });
    pila->addWidget(vista);

    pie = new QWidget;
    auto *fila = new QHBoxLayout(pie);
    fila->setContentsMargins(0, 4, 0, 0);
    todasONinguna = boton(QString(), Letra::normal(), QStringLiteral("todasONinguna"));
    connect(todasONinguna, &QPushButton::clicked, this, &PanelLimpieza::marcarTodasONinguna);
    fila->addWidget(todasONinguna);
    fila->addStretch(1);
    borrarMarcado = boton(QString(), Letra::boton(), QStringLiteral("borrarMarcado"));
    Tema::pintarPeligroso(borrarMarcado);
    connect(borrarMarcado, &QPushButton::clicked, this, &PanelLimpieza::pedirBorrarDelOrdenador);
    fila->addWidget(borrarMarcado);
    pila->addWidget(pie);
    return bloque;
}

// The wipe button is the one kept in a field, since its icon and caption follow the backup. It is
// never disabled here: pressed while blocked, it says why through `avisarSiBloqueado`.
QWidget *PanelLimpieza::bloqueIPhone()
{
    auto *bloque = new QWidget;
    auto *pila = new QVBoxLayout(bloque);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(14);
    pila->addWidget(Rotulo::texto(QStringLiteral("Vaciar el iPhone"), Letra::seccion(), Colores::texto()));

    sinCopia = new TiraAviso(kSinCopia);
    sinCopia->setObjectName(QStringLiteral("sinCopia"));
    pila->addWidget(sinCopia);

    auto *rejilla = new Rejilla;
    rejilla->anadir(new BotonGrande(QStringLiteral("arrow.counterclockwise.circle"), QStringLiteral("Recuperar mis fotos"),
                                    QStringLiteral("Sacarlas de la copia de seguridad"), false,
                                    [this] { recuperarFotos(); }));
    rejilla->anadir(new BotonGrande(QStringLiteral("trash.slash"), QStringLiteral("Borrar lo que ya está copiado"),
                                    QStringLiteral("Deja intacto lo que no esté en el ordenador"), false,
                                    [this] { liberarEspacio(); }));
    rejilla->anadir(new BotonGrande(QStringLiteral("checklist"), QStringLiteral("Elegir cuáles borrar"),
                                    QStringLiteral("Marcar solo las que quieras"), false, [this] { ponerEligiendo(true); }));
    borrarTodas = new BotonGrande(kIconoAbierto, QStringLiteral("BORRAR TODAS las fotos"), kPieAbierto, true,
                                  [this] { pedirBorrarTodo(); });
    rejilla->anadir(borrarTodas);
    pila->addWidget(rejilla);

    auto *nota = new QHBoxLayout;
    nota->setSpacing(6);
    nota->addWidget(Rotulo::simbolo(QStringLiteral("info.circle"), Colores::textoSecundario(), 16), 0, Qt::AlignTop);
    auto *reiniciar = secundario(
        QStringLiteral("Borrar las fotos del iPhone requiere llevarse también la lista de la app Fotos y sus miniaturas: "
                       "si no, se siguen viendo aunque ya no estén. Por eso, después de cualquiera de estos tres botones hay "
                       "que REINICIAR el iPhone. Al arrancar, la app Fotos se reconstruye con lo que quede en el carrete."),
        Letra::pequena());
    reiniciar->setWordWrap(true);
    nota->addWidget(reiniciar, 1);
    pila->addLayout(nota);
    auto *apps = secundario(QStringLiteral("Los datos de dentro de las apps (WhatsApp, notas…) no se pueden borrar desde el "
                                           "ordenador: Apple no lo permite. Lo único posible es desinstalar la app entera, "
                                           "desde «Apps»."),
                            Letra::pequena());
    apps->setWordWrap(true);
    pila->addWidget(apps);
    return bloque;
}

// Looks on the first showing, and again on later ones while the list is empty, as after a failure;
// a list already filled is kept. `buscando` stops a second request while one is on its way.
void PanelLimpieza::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    if (inventario->partes().isEmpty() && !buscando)
        mirar();
    // While the page is hidden a change in the model doesn't bring up dialogs, so a question still
    // pending is caught up with here.
    presentador->repasar();
}

const QList<ParteGuardada> &PanelLimpieza::partes() const
{
    return inventario->partes();
}

const QSet<QString> &PanelLimpieza::marcadas() const
{
    return inventario->marcadas();
}

qint64 PanelLimpieza::totalMarcado() const
{
    return inventario->totalMarcado();
}

// Starts an inventory and returns at once; the answer arrives in the callback. `base` is noted
// down here because later steps compare it with the model's folder and delete or open within it.
void PanelLimpieza::mirar()
{
    buscando = true;
    base = m.carpetaBase();
    // If look 4 is still out when look 5 starts, the answer to 4 finds `ultimaMirada` at 5 and is
    // dropped.
    const quint64 esta = ++ultimaMirada;
    repintar();
    Q_EMIT cambiado();
    // Only the newest inventory counts: one taken for a folder that is no
    // longer the device's must not replace it.
    const bool empezo
        = m.tarea().mirarQueHayEnElOrdenador(base, [yo = QPointer<PanelLimpieza>(this),
                                              esta](const std::optional<QList<ParteGuardada>> &partes) {
              // The page is tested first: `ultimaMirada` can't be read once it has gone.
              if (!yo || esta != yo->ultimaMirada)
                  return;
              if (partes) {
                  yo->ponerPartes(*partes);
                  return;
              }
              // No answer is no word that nothing is kept, nor that an
              // earlier list still holds.
              yo->buscando = false;
              yo->inventario->ponerPartes({});
              yo->fallo = ParteGuardada::kSinRespuesta;
              yo->repintar();
              Q_EMIT yo->cambiado();
          });
    // An earlier failure is forgotten once the request is taken. No repaint is needed, since the
    // waiting text hides it while `buscando` holds.
    if (empezo) {
        fallo.reset();
        return;
    }
    // Without the engine no answer would ever come: said, as the data sheet says it.
    buscando = false;
    fallo = Tarea::kSinMotor;
    repintar();
    Q_EMIT cambiado();
}

// `repintar` chooses its texts from `buscando`, `fallo` and the list, so all of them are set
// before it runs.
void PanelLimpieza::ponerPartes(const QList<ParteGuardada> &nuevas)
{
    buscando = false;
    fallo.reset();
    inventario->ponerPartes(nuevas);
    repintar();
    Q_EMIT cambiado();
}

// Rebuilds what is visible from the current state and can be called at any time after the
// constructor has made both blocks. It starts nothing and emits nothing itself.
void PanelLimpieza::repintar()
{
    const bool hay = !inventario->partes().isEmpty();
    total->setVisible(hay);
    total->setText(Formato::tamano(inventario->total()));
    actualizar->setText(buscando ? QStringLiteral("Mirando…") : QStringLiteral("Actualizar"));
    actualizar->setEnabled(!buscando);

    vacio->setVisible(!hay);
    // With an empty list, a look under way wins over a failure, and a failure over the plain
    // statement that nothing is kept.
    vacio->setText(buscando ? QStringLiteral("Mirando qué hay guardado…")
                            : fallo.value_or(QStringLiteral("No hay nada guardado todavía.")));
    vista->setVisible(hay);
    // As tall as its rows up to a few, then it scrolls: the page goes on below it.
    const int filas = std::min<qsizetype>(inventario->partes().size(), kFilasALaVista);
    // Spacing lies on both sides of a row: with rows of 51 and spacing 4, three of them need 3 *
    // (51 + 8) + 2 = 179.
    vista->setFixedHeight(filas * (DelegadoParte::alto() + 2 * vista->spacing()) + 2);
    pie->setVisible(hay);
    repintarMarcas();

    // A backup not known is said as not known: neither "no backup" nor quiet.
    const Modelo::EstadoCopia copia = m.estadoDeLaCopia();
    sinCopia->setVisible(!copia.dias);
    // Not read yet shows the model's sentence alone, not known adds the warning, and otherwise
    // there is no backup. The first case reads `sinSaber` too, so it has to be filled whenever
    // `porLeer` is set.
    sinCopia->setTexto(copia.porLeer    ? *copia.sinSaber
                       : copia.sinSaber ? *copia.sinSaber + kSinSaberCopia
                                        : kSinCopia);
    // Stricter than the strip above: this asks for a complete backup of the selected iPhone. With
    // a backup but no iPhone selected, the strip is hidden and the button still shows its lock.
    const bool abierto = diasDeSuCopia(m).has_value();
    borrarTodas->setIcono(abierto ? kIconoAbierto : QStringLiteral("lock.fill"));
    borrarTodas->setPie(abierto ? kPieAbierto : kPieBloqueado);
}

void PanelLimpieza::repintarMarcas()
{
    const bool nada = inventario->marcadas().isEmpty();
    todasONinguna->setText(inventario->todasMarcadas() ? QStringLiteral("No marcar ninguna") : QStringLiteral("Marcarlas todas"));
    borrarMarcado->setEnabled(!nada);
    // With nothing marked no figure is passed and the text has no brackets; marked folders that
    // add up to 0 bytes still show their size.
    borrarMarcado->setText(textoBorrarMarcado(nada ? std::nullopt : std::optional(totalMarcado())));
}

// Before the first look `base` is empty, so early changes in the model only repaint. `mirar`
// repaints by itself, hence one branch or the other.
void PanelLimpieza::alCambiarElModelo()
{
    // Another iPhone selected is another device folder: what is listed
    // belongs to the one before.
    if (!base.isEmpty() && m.carpetaBase() != base)
        mirar();
    else
        repintar();
    if (isVisible())
        presentador->repasar();
}

void PanelLimpieza::marcar(const QString &ruta, bool marcada)
{
    inventario->marcar(ruta, marcada);
}

// Uses the same test as the button's text, so the action matches what it says. With some parts
// marked and others not, it marks the rest.
void PanelLimpieza::marcarTodasONinguna()
{
    if (inventario->todasMarcadas())
        inventario->ninguna();
    else
        inventario->marcarTodas();
}

void PanelLimpieza::verCarpeta(const QString &ruta)
{
    // Shown as it is now, and only while it still lies inside the device
    // folder; nothing is created for a part that has gone.
    if (const auto real = ParteGuardada::rutaDentroDe(ruta, base))
        Escritorio::actual().mostrarEnCarpeta(*real);
}

// Deletes nothing: it raises the flag and has the dialog shown. With no marks there is no question
// to ask.
void PanelLimpieza::pedirBorrarDelOrdenador()
{
    if (inventario->marcadas().isEmpty())
        return;
    preguntaOrdenador = true;
    presentador->repasar();
    Q_EMIT cambiado();
}

// True means the caller must stop. That holds even when `avisar` is empty and nothing could be
// said.
bool PanelLimpieza::avisarSiOcupada()
{
    if (!m.tarea().enMarcha())
        return false;
    if (avisar)
        avisar(Tarea::kYaHayAlgo);
    return true;
}

// True means the wipe may not go on, whether or not anyone was told.
bool PanelLimpieza::avisarSiBloqueado()
{
    if (diasDeSuCopia(m))
        return false;
    // The message is only worked out when there is someone to hear it; the refusal stands without
    // it.
    if (!avisar)
        return true;
    // With a backup here and no iPhone, what is missing is the iPhone; with
    // a backup not known, knowing it.
    const Modelo::EstadoCopia copia = m.estadoDeLaCopia();
    if (!m.seleccionado() && copia.dias)
        avisar(Modelo::kConectaElIPhone);
    else if (copia.sinSaber)
        avisar(textoBloqueadoSinSaber(*copia.sinSaber));
    else
        avisar(textoBloqueado());
    return true;
}

// Takes a copy of the marked parts, so marks changed during the owner's prompt don't alter what
// was agreed to.
void PanelLimpieza::borrarMarcadas()
{
    const QList<ParteGuardada> elegidas = inventario->elegidas();
    // Better said before the owner's prompt than after.
    if (elegidas.isEmpty() || avisarSiOcupada())
        return;
    borrarMarcadasSiConfirma(elegidas, base);
}

// Both parameters are taken by value: the coroutine outlives the call, and references to the
// caller's list or to `base` could dangle or change while it waits.
QCoro::Task<> PanelLimpieza::borrarMarcadasSiConfirma(QList<ParteGuardada> elegidas, QString carpeta)
{
    // Made before the wait, since the page may be destroyed during it.
    const QPointer<PanelLimpieza> yo(this);
    const bool confirmado = co_await Cerradura::confirmar(QStringLiteral("borrar del ordenador lo que has marcado"));
    // `yo` comes first because the busy check uses the page. That check is repeated as another run
    // may have started while the prompt was open.
    if (!yo || !confirmado || avisarSiOcupada())
        co_return;
    // What was marked may have gone, or become a link, while the owner
    // answered: the rest is deleted and the person told. Looked at on a
    // worker, the list may be long.
    auto *vigia = new QFutureWatcher<QList<ParteGuardada>>(this);
    // Connected before the future is set, so a quick finish isn't missed. The watcher belongs to
    // the page: if the page goes first, nothing is deleted.
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia, elegidas, carpeta] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        vigia->deleteLater();
        seguirBorrando(elegidas, vigia->result(), carpeta);
    });
    // The worker gets copies and touches neither the page nor the model.
    vigia->setFuture(QtConcurrent::run([elegidas, carpeta] { return ParteGuardada::dentroDe(elegidas, carpeta); }));
}

// Last step of deleting from the computer, back on the page's thread. `elegidas` is what was
// agreed to and `siguen` the part of it still in place; only `siguen` is passed on for deletion.
void PanelLimpieza::seguirBorrando(const QList<ParteGuardada> &elegidas, const QList<ParteGuardada> &siguen,
                                   const QString &carpeta)
{
    // The look at the disk took time too, so a run may have begun since the last check.
    if (avisarSiOcupada())
        return;
    // With 5 chosen and 3 still there, the notice speaks of 2 and the deletion goes on with the 3.
    if (siguen.size() < elegidas.size() && avisar)
        avisar(textoYaNoEstan(elegidas.size() - siguen.size()));
    // Nothing left to delete: no run is started, and the list is read again because it no longer
    // matches the disk.
    if (siguen.isEmpty()) {
        inventario->ninguna();
        mirar();
        return;
    }
    cerradura.marcarUso();
    // The summary reaches the window even when this page is gone by then.
    const bool empezo = m.tarea().borrarDelOrdenador(carpeta, siguen, [avisar = avisar](const QString &texto) {
        if (avisar)
            avisar(texto);
    });
    if (!empezo) {
        // What was marked is no longer where the inventory saw it.
        inventario->ninguna();
        mirar();
        return;
    }
    // However the run ends, what is left is listed again and nothing stays marked.
    const quint64 corrida = m.tarea().corridaEnCurso();
    // The connection's handle exists only once `connect` has returned, yet the lambda needs it to
    // disconnect itself; both share it through this pointer.
    auto enlace = std::make_shared<QMetaObject::Connection>();
    *enlace = connect(&m.tarea(), &Tarea::corridaCerrada, this, [this, corrida, enlace](quint64 cerrada, bool) {
        // The close of another run leaves the connection waiting for its own number.
        if (cerrada != corrida)
            return;
        disconnect(*enlace);
        inventario->ninguna();
        mirar();
    });
}

// Works without an iPhone at hand: the selected one comes first, then the one the backup belongs
// to. With neither there is nothing to recover and the call ends quietly.
void PanelLimpieza::recuperarFotos()
{
    QString udid;
    if (m.seleccionado())
        udid = m.seleccionado()->id;
    else if (const auto deLaCopia = m.udidDeLaCopia())
        udid = *deLaCopia;
    if (udid.isEmpty())
        return;
    // Holds a copy of `avisar` rather than the page, so the messages still arrive after the page
    // has gone. It serves both callbacks of the task.
    const auto decir = [avisar = avisar](const QString &texto) {
        if (avisar)
            avisar(texto);
    };
    const QString copias = m.carpetaCopias();
    if (m.tarea().recuperarCarrete(udid, copias, m.carpetaBase() + QStringLiteral("/Fotos recuperadas"), decir, decir))
        return;
    // With a backup to recover from, the one reason left is a run going on,
    // which only its own log would otherwise tell.
    if (Tarea::copiaCompleta(copias, udid))
        avisarSiOcupada();
}

// Deletes nothing here: the model is asked to prepare the plan, and `mensajeLiberar` words the
// question about it.
void PanelLimpieza::liberarEspacio()
{
    if (!m.seleccionado()) {
        if (avisar)
            avisar(Modelo::kConectaElIPhone);
        return;
    }
    m.prepararLiberacion(avisar);
}

void PanelLimpieza::ponerEligiendo(bool eligiendo)
{
    // Closing the picker also ends up here with false; an unchanged value stops before it reviews
    // the dialogs and signals again.
    if (eligiendoFotos == eligiendo)
        return;
    eligiendoFotos = eligiendo;
    presentador->repasar();
    Q_EMIT cambiado();
}

void PanelLimpieza::pedirBorrarTodo()
{
    // Getting past this also proves that an iPhone is selected, since `diasDeSuCopia` gives no
    // value without one; the lines below read it without asking again.
    if (avisarSiBloqueado())
        return;
    // The question is about this iPhone; the yes is good for it alone.
    udidTodo = m.seleccionado()->id;
    nombreTodo = m.seleccionado()->nombre;
    preguntaTodo = true;
    presentador->repasar();
    Q_EMIT cambiado();
}

// True means the selection is no longer the iPhone the question was about, and the caller must
// stop.
bool PanelLimpieza::avisarSiOtroIPhone(const QString &udid, const QString &nombre)
{
    const auto otro = m.otroIPhone(udid, nombre);
    if (otro && avisar)
        avisar(*otro);
    return otro.has_value();
}

// Runs on the dialog's yes. The checks come before the owner's prompt, so nobody confirms
// something that would be refused; with no iPhone selected it ends without a word.
void PanelLimpieza::borrarTodo()
{
    // The backup may have gone while the question was open, or another
    // iPhone been selected.
    if (!m.seleccionado() || avisarSiOtroIPhone(udidTodo, nombreTodo) || avisarSiBloqueado() || avisarSiOcupada())
        return;
    borrarTodoSiConfirma(udidTodo, nombreTodo);
}

// Takes its own copies of the identifier and the name: the fields change if the button is pressed
// again for another iPhone during the wait.
QCoro::Task<> PanelLimpieza::borrarTodoSiConfirma(QString udid, QString nombre)
{
    const QPointer<PanelLimpieza> yo(this);
    const bool confirmado = co_await Cerradura::confirmar(QStringLiteral("borrar TODAS las fotos de tu iPhone"));
    if (!yo || !confirmado)
        co_return;
    // The yes was for the iPhone shown when the button was pressed, and for
    // as long as it has its backup.
    if (avisarSiOtroIPhone(udid, nombre) || avisarSiBloqueado() || avisarSiOcupada())
        co_return;
    cerradura.marcarUso();
    // The run gets the identifier agreed to, not whatever is selected now. The callback copies
    // `avisar`, so it doesn't need the page to live until the end.
    m.tarea().borrarBibliotecaDeFotos(udid, [avisar = avisar](const QString &texto) {
        if (avisar)
            avisar(texto);
    });
}

// The gate for wiping the library: a value means the selected iPhone has a complete backup, and
// the number is its age in days. The button's look, the question's text and the checks all read
// it, so they can't disagree on the rule.
std::optional<int> PanelLimpieza::diasDeSuCopia(const Modelo &m)
{
    // Nothing is wiped on a backup not known: not read yet, or a status
    // that could not be read, may be one the iPhone never finished.
    if (!m.seleccionado() || !m.estadoDeLaCopia().dias)
        return std::nullopt;
    // Asked of the backup folder at each call, not remembered, so a backup removed in the meantime
    // closes the gate.
    const auto fecha = Tarea::copiaCompleta(m.carpetaCopias(), m.seleccionado()->id);
    if (!fecha)
        return std::nullopt;
    // Both times are turned to local time before counting. A backup dated ahead of the clock would
    // give a negative age and counts as 0.
    return std::max(0, Modelo::diasEntre(fecha->toLocalTime(), Entorno::ahora().toLocalTime()));
}

// The verb follows the count: 1 gives "Se borra", 3 gives "Se borran".
QString PanelLimpieza::mensajeBorrarDelOrdenador(qint64 carpetas, qint64 bytes)
{
    return (carpetas == 1 ? QStringLiteral("Se borra ") : QStringLiteral("Se borran ")) + Formato::cuenta(carpetas, QStringLiteral("carpeta"), QStringLiteral("carpetas"))
           + QStringLiteral(" del ordenador: ")
           + Formato::tamano(bytes)
           + QStringLiteral(".\n\nEsto NO toca el iPhone. Lo que borres aquí se puede volver a copiar.");
}

QString PanelLimpieza::mensajeBorrarTodo(std::optional<int> diasCopia)
{
    QString t = QStringLiteral("Se borra la biblioteca de Fotos entera del iPhone: las fotos, los vídeos, las miniaturas, "
                               "las ediciones y la lista de la app Fotos.\n\nEsta vez SÍ desaparecen de la pantalla del "
                               "teléfono. Tendrás que reiniciar el iPhone al terminar.\n\n");
    // The question opens only with a backup, but the age is asked again while the dialog is built;
    // if the backup went in between, the text warns instead of promising a recovery.
    if (diasCopia)
        t += QStringLiteral("Tienes copia de seguridad en el ordenador (") + edadDeLaCopia(*diasCopia)
             + QStringLiteral("), y las fotos se pueden recuperar con el botón «Recuperar mis fotos».");
    else
        t += QStringLiteral("⚠️ NO TIENES COPIA. Lo que borres se pierde para siempre.");
    t += QStringLiteral("\n\nEsto no se puede deshacer desde el iPhone.");
    return t;
}

QString PanelLimpieza::mensajeLiberar(const PlanLiberar &plan)
{
    QString t = Formato::seBorraran(plan.archivos) + QStringLiteral(" del iPhone y recuperarás ")
                + Formato::tamano(plan.bytes)
                + QStringLiteral(".\n\nTodos están ya copiados en el ordenador, comprobados uno a uno por nombre y tamaño.");
    // The sentence about what stays on the iPhone appears only when there is something left
    // uncopied.
    if (plan.sinCopiar > 0)
        t += QStringLiteral("\n\nOtros ") + QString::number(plan.sinCopiar)
             + QStringLiteral(" se quedan en el iPhone porque NO están copiados.");
    return t;
}

QString PanelLimpieza::textoBloqueado()
{
    return QStringLiteral("No te dejo borrar sin una copia. Podrías perder tus fotos para siempre.\n\nPrimero pon tus fotos a "
                          "salvo: pulsa «Copiar fotos y vídeos» o «Hacer copia de seguridad». Cuando estén a salvo, se "
                          "desbloquea el borrado.");
}

// The reason comes first, as the model worded it, and then the refusal.
QString PanelLimpieza::textoBloqueadoSinSaber(const QString &porQue)
{
    return porQue + QStringLiteral("\n\nNo te dejo borrar hasta saber que tienes una copia: podrías perder tus fotos para "
                                   "siempre.");
}

QString PanelLimpieza::tituloBorrarTodo(const QString &nombre)
{
    // An iPhone without a name gets the general title instead of empty quotation marks.
    if (nombre.isEmpty())
        return QStringLiteral("¿Borrar TODAS las fotos del iPhone, sin dejar rastro?");
    return QStringLiteral("¿Borrar TODAS las fotos del iPhone «") + nombre + QStringLiteral("», sin dejar rastro?");
}

// Expects at least 1: the caller asks for it only when fewer parts remain than were chosen.
QString PanelLimpieza::textoYaNoEstan(qint64 cuantas)
{
    if (cuantas == 1)
        return QStringLiteral("Una de las carpetas marcadas ya no estaba donde la vi (o es ahora un enlace): no la he tocado.");
    return QString::number(cuantas)
           + QStringLiteral(" de las carpetas marcadas ya no estaban donde las vi (o son ahora enlaces): no las he tocado.");
}

// No value leaves the bare label, which is not the same as 0 bytes: a value of 0 is still written
// in the brackets.
QString PanelLimpieza::textoBorrarMarcado(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("Borrar lo marcado");
    return QStringLiteral("Borrar lo marcado (") + Formato::tamano(*bytes) + QStringLiteral(")");
}
