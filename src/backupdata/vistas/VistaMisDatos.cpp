/*
 * Lists the kinds of data found in the model's data folder and lets the person open, copy, mark or
 * delete them. mirar asks the task for an inventory and alLeer stores it, prunes the marks and
 * rebuilds the rows if they differ. From there, as after any other change of state, cambiado leads
 * to alCambiar, which derives texts, page, check boxes and open sheets from the members. Deleting
 * passes through three steps: pedirBorrar raises the question, borrarMarcadas gathers the paths,
 * and the coroutine borrar waits for the owner before starting the task.
 */
#include "backupdata/vistas/VistaMisDatos.h"

#include "backupdata/CopiarDatos.h"
#include "backupdata/vistas/Visores.h"
#include "backupdata/vistas/VistaMedios.h"
#include "core/Formato.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "platform/Escritorio.h"
#include "platform/vistas/Elegidor.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rotulo.h"
#include "ui/vistas/Tema.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using PiezasDeHoja::boton;
using PiezasDeHoja::etiqueta;

namespace {

// These are page numbers in zonas. cuerpo must insert the pages in this same order, since an index
// past the end of a stack just appends and the numbers would no longer match.
enum Zona { zonaLeyendo, zonaLista, zonaSacando, zonaVacia, zonaFallo };

const QString kMotivoBorrar = QStringLiteral("borrar del ordenador los datos que has marcado");
// Both the fixed width of the failure line and the width its height is worked out for; the two
// must agree or wrapped lines would be cut off.
constexpr int kAnchoFallo = 560;

// A row that answers a click anywhere outside its check box and save button,
// and from the keyboard: Return opens it, Space marks or unmarks it.
class FilaPulsable : public QFrame
{
public:
    // Either function may be empty; the handlers check before calling. Strong focus lets the row
    // be reached with Tab as well as by a click.
    FilaPulsable(std::function<void()> alPulsar, std::function<void()> alMarcar, QWidget *padre)
        : QFrame(padre), pulsar(std::move(alPulsar)), marcar(std::move(alMarcar))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(hasFocus() ? QPen(Colores::acento(), 1.5) : QPen(Qt::NoPen));
        p.setBrush(Colores::fondoControl());
        // The inset of 0.75 is half the 1.5 pen, so the focus outline falls wholly inside the row
        // and is not clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 11, 11);
    }

    void focusInEvent(QFocusEvent *e) override
    {
        QFrame::focusInEvent(e);
        update();
    }

    void focusOutEvent(QFocusEvent *e) override
    {
        QFrame::focusOutEvent(e);
        update();
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        // Enter on the keypad carries a modifier of its own, which is masked out so that it counts
        // as a plain key. Repeats are ignored: holding Space down would flip the mark over and
        // over.
        const bool sinMas = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (sinMas && !e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && pulsar) {
            pulsar();
            return;
        }
        if (sinMas && !e->isAutoRepeat() && e->key() == Qt::Key_Space && marcar) {
            marcar();
            return;
        }
        // Keys not used here go to the base class, which leaves them for the parent, so Escape can
        // still reach the dialog.
        QFrame::keyPressEvent(e);
    }

    // The press must be accepted: otherwise it passes to the parent and the release never reaches
    // this row.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acting on release, and inside the row, lets the person change their mind by dragging off
        // it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && pulsar)
            pulsar();
    }

private:
    std::function<void()> pulsar;
    std::function<void()> marcar;
};

// The deletion after the owner's password. The owner's refusal says nothing
// and keeps the marks; so does another task going on, but that one is said in
// the sheet. The sheet may be gone by the time the answer comes.
QCoro::Task<> borrar(QPointer<VistaMisDatos> hoja, QPointer<Modelo> modelo, QPointer<Cerradura> cerradura,
                     QStringList rutas)
{
    // The caller has returned by the time this resumes. The arguments are held by value in the
    // coroutine, and the QPointers turn null if their objects go during the wait, so each is
    // tested again below.
    const bool concedido = co_await Cerradura::confirmar(kMotivoBorrar);
    if (!concedido || !modelo)
        co_return;
    if (cerradura)
        cerradura->marcarUso();
    // The function given here runs with the task's summary, possibly after the sheet has closed.
    // Marks are dropped at this point and not earlier, so a deletion that never starts leaves them
    // in place.
    const bool empezo =
        modelo->tarea().borrarDatosDelOrdenador(rutas, modelo->carpetaDatos(), [hoja](const QString &resumen) {
            if (!hoja)
                return;
            hoja->ponerMensaje(resumen);
            // values() makes a separate list, which matters because marcar takes entries out of
            // the set during the loop.
            for (const QString &r : hoja->marcadas().values())
                hoja->marcar(r, false);
            hoja->mirar();
        });
    if (!empezo && modelo->tarea().enMarcha() && hoja)
        hoja->ponerMensaje(Tarea::kYaHayAlgo);
}

} // namespace

