/*
 * Shows the contacts read from a backup as a searchable list beside the card of the chosen one,
 * with an empty state while there are none. The read runs in the background and fills the store,
 * and the store's and the model's change signals lead to a full refresh. The search text, the
 * choice, and the states "creating" and "editing" live in the page; its setters change the state
 * first and redraw or ask the sheet presenter to look again afterwards. Row selection and choice
 * drive each other, so a flag mutes the list while code is updating it.
 */
#include "contacts/vistas/PanelContactos.h"

#include "contacts/Contactos.h"
#include "contacts/ModeloListaContactos.h"
#include "contacts/vistas/DelegadoContacto.h"
#include "contacts/vistas/FichaContacto.h"
#include "contacts/vistas/VistaNuevoContacto.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rotulo.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Fixed width of the left pane; the card has the row's stretch and takes what is left.
constexpr int kAnchoLista = 290;
// Both the label's first text and what repasar falls back to when the status brings no reason of
// its own.
const QString kTodaviaNoHayCopia = QStringLiteral("Y todavía no hay ninguna. Hazla en «Copias y datos».");

// A plain separator line, horizontal or vertical. It is returned without a parent, so the caller
// has to put it in a layout, which then gives it one.
QFrame *raya(QFrame::Shape forma)
{
    auto *r = new QFrame;
    r->setFrameShape(forma);
    r->setFrameShadow(QFrame::Plain);
    QPalette p = r->palette();
    // A frame with Plain shadow is drawn in the palette's WindowText colour, so this role, not the
    // background, colours the line.
    p.setColor(QPalette::WindowText, Colores::separador());
    r->setPalette(p);
    return r;
}

} // namespace

// Builds both pages before connecting the signals, because repasar touches widgets that
// construirVacio and construirDosPaneles create. The last call sets the starting state, since no
// signal has come yet.
PanelContactos::PanelContactos(Modelo &m, std::function<void(const QString &)> avisar, QWidget *padre)
    : QWidget(padre)
    , m(m)
    , avisar(std::move(avisar))
    , almacen(new Contactos(this))
    , pila(new QStackedWidget)
{
    auto *caja = new QVBoxLayout(this);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->addWidget(pila);
    // The order of these two counts: repasar picks the empty state as index 0 and the two panes as
    // index 1.
    pila->addWidget(construirVacio());
    pila->addWidget(construirDosPaneles());

    presentador = new PresentadorHojas(this);
    // Each entry hands the presenter a test of whether the sheet is wanted, a way to end that
    // state, an identity and a builder. The returned number is what hojaNueva and hojaEditar later
    // ask with.
    numeroNueva = presentador->anadir({[this] { return creando; }, [this] { ponerCreando(false); }, {},
                                       [this](QWidget *) { return hoja(std::nullopt); }});
    // Here the identity is the id of the contact being edited, so an edit of contact 7 gives "7"
    // and no edit gives an empty string. The builder checks editando again before making a sheet
    // for it.
    numeroEditar = presentador->anadir(
        {[this] { return editando.has_value(); }, [this] { ponerEditando(std::nullopt); },
         [this] { return editando ? QString::number(editando->id) : QString(); },
         [this](QWidget *) { return editando ? hoja(editando) : nullptr; }});

    connect(almacen, &Contactos::cambiado, this, &PanelContactos::repasar);
    connect(&m, &Modelo::cambiado, this, &PanelContactos::repasar);
    repasar();
}

// The presenter's callbacks read creando and editando through this page. Left to the base class,
// which deletes child objects after the page's own members are gone, it would outlive what those
// callbacks use.
PanelContactos::~PanelContactos()
{
    delete presentador;
}

