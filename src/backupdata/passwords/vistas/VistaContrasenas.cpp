/*
 * Shows the passwords page as a stack of four blocks (start, unencrypted backup, failure, list)
 * and moves between them according to estadoActual. leer fetches the backup's password from the
 * system's keyring, starts the engine's task, and its result fills the ListaClaves model and sets
 * the state; refrescar then brings the widgets up to date. Actions that reveal or hand over a
 * password run as coroutines that first await permitido, which asks the owner once and remembers
 * it in confirmado until the Cerradura locks. Because the page can be destroyed while something is
 * awaited, those coroutines check a QPointer to it before going on. Outcomes of copying, storing
 * and exporting are told through ponerMensaje, which keeps one alert at a time.
 */
#include "backupdata/passwords/vistas/VistaContrasenas.h"

#include "core/Formato.h"
#include "backupdata/Extraccion.h"
#include "backupdata/passwords/ListaClaves.h"
#include "backupdata/passwords/vistas/DelegadoClaves.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "platform/Escritorio.h"
#include "platform/Portapapeles.h"
#include "platform/vistas/Elegidor.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/TiraAviso.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

QLabel *rotulo(const QString &texto, const QFont &letra, const QColor &color, QWidget *padre, bool ajustar = false)
{
    auto *l = new QLabel(texto, padre);
    // Plain text keeps QLabel from guessing at rich text, so a string with tags in it is shown as
    // written.
    l->setTextFormat(Qt::PlainText);
    l->setFont(letra);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(ajustar);
    return l;
}

QPushButton *boton(const QString &texto, const QFont &letra, QWidget *padre, bool grande = false)
{
    auto *b = new QPushButton(texto, padre);
    b->setFont(letra);
    if (grande)
        b->setMinimumHeight(36);
    // Maximum makes the size hint the widest the button may get; in a vertical layout it would
    // otherwise stretch across the page.
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

// A block on a rounded rectangle of the given colour.
class Caja : public QWidget
{
public:
    Caja(QColor color, qreal radio, QWidget *padre = nullptr) : QWidget(padre), color(std::move(color)), radio(radio) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath camino;
        camino.addRoundedRect(QRectF(rect()), radio, radio);
        p.fillPath(camino, color);
    }

private:
    QColor color;
    qreal radio;
};

// What writing the export left: a failure's words, or whether the file is
// its owner's alone.
struct Escrito
{
    std::optional<QString> fallo;
    bool soloTuyo = false;
};

// Runs on a background thread, called from escribir, so it works on its arguments alone and
// touches no widget. An empty `fallo` in the result means the file was written.
Escrito escribirCSV(const QByteArray &bytes, const QString &ruta)
{
    Escrito r;
    QString porque;
    // Written beside the target in a file created 0600, then renamed over
    // it: no byte is ever readable by others, and an old file stays whole
    // until the new one is complete.
    if (!Extraccion::escribirBytes(bytes, ruta, &porque)) {
        r.fallo = porque;
        return r;
    }
    // Some file systems (a FAT stick, a network share) keep no owner-only
    // mode: then the person must not be told the file is theirs alone.
    struct stat info {};
    const QByteArray nativa = QFile::encodeName(ruta);
    ::chmod(nativa.constData(), S_IRUSR | S_IWUSR);
    // The chmod's own result is not looked at; what the file system reports afterwards decides.
    // The mask drops the file type bits: a regular file with mode 0100600 gives 0600 and counts as
    // the owner's alone, while 0100755 gives 0755 and does not. A stat that fails also gives
    // false.
    r.soloTuyo = ::stat(nativa.constData(), &info) == 0 && (info.st_mode & 0777) == (S_IRUSR | S_IWUSR);
    return r;
}

} // namespace

const QString VistaContrasenas::kMotivo = QStringLiteral("ver tus contraseñas guardadas");