// The parts are built first, since alCambiar writes to labels made in cabecera, cuerpo and pie.
// The signals are connected before the closing mirar, whose cambiado gives the sheet its first
// texts and page.
VistaMisDatos::VistaMisDatos(Modelo &modelo, Cerradura &c, std::function<void()> cerrar, QWidget *padre)
    : QWidget(padre), m(modelo), cerradura(c), alCerrar(std::move(cerrar)), reloj(new QTimer(this)),
      relojCopia(new QTimer(this)), presentador(new PresentadorHojas(this))
{
    setMinimumSize(800, 600);
    resize(880, 660);
    // A list: the sheet takes the room its window gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(cabecera());
    pila->addWidget(PiezasDeHoja::linea(this));
    pila->addWidget(cuerpo(), 1);
    pila->addWidget(PiezasDeHoja::linea(this));
    pila->addWidget(pie());

    // The question has no item to tell apart, hence the empty third function. Its text takes the
    // count and size from the marks when it is built; agreeing leads to borrarMarcadas, while
    // closing merely lowers the flag.
    presentador->anadir({[this] { return confirmando; }, [this] { confirmando = false; }, {},
                         [this](QWidget *p) -> QDialog * {
                             Confirmacion::Textos t;
                             t.titulo = QStringLiteral("¿Borrar del ordenador lo marcado?");
                             t.mensaje = QStringLiteral("Se borran del ORDENADOR ")
                                         + Formato::cuenta(marcas.size(), QStringLiteral("tipo de datos"),
                                                           QStringLiteral("tipos de datos"))
                                         + QStringLiteral(" (") + Formato::tamanoDeAlgo(pesoMarcado())
                                         + QStringLiteral(").\n\nEsto NO toca el iPhone. Puedes volver a sacarlos de "
                                                          "la copia cuando quieras.");
                             t.actuar = QStringLiteral("Borrar del ordenador");
                             t.rehusar = QStringLiteral("No borrar nada");
                             return Confirmacion::crear(p, t, [this] { borrarMarcadas(); });
                         }});
    presentador->anadir({[this] { return texto.has_value(); }, [this] { ponerMensaje(std::nullopt); },
                         [this] { return texto.value_or(QString()); },
                         [this](QWidget *p) -> QDialog * { return Alerta::crear(p, *texto); }});
    // The pair holds the folder and the title. The folder doubles as the identity of what is
    // shown.
    presentador->anadir({[this] { return verMedios.has_value(); }, [this] { verMedios.reset(); },
                         [this] { return verMedios ? verMedios->first : QString(); },
                         [this](QWidget *p) -> QDialog * {
                             return PiezasDeHoja::hoja(p, [this](std::function<void()> cerrar) {
                                 return new VistaMedios(verMedios->first, verMedios->second, std::move(cerrar));
                             });
                         }});

    // The timer re-reads while the list is empty and does nothing once there are rows; after that,
    // "Actualizar" or a finished deletion asks for a reading. With a failure and no task running
    // it stays quiet; with a failure and a task running it reads again.
    reloj->setInterval(kMsRelectura);
    connect(reloj, &QTimer::timeout, this, [this] {
        // After a reading without an answer the next one waits for the person,
        // unless an extraction is filling the folder meanwhile.
        if (lista.isEmpty() && !leyendo && (!motivoFallo || m.tarea().enMarcha()))
            mirar();
    });
    reloj->start();
    // The copy counts its files on another thread; the line follows it.
    relojCopia->setInterval(200);
    connect(relojCopia, &QTimer::timeout, this, &VistaMisDatos::alCambiar);
    // A task's progress changes the page and its detail line, so the model and its task both lead
    // to the same refresh.
    connect(&m, &Modelo::cambiado, this, &VistaMisDatos::alCambiar);
    connect(&m.tarea(), &Tarea::cambiado, this, &VistaMisDatos::alCambiar);
    connect(this, &VistaMisDatos::cambiado, this, &VistaMisDatos::alCambiar);
    mirar();
}