// Stacks three groups in one centred column: reading, no known backup, and no contacts. They are
// built together and repasar chooses which one is visible.
QWidget *PanelContactos::construirVacio()
{
    auto *vacio = new QWidget;
    auto *col = new QVBoxLayout(vacio);
    col->addStretch(1);

    leyendo = new QWidget;
    auto *l = new QVBoxLayout(leyendo);
    l->setSpacing(14);
    l->addWidget(new IndicadorEspera(32), 0, Qt::AlignHCenter);
    l->addWidget(Rotulo::texto(QStringLiteral("Leyendo tus contactos…"), Letra::normal(), Colores::textoSecundario()),
                 0, Qt::AlignHCenter);
    col->addWidget(leyendo);

    sinCopia = new QWidget;
    auto *s = new QVBoxLayout(sinCopia);
    s->setSpacing(14);
    s->addWidget(Rotulo::simbolo(QStringLiteral("person.crop.circle.badge.exclamationmark"),
                                 Colores::textoSecundario(), 44),
                 0, Qt::AlignHCenter);
    s->addWidget(Rotulo::texto(QStringLiteral("Tus contactos salen de la copia de seguridad"), Letra::seccion(),
                               Colores::texto()),
                 0, Qt::AlignHCenter);
    porQueSinCopia = Rotulo::texto(kTodaviaNoHayCopia, Letra::normal(), Colores::textoSecundario());
    porQueSinCopia->setObjectName(QStringLiteral("porQueSinCopia"));
    porQueSinCopia->setWordWrap(true);
    porQueSinCopia->setAlignment(Qt::AlignHCenter);
    // Why the backup is not known names a long path: it wraps, as wide as
    // the reason of the other empty state at most, and narrower on a narrow
    // window.
    porQueSinCopia->setMaximumWidth(620);
    // The label is added without alignment so that it can fill the width instead of staying at its
    // size hint. In 1000 pixels it stops at its maximum of 620 and the two stretches share the
    // other 380; in 500 it takes the whole width and wraps sooner.
    auto *centrada = new QHBoxLayout;
    centrada->addStretch(0);
    centrada->addWidget(porQueSinCopia, 1);
    centrada->addStretch(0);
    s->addLayout(centrada);
    leerSinSaber = new QPushButton(QStringLiteral("Leer mis contactos"));
    leerSinSaber->setObjectName(QStringLiteral("leerSinSaber"));
    leerSinSaber->setFont(Letra::boton());
    leerSinSaber->setMinimumHeight(36);
    connect(leerSinSaber, &QPushButton::clicked, this, &PanelContactos::leer);
    s->addWidget(leerSinSaber, 0, Qt::AlignHCenter);
    col->addWidget(sinCopia);

    sinContactos = new QWidget;
    auto *n = new QVBoxLayout(sinContactos);
    n->setSpacing(14);
    n->addWidget(Rotulo::simbolo(QStringLiteral("person.2"), Colores::textoSecundario(), 44), 0, Qt::AlignHCenter);
    motivo = Rotulo::texto(QString(), Letra::seccion(), Colores::texto());
    motivo->setObjectName(QStringLiteral("motivo"));
    // A reason can be a long sentence (how much room a backup needs): it
    // wraps at a width of its own, and takes the lines it needs there.
    motivo->setWordWrap(true);
    motivo->setAlignment(Qt::AlignHCenter);
    motivo->setFixedWidth(620);
    n->addWidget(motivo, 0, Qt::AlignHCenter);
    auto *botonLeer = new QPushButton(QStringLiteral("Leer mis contactos"));
    botonLeer->setObjectName(QStringLiteral("leer"));
    botonLeer->setFont(Letra::boton());
    botonLeer->setMinimumHeight(36);
    connect(botonLeer, &QPushButton::clicked, this, &PanelContactos::leer);
    n->addWidget(botonLeer, 0, Qt::AlignHCenter);
    col->addWidget(sinContactos);

    col->addStretch(1);
    return vacio;
}