VistaContrasenas::VistaContrasenas(Modelo &modelo, Cerradura &c, QWidget *padre)
    : QWidget(padre), m(modelo), cerradura(c), claves(new ListaClaves(this))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(18);
    bloques = new QStackedWidget(this);
    // The order of these four calls fixes the indices refrescar uses: 0 start, 1 unencrypted, 2
    // failure, 3 list. A block put in between would shift the ones after it.
    bloques->addWidget(empezar());
    bloques->addWidget(sinCifrar());
    bloques->addWidget(elFallo());
    bloques->addWidget(lasClaves());
    pila->addWidget(bloques);
    pila->addStretch(1);

    // Connected once the blocks exist, because refrescar writes to labels that elFallo and
    // lasClaves create.
    connect(claves, &ListaClaves::cambiado, this, &VistaContrasenas::refrescar);
    // Locking the window hides every password shown, and the next reveal
    // asks again.
    connect(&cerradura, &Cerradura::cerrada, this, [this] {
        confirmado = false;
        claves->ocultarTodas();
        // An alert still open is closed too, together with its text.
        ponerMensaje(std::nullopt);
    });
    refrescar();
}

// The block is made without a parent; the QStackedWidget takes ownership when the constructor adds
// it. The same goes for the other three.
QWidget *VistaContrasenas::empezar()
{
    auto *b = new QWidget;
    auto *l = new QVBoxLayout(b);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    l->addWidget(rotulo(QStringLiteral("Tus contraseñas guardadas"), Letra::seccion(), Colores::texto(), b));
    l->addWidget(rotulo(QStringLiteral("El iPhone guarda en el Llavero las contraseñas de tus redes wifi, de las webs "
                                       "donde entras y de algunas apps. Se pueden sacar de la copia de seguridad, pero "
                                       "solo si la copia va cifrada."),
                        Letra::normal(), Colores::textoSecundario(), b, true));
    auto *buscarlas = boton(QStringLiteral("Buscar mis contraseñas"), Letra::boton(), b, true);
    buscarlas->setObjectName(QStringLiteral("buscarMisContrasenas"));
    connect(buscarlas, &QPushButton::clicked, this, &VistaContrasenas::leer);
    l->addWidget(buscarlas);
    l->addStretch(1);
    return b;
}

QWidget *VistaContrasenas::sinCifrar()
{
    auto *b = new QWidget;
    auto *l = new QVBoxLayout(b);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    l->addWidget(new TiraAviso(QStringLiteral("Tu copia de seguridad no está cifrada, y sin cifrar el iPhone no deja "
                                              "leer las contraseñas."),
                               b));
    auto *caja = new Caja(Colores::fondoControl(), 11, b);
    auto *enCaja = new QVBoxLayout(caja);
    enCaja->setContentsMargins(16, 16, 16, 16);
    enCaja->setSpacing(10);
    enCaja->addWidget(rotulo(QStringLiteral("Suena al revés, pero es así"), Letra::boton(), Colores::texto(), caja));
    enCaja->addWidget(rotulo(
        QStringLiteral("En una copia sin cifrar, el Llavero viene dentro pero protegido por el chip del propio iPhone: "
                       "no hay forma de abrirlo. Si cifras la copia con una contraseña tuya, el iPhone vuelve a cifrar "
                       "el Llavero con ESA contraseña, y entonces sí se puede leer."),
        Letra::normal(), Colores::textoSecundario(), caja, true));
    enCaja->addWidget(rotulo(QStringLiteral("Es lo mismo que pasa con los datos de Salud y el historial de llamadas."),
                             Letra::pequena(), Colores::textoSecundario(), caja, true));
    l->addWidget(caja);
    auto *cifrar = boton(QStringLiteral("Hacer una copia cifrada ahora"), Letra::boton(), b, true);
    connect(cifrar, &QPushButton::clicked, this, [this] { m.pedirCopia(); });
    l->addWidget(cifrar);
    l->addWidget(rotulo(QStringLiteral("Te pediré una contraseña y la guardaré en el llavero del sistema. Después "
                                       "vuelve aquí."),
                        Letra::pequena(), Colores::textoSecundario(), b, true));
    l->addStretch(1);
    return b;
}

QWidget *VistaContrasenas::elFallo()
{
    auto *b = new QWidget;
    auto *l = new QVBoxLayout(b);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    // Starts empty: refrescar copies motivoFallo into it on each pass, so the reason has to be set
    // before the state changes.
    tiraFallo = new TiraAviso(QString(), b);
    l->addWidget(tiraFallo);
    auto *otraVez = boton(QStringLiteral("Probar otra vez"), Letra::normal(), b);
    connect(otraVez, &QPushButton::clicked, this, &VistaContrasenas::leer);
    l->addWidget(otraVez);
    l->addStretch(1);
    return b;
}