VistaMisDatos::~VistaMisDatos() = default;

// The summary starts empty and alCambiar fills it in.
QWidget *VistaMisDatos::cabecera()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(24, 22, 24, 14);
    auto *titulos = new QVBoxLayout;
    titulos->setSpacing(3);
    titulos->addWidget(etiqueta(QStringLiteral("Mis datos del iPhone"), Letra::titulo(), Colores::texto(), w));
    resumen = etiqueta(QString(), Letra::pequena(), Colores::textoSecundario(), w);
    resumen->setObjectName(QStringLiteral("resumen"));
    titulos->addWidget(resumen);
    fila->addLayout(titulos, 1);
    auto *actualizar = boton(QStringLiteral("Actualizar"), Letra::normal(), w);
    connect(actualizar, &QPushButton::clicked, this, &VistaMisDatos::mirar);
    auto *cerrar = boton(QStringLiteral("Cerrar"), Letra::normal(), w);
    connect(cerrar, &QPushButton::clicked, this, [this] {
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(actualizar, 0, Qt::AlignTop);
    fila->addWidget(cerrar, 0, Qt::AlignTop);
    return w;
}

QWidget *VistaMisDatos::cuerpo()
{
    zonas = new QStackedWidget(this);

    // Starts a page with a stretch above its contents. Each page adds the matching stretch after
    // its last widget, and the pair keeps the contents in the middle.
    auto centrado = [this](int separacion) {
        auto *w = new QWidget(zonas);
        auto *c = new QVBoxLayout(w);
        c->setSpacing(separacion);
        c->addStretch(1);
        return std::pair{w, c};
    };

    auto [leyendoW, leyendoC] = centrado(10);
    leyendoC->addWidget(new IndicadorEspera(32, leyendoW), 0, Qt::AlignHCenter);
    leyendoC->addWidget(etiqueta(QStringLiteral("Mirando qué se ha sacado…"), Letra::normal(), Colores::textoSecundario(),
                                 leyendoW), 0, Qt::AlignHCenter);
    leyendoC->addStretch(1);
    zonas->insertWidget(zonaLeyendo, leyendoW);

    auto *desplazable = new QScrollArea(zonas);
    desplazable->setObjectName(QStringLiteral("lista"));
    // The contents take the width of the area, so the rows widen with the sheet and need no
    // horizontal bar.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget(desplazable);
    columnaFilas = new QVBoxLayout(contenido);
    columnaFilas->setContentsMargins(24, 14, 24, 14);
    columnaFilas->setSpacing(8);
    desplazable->setWidget(contenido);
    zonas->insertWidget(zonaLista, desplazable);

    auto [sacandoW, sacandoC] = centrado(14);
    sacandoC->addWidget(new IndicadorEspera(32, sacandoW), 0, Qt::AlignHCenter);
    sacandoC->addWidget(etiqueta(QStringLiteral("Sacando tus datos de la copia…"), Letra::seccion(), Colores::texto(),
                                 sacandoW), 0, Qt::AlignHCenter);
    detalleTarea = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), sacandoW);
    detalleTarea->setObjectName(QStringLiteral("detalleTarea"));
    sacandoC->addWidget(detalleTarea, 0, Qt::AlignHCenter);
    sacandoC->addStretch(1);
    zonas->insertWidget(zonaSacando, sacandoW);

    auto [vaciaW, vaciaC] = centrado(14);
    vaciaC->addWidget(Rotulo::simbolo(QStringLiteral("tray"), Colores::textoSecundario(), 42), 0, Qt::AlignHCenter);
    vaciaC->addWidget(etiqueta(QStringLiteral("Todavía no has sacado nada de la copia"), Letra::seccion(),
                               Colores::texto(), vaciaW), 0, Qt::AlignHCenter);
    auto *explicacion = etiqueta(QStringLiteral("Pulsa «Sacar mis datos ahora»: de la copia salen tus mensajes,\n"
                                                "WhatsApp, contactos, calendario y grabaciones."),
                                 Letra::normal(), Colores::textoSecundario(), vaciaW);
    explicacion->setObjectName(QStringLiteral("explicacion"));
    explicacion->setAlignment(Qt::AlignHCenter);
    vaciaC->addWidget(explicacion, 0, Qt::AlignHCenter);
    auto *sacar = boton(QStringLiteral("Sacar mis datos ahora"), Letra::boton(), vaciaW);
    sacar->setObjectName(QStringLiteral("sacar"));
    sacar->setMinimumHeight(40);
    connect(sacar, &QPushButton::clicked, this, &VistaMisDatos::sacarAhora);
    vaciaC->addWidget(sacar, 0, Qt::AlignHCenter);
    vaciaC->addStretch(1);
    zonas->insertWidget(zonaVacia, vaciaW);

    // A reading without an answer says nothing of the folder: neither that
    // it is empty nor what to extract.
    auto [falloW, falloC] = centrado(14);
    falloC->addWidget(Rotulo::simbolo(QStringLiteral("exclamationmark.triangle"), Colores::naranja(), 42), 0,
                      Qt::AlignHCenter);
    falloC->addWidget(etiqueta(QStringLiteral("No he podido ver qué hay en Mis datos"), Letra::seccion(),
                               Colores::texto(), falloW), 0, Qt::AlignHCenter);
    lineaFallo = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), falloW);
    lineaFallo->setObjectName(QStringLiteral("fallo"));
    lineaFallo->setAlignment(Qt::AlignHCenter);
    lineaFallo->setWordWrap(true);
    lineaFallo->setFixedWidth(kAnchoFallo);
    falloC->addWidget(lineaFallo, 0, Qt::AlignHCenter);
    auto *otraVez = boton(QStringLiteral("Volver a mirar"), Letra::boton(), falloW);
    otraVez->setObjectName(QStringLiteral("otraVez"));
    otraVez->setMinimumHeight(40);
    connect(otraVez, &QPushButton::clicked, this, &VistaMisDatos::mirar);
    falloC->addWidget(otraVez, 0, Qt::AlignHCenter);
    falloC->addStretch(1);
    zonas->insertWidget(zonaFallo, falloW);
    return zonas;
}