// Builds the search bar, list and footer on the left and the card on the right. It needs the store
// to exist already, because the list's delegate is given the store's photos.
QWidget *PanelContactos::construirDosPaneles()
{
    auto *dos = new QWidget;
    auto *fila = new QHBoxLayout(dos);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);

    auto *izquierda = new QWidget;
    izquierda->setFixedWidth(kAnchoLista);
    auto *col = new QVBoxLayout(izquierda);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *barra = new QHBoxLayout;
    barra->setContentsMargins(10, 8, 10, 8);
    barra->setSpacing(6);
    barra->addWidget(Rotulo::simbolo(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 18));
    campoBuscar = new QLineEdit;
    campoBuscar->setObjectName(QStringLiteral("buscar"));
    campoBuscar->setPlaceholderText(QStringLiteral("Buscar"));
    campoBuscar->setFrame(false);
    campoBuscar->setFont(Letra::normal());
    // Typing and calls from code both end in buscar, which therefore has to cope with being
    // re-entered through this signal.
    connect(campoBuscar, &QLineEdit::textChanged, this, &PanelContactos::buscar);
    barra->addWidget(campoBuscar, 1);
    cuenta = Rotulo::texto(QString(), Letra::pequena(), Colores::textoSecundario());
    cuenta->setObjectName(QStringLiteral("cuenta"));
    barra->addWidget(cuenta);
    col->addLayout(barra);

    modeloLista = new ModeloListaContactos(this);
    listaVista = new QListView;
    listaVista->setObjectName(QStringLiteral("lista"));
    listaVista->setModel(modeloLista);
    listaVista->setItemDelegate(new DelegadoContacto(almacen->fotos(), listaVista));
    listaVista->setSelectionMode(QAbstractItemView::SingleSelection);
    listaVista->setUniformItemSizes(true);
    listaVista->setFrameShape(QFrame::NoFrame);
    listaVista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the earlier one would be lost. An empty selection made by the person clears
    // the choice.
    connect(listaVista->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (sincronizando)
            return;
        const QModelIndexList elegidas = listaVista->selectionModel()->selectedRows();
        std::optional<Contacto> nuevo;
        if (!elegidas.isEmpty()) {
            const qint64 id = modeloLista->contacto(elegidas.first().row()).id;
            // The store's first contact with that id, not the list's copy.
            for (const Contacto &c : almacen->lista()) {
                if (c.id == id) {
                    nuevo = c;
                    break;
                }
            }
        }
        elegir(nuevo);
    });
    col->addWidget(listaVista, 1);
    col->addWidget(raya(QFrame::HLine));

    auto *pie = new QHBoxLayout;
    pie->setContentsMargins(8, 6, 8, 6);
    auto *nuevo = new QPushButton(Simbolos::icono(QStringLiteral("plus"), Colores::texto()), QStringLiteral("Nuevo"));
    nuevo->setObjectName(QStringLiteral("nuevo"));
    nuevo->setFont(Letra::normal());
    nuevo->setFlat(true);
    connect(nuevo, &QPushButton::clicked, this, [this] { ponerCreando(true); });
    pie->addWidget(nuevo);
    pie->addStretch(1);
    auto *guardarTodos = new QToolButton;
    guardarTodos->setObjectName(QStringLiteral("guardarTodos"));
    guardarTodos->setIcon(Simbolos::icono(QStringLiteral("square.and.arrow.down"), Colores::texto()));
    guardarTodos->setToolTip(QStringLiteral("Guardar todos"));
    guardarTodos->setFixedWidth(40);
    guardarTodos->setAutoRaise(true);
    guardarTodos->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(guardarTodos);
    // The flag is exportar's csv: false for the vCard entry, true for the sheet.
    menu->addAction(QStringLiteral("Guardar todos (vCard)"), this, [this] { exportar(false); });
    menu->addAction(QStringLiteral("Guardar todos (hoja)"), this, [this] { exportar(true); });
    guardarTodos->setMenu(menu);
    pie->addWidget(guardarTodos);
    col->addLayout(pie);

    fila->addWidget(izquierda);
    fila->addWidget(raya(QFrame::VLine));
    // The four commands are matched by position: edit, delete, copy to the desktop, export. They
    // share one signature, so swapping two would still compile.
    ficha = new FichaContacto({[this](const Contacto &c) { ponerEditando(c); },
                               [this](const Contacto &c) { borrarContacto(c); },
                               [this](const Contacto &c) { copiarALaAgenda(c); },
                               [this](const Contacto &c) { guardarUno(c); }});
    fila->addWidget(ficha, 1);
    return dos;
}

// The first showing starts the read. A later one does not, even if that read found nothing; from
// then on the buttons of the empty state start it.
void PanelContactos::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // Set before the read starts, so a second showing during it starts none.
    if (!mirado) {
        mirado = true;
        leer();
    }
    // A sheet may have been asked for while the page was hidden, so the presenter looks at the
    // states again.
    presentador->repasar();
}