// Hands the number's label back through `valor`, which the caller binds to the member (wifi, webs
// or apps) that refrescar updates later. The "0" is what shows until then.
QWidget *VistaContrasenas::tarjeta(const QString &titulo, const QString &simbolo, QLabel *&valor)
{
    auto *t = new Caja(Colores::fondoControl(), 11);
    auto *l = new QVBoxLayout(t);
    l->setContentsMargins(14, 11, 14, 11);
    l->setSpacing(4);
    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(5);
    auto *icono = new QLabel(t);
    // The symbol is as tall as the title's font, so both sit on one line at the same size.
    const int lado = QFontMetrics(Letra::pequena()).height();
    icono->setPixmap(Simbolos::imagen(simbolo, Colores::textoSecundario(), lado));
    arriba->addWidget(icono);
    arriba->addWidget(rotulo(titulo, Letra::pequena(), Colores::textoSecundario(), t));
    arriba->addStretch(1);
    l->addLayout(arriba);
    valor = rotulo(QStringLiteral("0"), Letra::sistema(23, QFont::DemiBold), Colores::texto(), t);
    l->addWidget(valor);
    return t;
}

QWidget *VistaContrasenas::lasClaves()
{
    auto *b = new QWidget;
    auto *l = new QVBoxLayout(b);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);

    auto *tarjetas = new QHBoxLayout;
    tarjetas->setSpacing(12);
    tarjetas->addWidget(tarjeta(QStringLiteral("Redes wifi"), QStringLiteral("wifi"), wifi));
    tarjetas->addWidget(tarjeta(QStringLiteral("Webs"), QStringLiteral("globe"), webs));
    tarjetas->addWidget(tarjeta(QStringLiteral("Apps"), QStringLiteral("app.badge"), apps));
    l->addLayout(tarjetas);

    auto *barra = new Caja(palette().color(QPalette::Base), 10, b);
    auto *enBarra = new QHBoxLayout(barra);
    enBarra->setContentsMargins(11, 11, 11, 11);
    enBarra->setSpacing(10);
    tipo = new QComboBox(barra);
    tipo->setFixedWidth(120);
    // Each entry carries a key as its data, and the filter receives that key, not the visible
    // text: "Webs" passes "internet", for example. Rewording an entry is harmless, but changing
    // its key has to go with what ListaClaves::ponerFiltro takes.
    tipo->addItem(QStringLiteral("Todas"), QStringLiteral("todo"));
    tipo->addItem(QStringLiteral("Wifi"), QStringLiteral("wifi"));
    tipo->addItem(QStringLiteral("Webs"), QStringLiteral("internet"));
    tipo->addItem(QStringLiteral("Apps"), QStringLiteral("app"));
    // Connected after the entries are in, because adding the first one moves the current index
    // from -1 to 0 and would already set a filter.
    connect(tipo, &QComboBox::currentIndexChanged, this,
            [this] { claves->ponerFiltro(tipo->currentData().toString()); });
    enBarra->addWidget(tipo);
    auto *lupa = new QLabel(barra);
    const int lado = QFontMetrics(Letra::normal()).height();
    lupa->setPixmap(Simbolos::imagen(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), lado));
    enBarra->addWidget(lupa);
    buscar = new QLineEdit(barra);
    buscar->setFrame(false);
    buscar->setPlaceholderText(QStringLiteral("Buscar"));
    buscar->setFont(Letra::normal());
    connect(buscar, &QLineEdit::textChanged, claves, &ListaClaves::ponerBusqueda);
    enBarra->addWidget(buscar, 1);
    cuenta = rotulo(QStringLiteral("0"), Letra::normal(), Colores::textoSecundario(), barra);
    enBarra->addWidget(cuenta);
    todas = boton(QStringLiteral("Ver todas"), Letra::pequena(), barra);
    connect(todas, &QPushButton::clicked, this, &VistaContrasenas::verOcultarTodas);
    enBarra->addWidget(todas);
    l->addWidget(barra);

    vista = new QListView(b);
    // The model is set with no proxy in between, so a row number from the view is the row that
    // claves->en() expects.
    vista->setModel(claves);
    // setItemDelegate does not take ownership; the view as parent is what frees the delegate.
    auto *delegado = new DelegadoClaves(vista);
    vista->setItemDelegate(delegado);
    delegado->atenderTeclado(vista);
    vista->setMinimumHeight(260);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without selection the view still has a current row, and that is the one the delegate
    // outlines and the keys act on.
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row for all of them, which holds because the delegate's sizeHint
    // ignores the index.
    vista->setUniformItemSizes(true);
    vista->setMouseTracking(true);
    QPalette p = vista->palette();
    // A transparent base lets the page show through the gaps that the delegate leaves between
    // rows.
    p.setColor(QPalette::Base, Qt::transparent);
    vista->setPalette(p);
    // Mouse and keyboard both arrive here, since the delegate emits the same signal for either.
    connect(delegado, &DelegadoClaves::pulsado, this, [this](const QModelIndex &i, DelegadoClaves::Boton boton) {
        switch (boton) {
        case DelegadoClaves::Boton::ver:
            alternar(i.row());
            break;
        case DelegadoClaves::Boton::copiar:
            copiar(i.row());
            break;
        case DelegadoClaves::Boton::guardar:
            guardarEnLlavero(i.row());
            break;
        }
    });
    l->addWidget(vista, 1);

    auto *pie = new QHBoxLayout;
    pie->setSpacing(12);
    auto *ojo = new QLabel(b);
    ojo->setPixmap(Simbolos::imagen(QStringLiteral("eye.trianglebadge.exclamationmark"), Colores::naranja(),
                                    QFontMetrics(Letra::pequena()).height()));
    pie->addWidget(ojo);
    // Wrapped, so that the page fits the narrowest window.
    pie->addWidget(rotulo(QStringLiteral("Ojo: aquí se ven tus contraseñas de verdad. No lo enseñes por ahí."),
                          Letra::pequena(), Colores::naranja(), b, true),
                   1);
    auto *guardarTodas = boton(QStringLiteral("Guardar todas en un archivo"), Letra::normal(), b);
    connect(guardarTodas, &QPushButton::clicked, this, &VistaContrasenas::exportar);
    pie->addWidget(guardarTodas);
    l->addLayout(pie);
    l->addWidget(rotulo(QStringLiteral("Añadir, cambiar o borrar contraseñas EN EL IPHONE no se puede por cable: Apple "
                                       "no lo permite. Lo que sí funciona: guardarlas en el llavero del sistema con el "
                                       "botón de cada fila."),
                        Letra::pequena(), Colores::textoSecundario(), b, true));
    return b;
}