// The mark button and its text share one container, so that alCambiar can hide them together when
// there is nothing to mark.
QWidget *VistaMisDatos::pie()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(24, 14, 24, 14);
    pieMarcas = new QWidget(w);
    auto *marcasFila = new QHBoxLayout(pieMarcas);
    marcasFila->setContentsMargins(0, 0, 0, 0);
    botonMarcar = boton(QString(), Letra::pequena(), pieMarcas);
    botonMarcar->setObjectName(QStringLiteral("marcar"));
    connect(botonMarcar, &QPushButton::clicked, this, &VistaMisDatos::alternarTodas);
    textoMarcas = etiqueta(QString(), Letra::pequena(), Colores::textoSecundario(), pieMarcas);
    textoMarcas->setObjectName(QStringLiteral("marcas"));
    marcasFila->addWidget(botonMarcar);
    marcasFila->addWidget(textoMarcas);
    fila->addWidget(pieMarcas);
    fila->addStretch(1);
    lineaCopia = etiqueta(QString(), Letra::pequena(), Colores::textoSecundario(), w);
    lineaCopia->setObjectName(QStringLiteral("copia"));
    lineaCopia->hide();
    fila->addWidget(lineaCopia);
    auto *carpeta = boton(QStringLiteral("Abrir la carpeta"), Letra::normal(), w);
    connect(carpeta, &QPushButton::clicked, this, [this] { m.abrirEnFinder(m.carpetaDatos()); });
    fila->addWidget(carpeta);
    botonBorrar = boton(QStringLiteral("Borrar lo marcado del ordenador"), Letra::boton(), w);
    botonBorrar->setObjectName(QStringLiteral("borrar"));
    Tema::pintarPeligroso(botonBorrar);
    connect(botonBorrar, &QPushButton::clicked, this, &VistaMisDatos::pedirBorrar);
    fila->addWidget(botonBorrar);
    return w;
}