// Reads the backup of the selected device or, with none selected, the one the model names. With
// neither there is nothing to read: the reason is stored and the loading state is never entered.
void PanelContactos::leer()
{
    std::optional<QString> udid;
    if (m.seleccionado())
        udid = m.seleccionado()->id;
    else
        udid = m.udidDeLaCopia();
    if (!udid) {
        almacen->ponerMotivo(QStringLiteral("No hay ninguna copia de seguridad."));
        return;
    }
    almacen->ponerCargando(true);
    // The backup's folder is named by the identifier: with "/copias" and "abc" the path is
    // "/copias/abc".
    const QString copia = m.carpetaCopias() + QLatin1Char('/') + *udid;
    const QString datos = m.carpetaDatos();
    // The work function holds copies of its three strings and does not use the page; the store and
    // the choice are touched in the second function, once the result is there.
    SegundoPlano::correr(
        this, [datos, udid = *udid, copia] { return Contactos::leer(datos, udid, copia); },
        [this](Contactos::Lectura r) {
            // Noted before the list is moved into the store, since a moved-from list can't be
            // relied on to tell whether it was empty.
            const bool vacia = r.lista.isEmpty();
            almacen->ponerLista(std::move(r.lista));
            almacen->ponerFotos(std::move(r.fotos));
            almacen->ponerCargando(false);
            if (vacia)
                almacen->ponerMotivo(r.motivo.value_or(QStringLiteral("No he encontrado contactos en la copia.")));
            // The first contact is chosen just when there is no choice yet, so reading again does
            // not take the person away from the card they are looking at.
            if (!eleccion && !almacen->lista().isEmpty())
                elegir(almacen->lista().first());
        });
}

QList<Contacto> PanelContactos::filtrados() const
{
    return almacen->filtrados(busqueda);
}

// Serves both the field and callers in code. For buscar("ana") on an empty field, setText fires
// textChanged and the inner call stores "ana", refreshes and emits; the outer call then finds
// busqueda equal and returns. The list is thus rebuilt once and cambiado emitted once.
void PanelContactos::buscar(const QString &texto)
{
    if (campoBuscar->text() != texto)
        campoBuscar->setText(texto);
    if (busqueda == texto)
        return;
    busqueda = texto;
    repasarLista();
    Q_EMIT cambiado();
}

// The choice is stored before the refresh because repasarLista looks up the row to highlight by
// its id. The early return also ends the loop between choice and selection.
void PanelContactos::elegir(const std::optional<Contacto> &c)
{
    if (eleccion == c)
        return;
    eleccion = c;
    repasarLista();
    mostrarFicha();
    Q_EMIT cambiado();
}

// A contact without a photo gives a null pointer. Otherwise it points at the image found in the
// store's table, not at a copy, so it is meant for this call.
void PanelContactos::mostrarFicha()
{
    const QImage *foto = nullptr;
    if (eleccion) {
        const auto it = almacen->fotos().constFind(eleccion->id);
        if (it != almacen->fotos().cend())
            foto = &*it;
    }
    // A contact with no entry in enAgenda yields an empty string, the same as passing no desktop
    // name.
    ficha->mostrar(eleccion, foto, eleccion ? enAgenda.value(eleccion->id) : QString());
}

// Brings the whole page in line with the store and the model. With an empty list exactly one group
// shows: the spinner while loading, otherwise sinCopia if the backup's days are unset, or
// sinContactos if they are set.
void PanelContactos::repasar()
{
    const bool hayLista = !almacen->lista().isEmpty();
    pila->setCurrentIndex(hayLista ? 1 : 0);
    leyendo->setVisible(!hayLista && almacen->cargando());
    // Only a backup known to be missing is "none"; one not known yet, or
    // whose status could not be read, is said so, and the latter may still
    // be read.
    const Modelo::EstadoCopia copia = m.estadoDeLaCopia();
    sinCopia->setVisible(!hayLista && !almacen->cargando() && !copia.dias);
    sinContactos->setVisible(!hayLista && !almacen->cargando() && copia.dias.has_value());
    porQueSinCopia->setText(copia.sinSaber.value_or(kTodaviaNoHayCopia));
    leerSinSaber->setVisible(copia.sinSaber && !copia.porLeer);
    motivo->setText(almacen->motivo().value_or(QStringLiteral("No he encontrado contactos")));
    // Asks how tall the text is at the label's fixed width and reserves that, so a reason that
    // wraps to several lines is not cut.
    motivo->setMinimumHeight(motivo->heightForWidth(motivo->width()));
    repasarLista();
    Q_EMIT cambiado();
}