// Always refreshes, even when the state is the same as before: a second failure may bring a new
// reason to show.
void VistaContrasenas::ponerEstado(const QString &nuevo)
{
    estadoActual = nuevo;
    refrescar();
}

// Rewrites all that depends on the state or the list, so it can be called at any moment after the
// constructor has built the blocks. A state other than the three named, such as "empezando", shows
// the start block.
void VistaContrasenas::refrescar()
{
    if (estadoActual == QLatin1String("listas"))
        bloques->setCurrentIndex(3);
    else if (estadoActual == QLatin1String("sincifrar"))
        bloques->setCurrentIndex(1);
    else if (estadoActual == QLatin1String("fallo"))
        bloques->setCurrentIndex(2);
    else
        bloques->setCurrentIndex(0);
    tiraFallo->setTexto(motivoFallo);
    wifi->setText(QString::number(claves->cuantasWifi()));
    webs->setText(QString::number(claves->cuantasWeb()));
    apps->setText(QString::number(claves->cuantasApp()));
    cuenta->setText(QString::number(claves->lista().size()));
    // The same test as in verOcultarTodas, so the button's words match what it does: a single
    // revealed password is enough for it to say "Ocultar todas" and hide them.
    todas->setText(claves->visibles().isEmpty() ? QStringLiteral("Ver todas") : QStringLiteral("Ocultar todas"));
}