// Builds the row for one part. The handlers copy the part or its path, because the reference
// points into lista, which the next reading replaces while the row may live on. alCambiar later
// finds the check box and the save button by their object names.
QWidget *VistaMisDatos::fila(const ParteDeDatos &parte)
{
    auto *f = new FilaPulsable([this, parte] { abrir(parte); },
                               [this, ruta = parte.ruta] { marcar(ruta, !marcas.contains(ruta)); }, this);
    f->setObjectName(QStringLiteral("parte"));
    f->setAccessibleName(parte.nombre);
    auto *l = new QHBoxLayout(f);
    l->setContentsMargins(15, 11, 15, 11);
    l->setSpacing(13);

    auto *marca = new QCheckBox(f);
    marca->setObjectName(QStringLiteral("marca"));
    marca->setAccessibleName(parte.nombre);
    // Its box would be drawn in the row's own colour and vanish.
    QPalette pm = marca->palette();
    pm.setColor(QPalette::Base, Colores::fondoVentana());
    marca->setPalette(pm);
    // Ties the box to its part, so alCambiar can set it from marcas without knowing the row.
    marca->setProperty("ruta", parte.ruta);
    // Set before the signal is connected, so building a row that is already marked does not call
    // marcar.
    marca->setChecked(marcas.contains(parte.ruta));
    connect(marca, &QCheckBox::toggled, this, [this, ruta = parte.ruta](bool on) { marcar(ruta, on); });
    l->addWidget(marca);

    auto *icono = Rotulo::simbolo(parte.icono(), Colores::acento(), 21);
    icono->setFixedWidth(28);
    l->addWidget(icono);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(etiqueta(parte.nombre, Letra::boton(), Colores::texto(), f));
    textos->addWidget(etiqueta(parte.explicacion, Letra::pequena(), Colores::textoSecundario(), f));
    l->addLayout(textos, 1);

    auto *cifras = new QVBoxLayout;
    cifras->setSpacing(1);
    auto *cuantos = etiqueta(Formato::cuentaConUnidad(parte.cuantos, parte.unidad), Letra::normal(), Colores::texto(), f);
    cuantos->setAlignment(Qt::AlignRight);
    auto *peso = etiqueta(Formato::tamanoDeAlgo(parte.bytes), Letra::pequena(), Colores::textoSecundario(), f);
    peso->setAlignment(Qt::AlignRight);
    cifras->addWidget(cuantos);
    cifras->addWidget(peso);
    l->addLayout(cifras);

    auto *guardar = new QToolButton(f);
    guardar->setObjectName(QStringLiteral("guardar"));
    guardar->setAutoRaise(true);
    guardar->setIcon(Simbolos::icono(QStringLiteral("square.and.arrow.down"), Colores::textoSecundario()));
    guardar->setIconSize(QSize(18, 18));
    guardar->setToolTip(QStringLiteral("Guardar una copia en otro sitio"));
    connect(guardar, &QToolButton::clicked, this, [this, parte] { guardarCopia(parte); });
    l->addWidget(guardar);
    l->addWidget(Rotulo::simbolo(QStringLiteral("chevron.right"), Colores::textoTerciario(), 12));
    return f;
}