// Refills the rows from the current search and puts the highlight back on the chosen contact. If
// contact 7 is chosen and the search hides it, its row is -1 and the highlight goes, but the
// choice and card stay; clearing the search highlights it again.
void PanelContactos::repasarLista()
{
    const QList<Contacto> lista = filtrados();
    cuenta->setText(QString::number(lista.size()));
    // Rebuilding the rows or hiding the chosen one must not change the choice:
    // only the person's own clicks do.
    sincronizando = true;
    modeloLista->ponerLista(lista);
    const int fila = eleccion ? modeloLista->filaDe(eleccion->id) : -1;
    if (fila >= 0)
        listaVista->setCurrentIndex(modeloLista->index(fila));
    else
        listaVista->clearSelection();
    sincronizando = false;
    listaVista->viewport()->update();
}

void PanelContactos::avisa(const QString &texto)
{
    // The callback may be empty, and calling an empty std::function throws.
    if (avisar)
        avisar(texto);
}

// Opens or closes the new-contact sheet by changing the state the presenter tests. Setting the
// value it already has does nothing, so a close reported back from the sheet does not go round
// again.
void PanelContactos::ponerCreando(bool valor)
{
    if (creando == valor)
        return;
    creando = valor;
    presentador->repasar();
    Q_EMIT cambiado();
}

// Works like ponerCreando, with the contact itself as the state: a value asks for its sheet, none
// ends it.
void PanelContactos::ponerEditando(const std::optional<Contacto> &c)
{
    if (editando == c)
        return;
    editando = c;
    presentador->repasar();
    Q_EMIT cambiado();
}

QDialog *PanelContactos::hojaNueva() const
{
    return presentador->abierta(numeroNueva);
}

QDialog *PanelContactos::hojaEditar() const
{
    return presentador->abierta(numeroEditar);
}

// Makes the sheet for a new contact, or for editing when an original is given. The view reports
// its end through the callback, which first leaves the matching state and then, if something was
// saved, records and announces it.
QDialog *PanelContactos::hoja(const std::optional<Contacto> &original)
{
    auto *dialogo = new QDialog(this);
    dialogo->setWindowTitle(QStringLiteral("Brezal"));
    auto *caja = new QVBoxLayout(dialogo);
    caja->setContentsMargins(0, 0, 0, 0);
    const bool edita = original.has_value();
    QPointer<PanelContactos> yo(this);
    // The callback needs the view, whose address is not known until its constructor returns. The
    // shared slot is filled afterwards, and being a QPointer it turns null if the view is
    // destroyed.
    auto vista = std::make_shared<QPointer<VistaNuevoContacto>>();
    *vista = new VistaNuevoContacto(original, [yo, edita, vista](bool guardado) {
        // An edit may have written a new card or nothing at all: the notice
        // says what was done.
        const auto hecho = *vista ? (*vista)->hecho() : VistaNuevoContacto::Hecho::cambiada;
        const QString comoQueda = *vista ? (*vista)->comoQueda() : QString();
        if (!yo)
            return;
        // Copied now because ponerEditando(std::nullopt) clears it, and its id is needed below.
        const std::optional<Contacto> editado = yo->editando;
        if (edita)
            yo->ponerEditando(std::nullopt);
        else
            yo->ponerCreando(false);
        if (guardado) {
            // The list shows the backup, which an edit does not change: the
            // card says where the person's change went.
            if (edita && editado && !comoQueda.isEmpty()) {
                yo->enAgenda.insert(editado->id, comoQueda);
                // The card is redrawn just when it shows the edited contact; for another one the
                // stored name waits until that contact is chosen.
                if (yo->eleccion && yo->eleccion->id == editado->id)
                    yo->mostrarFicha();
            }
            yo->avisa(VistaNuevoContacto::textoHecho(hecho, edita));
        }
    });
    caja->addWidget(*vista);
    return dialogo;
}