// Goes through two waits, first the keyring and then the engine, and ends in one of the states
// "listas", "sincifrar" or "fallo" when the result comes. The device selected decides which backup
// is read; with none selected, the identifier comes from udidDeLaCopia, and with neither the page
// goes straight to the failure block.
void VistaContrasenas::leer()
{
    std::optional<QString> udid;
    if (m.seleccionado())
        udid = m.seleccionado()->id;
    else
        udid = m.udidDeLaCopia();
    if (!udid) {
        motivoFallo = QStringLiteral("No encuentro ninguna copia de seguridad.");
        ponerEstado(QStringLiteral("fallo"));
        return;
    }
    // The keyring is asked off the window's thread; a missing password still
    // starts the reading, and the engine says what it makes of it.
    Llavero::leerLuego(this, *udid, [this, udid = *udid](std::optional<QString> guardada) {
        // The reading can outlast the page, so the result handler holds this guarded pointer and
        // drops the result if the page has gone.
        QPointer<VistaContrasenas> yo(this);
        const bool empezo = m.tarea().leerContrasenas(m.carpetaCopias(), udid, guardada.value_or(QString()),
                                  [yo](const Tarea::ResultadoClaves &r) {
                                      if (!yo)
                                          return;
                                      switch (r.tipo) {
                                      case Tarea::ResultadoClaves::Tipo::listas:
                                          // The records go in before the state changes, so that
                                          // the list block comes up with its rows and counts in
                                          // place.
                                          yo->claves->ponerClaves(r.claves);
                                          yo->ponerEstado(QStringLiteral("listas"));
                                          break;
                                      case Tarea::ResultadoClaves::Tipo::fallo:
                                          yo->motivoFallo = r.motivo;
                                          yo->ponerEstado(QStringLiteral("fallo"));
                                          break;
                                      case Tarea::ResultadoClaves::Tipo::copiaSinCifrar:
                                          yo->ponerEstado(QStringLiteral("sincifrar"));
                                          break;
                                      }
                                  });
        // Another task going on refuses the reading: said here, not in silence.
        if (!empezo && m.tarea().enMarcha()) {
            motivoFallo = Tarea::kYaHayAlgo;
            ponerEstado(QStringLiteral("fallo"));
        }
    });
}

// Gate for the coroutines below. With confirmado set it answers at once; otherwise it suspends
// while the owner is asked. A refusal is not remembered, so the next action asks again.
QCoro::Task<bool> VistaContrasenas::permitido()
{
    if (confirmado)
        co_return true;
    QPointer<VistaContrasenas> yo(this);
    const bool si = co_await Cerradura::confirmar(kMotivo);
    // `yo` is tested before any member is touched, because the page may have been destroyed while
    // the question was open.
    if (!yo || !si)
        co_return false;
    confirmado = true;
    cerradura.marcarUso();
    co_return true;
}

// A row that en() does not find is ignored. Beyond this point the record goes by its id, because
// the question to the owner takes time and the list may be filtered or reloaded meanwhile, leaving
// another record in that row.
void VistaContrasenas::alternar(int fila)
{
    const ClaveGuardada *c = claves->en(fila);
    if (!c)
        return;
    // Hiding needs no one's leave.
    if (claves->visibles().contains(c->id))
        claves->alternar(c->id);
    else
        alternarTras(c->id);
}

// The id is taken by value so that the coroutine keeps its own copy while suspended; a reference
// could be left dangling.
QCoro::Task<> VistaContrasenas::alternarTras(QUuid id)
{
    QPointer<VistaContrasenas> yo(this);
    // The order matters: permitido is awaited first and `yo` looked at afterwards, when it tells
    // whether the page outlived the wait.
    if (!co_await permitido() || !yo)
        co_return;
    // alternar flips the state, so if the password was revealed by other means during the wait,
    // calling it would hide it again.
    if (!claves->visibles().contains(id))
        claves->alternar(id);
}

void VistaContrasenas::verOcultarTodas()
{
    if (!claves->visibles().isEmpty())
        claves->ocultarTodas();
    else
        verTodasTras();
}

QCoro::Task<> VistaContrasenas::verTodasTras()
{
    QPointer<VistaContrasenas> yo(this);
    if (!co_await permitido() || !yo)
        co_return;
    claves->verTodas();
}

void VistaContrasenas::copiar(int fila)
{
    if (const ClaveGuardada *c = claves->en(fila))
        copiarTras(*c);
}

// Receives a copy of the record, since the pointer from en() belongs to the list and may not
// survive a change to it during the wait.
QCoro::Task<> VistaContrasenas::copiarTras(ClaveGuardada c)
{
    QPointer<VistaContrasenas> yo(this);
    if (!co_await permitido() || !yo)
        co_return;
    Portapapeles::copiarSecreto(c.clave);
    ponerMensaje(QStringLiteral("Contraseña copiada. Pégala donde la necesites."));
}