void VistaMisDatos::rehacerFilas()
{
    // Taking an item out of the layout passes it to us, so it is deleted here, the stretch at the
    // end included; that one has no widget.
    while (QLayoutItem *item = columnaFilas->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop, so the old row is hidden at once or it would
            // show along with the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const ParteDeDatos &p : std::as_const(lista))
        columnaFilas->addWidget(fila(p));
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    columnaFilas->addStretch(1);
}

// Brings the whole sheet into line with the members, whatever changed. It must not emit cambiado,
// which is connected to it.
void VistaMisDatos::alCambiar()
{
    if (leyendo)
        resumen->setText(QStringLiteral("Mirando qué hay…"));
    else if (motivoFallo)
        resumen->setText(QStringLiteral("No sé qué hay: no he podido mirarlo"));
    else
        resumen->setText(Formato::cuenta(lista.size(), QStringLiteral("tipo de datos"), QStringLiteral("tipos de datos"))
                         + QStringLiteral(" · ") + Formato::tamanoDeAlgo(bytesTotal)
                         + QStringLiteral(" en el ordenador"));
    const Tarea &t = m.tarea();
    // The order decides. A reading in progress comes first; rows then win over a running task, so
    // a deletion does not hide the list. With no rows, a task wins over a failed reading, because
    // it may be filling the folder. A failure comes before the empty page, which would claim that
    // nothing was extracted.
    if (leyendo)
        zonas->setCurrentIndex(zonaLeyendo);
    else if (!lista.isEmpty())
        zonas->setCurrentIndex(zonaLista);
    else if (t.enMarcha())
        zonas->setCurrentIndex(zonaSacando);
    else if (motivoFallo)
        zonas->setCurrentIndex(zonaFallo);
    else
        zonas->setCurrentIndex(zonaVacia);
    detalleTarea->setText(t.detalle());
    lineaFallo->setText(motivoFallo.value_or(QString()));
    // Centred, the label is given its hint, which knows nothing of the lines it wraps into.
    lineaFallo->setMinimumHeight(lineaFallo->heightForWidth(kAnchoFallo));

    pieMarcas->setVisible(!lista.isEmpty());
    // marcas holds only paths that are in lista, so equal sizes mean that everything is marked,
    // given one path per part. With an empty list 0 equals 0 and the text would be "Ninguna", but
    // the container is hidden then.
    botonMarcar->setText(marcas.size() == lista.size() ? QStringLiteral("Ninguna") : QStringLiteral("Marcar todas"));
    textoMarcas->setText(marcas.isEmpty() ? QString()
                                          : Formato::concuerda(marcas.size(), "%n marcado · ", "%n marcados · ")
                                                + Formato::tamanoDeAlgo(pesoMarcado()));
    botonBorrar->setEnabled(!marcas.isEmpty());
    lineaCopia->setText(copia ? CopiarDatos::textoAvance(*copia) : QString());
    lineaCopia->setVisible(copia != nullptr);
    // One copy runs at a time, so the save buttons are off until it ends.
    for (auto *guardar : findChildren<QToolButton *>(QStringLiteral("guardar")))
        guardar->setEnabled(!copia);
    for (auto *caja : findChildren<QCheckBox *>(QStringLiteral("marca"))) {
        // Keeps setChecked from sending toggled, which would call marcar from within the refresh.
        // Rows waiting to be deleted are found too, which does no harm as they are hidden.
        const QSignalBlocker callado(caja);
        caja->setChecked(marcas.contains(caja->property("ruta").toString()));
    }
    presentador->repasar();
}

// Adds up the sizes from lista, since marcas holds just paths: of parts of 300, 500 and 200 bytes
// with the first two marked, it gives 800.
qint64 VistaMisDatos::pesoMarcado() const
{
    qint64 suma = 0;
    for (const ParteDeDatos &p : lista) {
        if (marcas.contains(p.ruta))
            suma += p.bytes;
    }
    return suma;
}

void VistaMisDatos::mirar()
{
    leyendo = true;
    // Each reading carries its own number. If reading 5 is asked for while 4 is running, the
    // answer to 4 finds ultimaLectura at 5 and is dropped; leyendo stays true until 5 answers.
    const quint64 lectura = ++ultimaLectura;
    QPointer<VistaMisDatos> yo(this);
    m.tarea().mirarMisDatos(m.carpetaDatos(), [yo, lectura](const InventarioDatos &inventario) {
        if (yo)
            yo->alLeer(lectura, inventario);
    });
    Q_EMIT cambiado();
}

void VistaMisDatos::alLeer(quint64 lectura, const InventarioDatos &inventario)
{
    // Readings may overlap ("Actualizar" while one runs): only the newest
    // one's answer stands, whatever order they end in.
    if (lectura != ultimaLectura)
        return;
    // Compared before lista is overwritten. An equal list keeps its rows, and with them the
    // keyboard focus.
    const bool otraLista = inventario.partes != lista;
    lista = inventario.partes;
    bytesTotal = inventario.total;
    motivoFallo = inventario.fallo;
    // Marks survive a reading if their path is still listed; the rest go, so nothing out of sight
    // can stay marked for deletion. This comes before rehacerFilas, which sets each new box from
    // marcas.
    QSet<QString> siguen;
    for (const ParteDeDatos &p : std::as_const(lista)) {
        if (marcas.contains(p.ruta))
            siguen.insert(p.ruta);
    }
    marcas = siguen;
    leyendo = false;
    if (otraLista)
        rehacerFilas();
    Q_EMIT cambiado();
}

// Asking for the state it already has does nothing and sends no signal. A path can be marked only
// if it is in lista, which keeps marcas a subset of it; removing needs no such test.
void VistaMisDatos::marcar(const QString &ruta, bool marcada)
{
    const bool antes = marcas.contains(ruta);
    if (marcada == antes)
        return;
    if (marcada) {
        bool listada = false;
        for (const ParteDeDatos &p : std::as_const(lista))
            listada = listada || p.ruta == ruta;
        if (!listada)
            return;
        marcas.insert(ruta);
    } else {
        marcas.remove(ruta);
    }
    Q_EMIT cambiado();
}

// With 2 of 5 marked it marks all 5; with 5 of 5 it clears them. It changes the set directly
// rather than through marcar, so there is one refresh instead of one per part.
void VistaMisDatos::alternarTodas()
{
    if (marcas.size() == lista.size()) {
        marcas.clear();
    } else {
        for (const ParteDeDatos &p : std::as_const(lista))
            marcas.insert(p.ruta);
    }
    Q_EMIT cambiado();
}

// Nothing is deleted here: the flag makes the presenter's first entry true, and the refresh has
// the question put.
void VistaMisDatos::pedirBorrar()
{
    if (marcas.isEmpty())
        return;
    confirmando = true;
    Q_EMIT cambiado();
}

// Gathers the paths in list order once the person has agreed. The list may have been read again
// while the question was open, hence the second check for nothing marked.
void VistaMisDatos::borrarMarcadas()
{
    QStringList rutas;
    for (const ParteDeDatos &p : std::as_const(lista)) {
        if (marcas.contains(p.ruta))
            rutas.append(p.ruta);
    }
    if (rutas.isEmpty())
        return;
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on
    // without it. It gets QPointers because the sheet, the model or the lock may go before it
    // ends.
    borrar(QPointer<VistaMisDatos>(this), QPointer<Modelo>(&m), QPointer<Cerradura>(&cerradura), rutas);
}

void VistaMisDatos::sacarAhora()
{
    // The selected device comes first, then the one the backup belongs to; with neither, nothing
    // starts. Progress arrives through the task's signal, and the rows appear once a reading by
    // the timer finds them.
    std::optional<QString> udid;
    if (const auto &d = m.seleccionado())
        udid = d->id;
    else
        udid = m.udidDeLaCopia();
    if (!udid)
        return;
    m.tarea().sacarMisDatos(*udid, m.carpetaCopias(), m.carpetaDatos());
}

// Shows a text, or takes it away with nullopt. Repeating the text already shown changes nothing.
void VistaMisDatos::ponerMensaje(std::optional<QString> t)
{
    if (texto == t)
        return;
    texto = std::move(t);
    Q_EMIT cambiado();
}

// Picks the viewer and its title from the part's name first and from the file's suffix after that,
// so the order counts: a part named "Mensajes" goes to the conversations even if its file ends in
// csv. What no test recognises is shown as text. completeBaseName drops just the last suffix:
// "a.b.csv" is titled "a.b".
VistaMisDatos::Apertura VistaMisDatos::aperturaDe(const ParteDeDatos &parte)
{
    const QFileInfo i(parte.ruta);
    const QString &n = parte.nombre;
    if (n.contains(QLatin1String("Chats de WhatsApp")) || n == QLatin1String("Mensajes"))
        return {Visor::conversaciones, parte.ruta,
                // "WhatsApp/Chats" or "WhatsApp Business/Chats": the app's own name.
                i.fileName().contains(QLatin1String("Chats")) ? QFileInfo(i.absolutePath()).fileName()
                                                               : QStringLiteral("Mensajes")};
    if (n.contains(QLatin1String("Foto")) || n.contains(QLatin1String("Grabaci")) || n.contains(QStringLiteral("Buzón")))
        return {Visor::medios, parte.ruta, i.fileName()};
    if (n.contains(QStringLiteral("Conversaciones en una página")))
        return {Visor::escritorio, parte.ruta, i.completeBaseName()};
    // Case-sensitive on purpose: a ".CSV" is not one the extraction wrote.
    if (i.suffix() == QLatin1String("csv"))
        return {Visor::tabla, parte.ruta, i.completeBaseName()};
    return {Visor::texto, parte.ruta, i.completeBaseName()};
}

// Conversations, tables and texts go straight to Visores; media instead set verMedios and leave
// the opening to the presenter.
void VistaMisDatos::abrir(const ParteDeDatos &parte)
{
    const Apertura a = aperturaDe(parte);
    switch (a.visor) {
    case Visor::conversaciones:
        abrirConversaciones(a.ruta, a.titulo);
        break;
    case Visor::medios:
        abrirMedios(a.ruta, a.titulo);
        break;
    case Visor::escritorio:
        // Only a page the extraction wrote goes to the web browser; the
        // engine's name for a part does not decide what gets opened.
        if (a.ruta.endsWith(QLatin1String(".html")))
            Escritorio::actual().abrir(QUrl::fromLocalFile(a.ruta));
        break;
    case Visor::tabla:
        abrirTabla(a.ruta, a.titulo);
        break;
    case Visor::texto:
        abrirTexto(a.ruta, a.titulo);
        break;
    }
}

void VistaMisDatos::abrirConversaciones(const QString &carpeta, const QString &titulo)
{
    Visores::abrirConversaciones(this, carpeta, titulo);
}

void VistaMisDatos::abrirTexto(const QString &fichero, const QString &titulo)
{
    Q_UNUSED(titulo);
    Visores::abrirTexto(this, fichero);
}

void VistaMisDatos::abrirTabla(const QString &fichero, const QString &titulo)
{
    Q_UNUSED(titulo);
    Visores::abrirTabla(this, fichero);
}

// The pair must be set before the signal, since the refresh it causes is what has the browser
// opened. Closing clears it again.
void VistaMisDatos::abrirMedios(const QString &carpeta, const QString &titulo)
{
    verMedios = std::pair{carpeta, titulo};
    Q_EMIT cambiado();
}

// Asks for a name and place, starting from the part's own, then copies on a worker. The sheet may
// close at any step: each answer tests the QPointer first, and the worker uses just the values it
// was given.
void VistaMisDatos::guardarCopia(const ParteDeDatos &parte)
{
    if (copia)
        return;
    Elegidor::Pregunta pregunta;
    pregunta.mensaje = QStringLiteral("¿Dónde quieres guardar una copia de ") + parte.nombre + QStringLiteral("?");
    pregunta.boton = QStringLiteral("Guardar");
    QPointer<VistaMisDatos> yo(this);
    pregunta.nombre = QFileInfo(parte.ruta).fileName();
    pregunta.inicio = QFileInfo(parte.ruta).absolutePath();
    Elegidor::actual().guardar(this, pregunta, [yo, origen = parte.ruta](std::optional<QString> destino) {
        // Tested again because another copy may have started while the chooser was open.
        if (!yo || !destino || destino->isEmpty() || yo->copia)
            return;
        // The sheet reads this while the worker writes to it; shared ownership keeps it alive
        // until the last of them lets go.
        auto avance = std::make_shared<CopiarDatos::Avance>();
        yo->copia = avance;
        yo->relojCopia->start();
        // Shows the progress line and turns the save buttons off at once, without waiting for the
        // timer's first tick.
        Q_EMIT yo->cambiado();
        SegundoPlano::correr(yo, [origen, destino = *destino, avance] { return CopiarDatos::parte(origen, destino, avance.get()); },
                             [yo, destino = *destino](const std::optional<QString> &fallo) {
            if (!yo)
                return;
            // Cleared before the signal, so the refresh hides the progress line and turns the save
            // buttons on again.
            yo->copia.reset();
            yo->relojCopia->stop();
            Q_EMIT yo->cambiado();
            // A value here is the reason for the failure and an empty optional means success. On
            // failure the reason is shown and the folder is not opened.
            if (fallo) {
                yo->ponerMensaje(QStringLiteral("No se pudo guardar: ") + *fallo);
                return;
            }
            // The message names the copy without its folders: a copy at "Copias/Contactos.csv" is
            // announced as "Contactos.csv".
            yo->ponerMensaje(QStringLiteral("Copia guardada en ") + QFileInfo(destino).fileName() + QStringLiteral("."));
            Escritorio::actual().mostrarEnCarpeta(destino);
        });
    });
}