void VistaContrasenas::guardarEnLlavero(int fila)
{
    if (const ClaveGuardada *c = claves->en(fila))
        guardarTras(*c);
}

QCoro::Task<> VistaContrasenas::guardarTras(ClaveGuardada c)
{
    QPointer<VistaContrasenas> yo(this);
    if (!co_await permitido() || !yo)
        co_return;
    // A record without a user takes its place as the account: donde "Casa" with an empty usuario
    // gives account "Casa" and the name "Casa (del iPhone)".
    const QString cuentaDelItem = c.usuario.isEmpty() ? c.donde : c.usuario;
    Llavero::guardarAjenoLuego(this, c.donde, cuentaDelItem, c.donde + QStringLiteral(" (del iPhone)"), c.clave,
                               [this](const Llavero::Guardado &hecho) {
                                   ponerMensaje(hecho ? QStringLiteral("Guardada en el llavero del sistema.")
                                                      : QStringLiteral("No se pudo guardar en el llavero del sistema. ")
                                                            + Llavero::porQueNo(hecho));
                               });
}

void VistaContrasenas::exportar()
{
    exportarTras();
}

// Leave is asked before the file chooser opens, so a refusal ends here with no path chosen.
// Cancelling the chooser, or an empty path, writes nothing and says nothing.
QCoro::Task<> VistaContrasenas::exportarTras()
{
    QPointer<VistaContrasenas> yo(this);
    if (!co_await permitido() || !yo)
        co_return;
    Elegidor::Pregunta pregunta;
    pregunta.mensaje = QStringLiteral("Este archivo lleva tus contraseñas EN CLARO. Guárdalo en sitio seguro.");
    pregunta.boton = QStringLiteral("Guardar");
    pregunta.nombre = QStringLiteral("Mis contraseñas del iPhone.csv");
    // The chooser answers later through this callback, hence the guarded pointer instead of
    // `this`.
    Elegidor::actual().guardar(this, pregunta, [yo](std::optional<QString> ruta) {
        if (yo && ruta && !ruta->isEmpty())
            yo->escribir(*ruta);
    });
}

void VistaContrasenas::escribir(const QString &ruta)
{
    // The records shown when the person chose the file.
    const QList<ClaveGuardada> lista = claves->lista();
    // The text is made here, on the window's thread, and the worker gets only copies of bytes and
    // path, so it never reads the model while the person goes on using the list.
    const QByteArray bytes = ListaClaves::textoCSV(lista);
    // Counted from the same list as the bytes, so the message agrees with the file even if the
    // filter changes while it is being written.
    const qsizetype cuantas = lista.size();
    SegundoPlano::correr(this, [bytes, ruta] { return escribirCSV(bytes, ruta); },
                         [this, ruta, cuantas](const Escrito &e) {
                             if (e.fallo) {
                                 ponerMensaje(QStringLiteral("No se pudo guardar: ") + *e.fallo);
                                 return;
                             }
                             const QString guardadas
                                 = Formato::concuerda(cuantas, "Guardada %n contraseña.", "Guardadas %n contraseñas.");
                             ponerMensaje(e.soloTuyo ? guardadas + QStringLiteral(" El archivo solo lo puedes abrir tú.")
                                                     : guardadas
                                                           + QStringLiteral(" Ojo: donde lo has guardado no se puede "
                                                                            "proteger, y otros usuarios podrían abrirlo."));
                             // Reached only after a successful write; a failure has returned above
                             // with its reason.
                             Escritorio::actual().mostrarEnCarpeta(ruta);
                         });
}

// Replaces the current alert and its text; std::nullopt just closes what is open.
void VistaContrasenas::ponerMensaje(std::optional<QString> nuevo)
{
    texto = std::move(nuevo);
    if (aviso) {
        // Cut off before close(), which emits finished: the old alert's handler would otherwise
        // reset `texto` and lose the new message just stored.
        aviso->disconnect(this);
        aviso->close();
    }
    if (!texto)
        return;
    aviso = Alerta::abrir(this, *texto);
    // When the person dismisses the alert the text goes with it, so mensaje() holds a value only
    // while a message is pending.
    connect(aviso.data(), &QDialog::finished, this, [this] { texto.reset(); });
}
