/*
 * Lays out a sheet over a ModeloMedios and keeps its widgets in step with a little state:
 * explorando, copiados, viendo and texto. The constructor builds the widgets, then cargar walks
 * the folder on a worker and hands the files and ready-made rows to the model. Changes to the
 * model or to that state meet in alCambiar, which rewrites the texts, picks the page and has the
 * presenter look again at the viewer and the message. So mirar and ponerMensaje change a member
 * and emit cambiado; they open nothing themselves.
 */
#include "backupdata/vistas/VistaMedios.h"

#include "core/Formato.h"
#include "backupdata/CopiarDatos.h"
#include "backupdata/vistas/DelegadoMedio.h"
#include "backupdata/vistas/VistaMedioGrande.h"
#include "core/Preferencia.h"
#include "core/SegundoPlano.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "photoanalysis/CacheMini.h"
#include "platform/Escritorio.h"
#include "platform/vistas/Elegidor.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Azulejos.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rotulo.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using PiezasDeHoja::boton;
using PiezasDeHoja::etiqueta;

namespace {

// The gap between tiles comes from a grid cell wider than its tile, not from the view's own
// spacing, which is 0: a side of 130 gives cells of 140.
constexpr int kSeparacion = 10;

} // namespace

VistaMedios::VistaMedios(const QString &c, const QString &titulo, std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), carpeta(c), cerrar(std::move(alCerrar)), filas(new ModeloMedios(this)),
      minis(new CacheMini(kBytesCache, this)), ladoGuardado(new Preferencia(claveLado(), kLadoPorDefecto, this)),
      presentador(new PresentadorHojas(this))
{
    setMinimumSize(860, 620);
    resize(980, 720);
    // A grid: as a sheet it takes the room its window gives, and so does the
    // preview over it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);

    auto *cabeza = new QWidget(this);
    auto *filaCabeza = new QHBoxLayout(cabeza);
    filaCabeza->setContentsMargins(22, 20, 22, 12);
    auto *titulos = new QVBoxLayout;
    titulos->setSpacing(2);
    titulos->addWidget(etiqueta(titulo, Letra::titulo(), Colores::texto(), cabeza));
    cuenta = etiqueta(QString(), Letra::pequena(), Colores::textoSecundario(), cabeza);
    cuenta->setObjectName(QStringLiteral("cuenta"));
    titulos->addWidget(cuenta);
    filaCabeza->addLayout(titulos, 1);
    auto *botonCerrar = boton(QStringLiteral("Cerrar"), Letra::normal(), cabeza);
    connect(botonCerrar, &QPushButton::clicked, this, [this] {
        if (cerrar)
            cerrar();
    });
    filaCabeza->addWidget(botonCerrar, 0, Qt::AlignTop);
    pila->addWidget(cabeza);

    auto *herramientas = new QWidget(this);
    auto *filaHerr = new QHBoxLayout(herramientas);
    filaHerr->setContentsMargins(22, 0, 22, 12);
    filaHerr->setSpacing(kSeparacion);
    tipo = new QComboBox(herramientas);
    tipo->setObjectName(QStringLiteral("tipo"));
    tipo->setFixedWidth(130);
    tipo->addItem(QStringLiteral("Todo"), int(ModeloMedios::Filtro::todo));
    tipo->addItem(QStringLiteral("Fotos"), int(ModeloMedios::Filtro::fotos));
    tipo->addItem(QStringLiteral("Vídeos"), int(ModeloMedios::Filtro::videos));
    tipo->addItem(QStringLiteral("Audios"), int(ModeloMedios::Filtro::audios));
    // activated fires for the person's choice and not for setCurrentIndex, so ponerFiltro can move
    // the box without being called back.
    connect(tipo, &QComboBox::activated, this,
            [this](int i) { ponerFiltro(ModeloMedios::Filtro(tipo->itemData(i).toInt())); });
    filaHerr->addWidget(tipo);
    filaHerr->addStretch(1);
    filaHerr->addWidget(Rotulo::simbolo(QStringLiteral("photo"), Colores::textoSecundario(), 11));
    tamano = new QSlider(Qt::Horizontal, herramientas);
    tamano->setObjectName(QStringLiteral("tamano"));
    tamano->setFixedWidth(120);
    // The range goes before the value, since a new slider stops at 99 and would cut the default
    // 130 down. The signal is connected after both, so opening the sheet does not write the
    // preference.
    tamano->setRange(kLadoMinimo, kLadoMaximo);
    tamano->setValue(lado());
    connect(tamano, &QSlider::valueChanged, this, &VistaMedios::ponerLado);
    filaHerr->addWidget(tamano);
    filaHerr->addWidget(Rotulo::simbolo(QStringLiteral("photo"), Colores::textoSecundario(), 16));
    filaHerr->addWidget(PiezasDeHoja::linea(herramientas, 18));
    auto *todo = boton(QStringLiteral("Marcar todo"), Letra::pequena(), herramientas);
    connect(todo, &QPushButton::clicked, filas, &ModeloMedios::marcarTodo);
    auto *nada = boton(QStringLiteral("Ninguno"), Letra::pequena(), herramientas);
    connect(nada, &QPushButton::clicked, filas, &ModeloMedios::ninguno);
    filaHerr->addWidget(todo);
    filaHerr->addWidget(nada);
    pila->addWidget(herramientas);
    pila->addWidget(PiezasDeHoja::linea(this));

    // alCambiar picks the pages by number: 0 is the empty page, 1 the grid. They must be added in
    // that order.
    zonas = new QStackedWidget(this);
    auto *vacio = new QWidget(zonas);
    auto *columnaVacia = new QVBoxLayout(vacio);
    columnaVacia->setSpacing(8);
    columnaVacia->addStretch(1);
    columnaVacia->addWidget(Rotulo::simbolo(QStringLiteral("photo.on.rectangle.angled"), Colores::textoSecundario(), 40),
                            0, Qt::AlignHCenter);
    rotuloVacio = etiqueta(QStringLiteral("No hay archivos aquí"), Letra::normal(), Colores::textoSecundario(), vacio);
    rotuloVacio->setObjectName(QStringLiteral("textoVacio"));
    columnaVacia->addWidget(rotuloVacio, 0, Qt::AlignHCenter);
    columnaVacia->addStretch(1);
    zonas->addWidget(vacio);

    vista = new QListView;
    vista->setObjectName(QStringLiteral("rejilla"));
    vista->setViewMode(QListView::IconMode);
    vista->setResizeMode(QListView::Adjust);
    vista->setMovement(QListView::Static);
    // Equal sizes spare the view from measuring every tile, and batches of 500 let events through
    // while a big folder is laid out.
    vista->setUniformItemSizes(true);
    vista->setLayoutMode(QListView::Batched);
    vista->setBatchSize(500);
    // The marks live in the model, by path, so the view keeps no selection of its own.
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setMouseTracking(true);
    vista->viewport()->setAutoFillBackground(false);
    vista->setSpacing(0);
    vista->setModel(filas);
    // The delegate gets a function, not a number, so it can ask for the side again once the slider
    // has moved.
    delegado = new DelegadoMedio(*minis, [this] { return lado(); }, vista);
    vista->setItemDelegate(delegado);
    vista->setGridSize(QSize(lado() + kSeparacion, lado() + kSeparacion));
    connect(delegado, &DelegadoMedio::marcar, this,
            [this](const QModelIndex &i) { filas->alternar(i.data(ModeloMedios::rolRuta).toString()); });
    // From the keyboard too: Return opens the tile in focus, Space marks it.
    auto *abrirConTecla = new QShortcut(QKeySequence(Qt::Key_Return), vista);
    auto *abrirConIntro = new QShortcut(QKeySequence(Qt::Key_Enter), vista);
    auto *marcarConTecla = new QShortcut(QKeySequence(Qt::Key_Space), vista);
    // These keys act while the grid itself has the focus; elsewhere Space and Return keep their
    // usual meaning, such as pressing a button.
    for (QShortcut *a : {abrirConTecla, abrirConIntro, marcarConTecla})
        a->setContext(Qt::WidgetShortcut);
    auto abrirActual = [this] {
        // With no current tile the row is -1, which the range check turns away.
        const int fila = vista->currentIndex().row();
        if (fila >= 0 && fila < filas->visibles().size())
            mirar(filas->visibles().at(fila));
    };
    connect(abrirConTecla, &QShortcut::activated, this, abrirActual);
    connect(abrirConIntro, &QShortcut::activated, this, abrirActual);
    connect(marcarConTecla, &QShortcut::activated, this, [this] {
        if (vista->currentIndex().isValid())
            filas->alternar(vista->currentIndex().data(ModeloMedios::rolRuta).toString());
    });
    connect(delegado, &DelegadoMedio::abrir, this, [this](const QModelIndex &i) {
        if (i.row() >= 0 && i.row() < filas->visibles().size())
            mirar(filas->visibles().at(i.row()));
    });
    // A finished thumbnail repaints the tiles in view, not the whole model.
    connect(minis, &CacheMini::cambiado, vista->viewport(), qOverload<>(&QWidget::update));
    connect(&delegado->azulejos(), &Azulejos::listo, vista->viewport(), qOverload<>(&QWidget::update));
    // The grid sits inset in its area, as the rows of the other sheets do.
    auto *marco = new QWidget(zonas);
    auto *enMarco = new QVBoxLayout(marco);
    enMarco->setContentsMargins(14, 14, 14, 14);
    enMarco->addWidget(vista);
    zonas->addWidget(marco);
    pila->addWidget(zonas, 1);
    pila->addWidget(PiezasDeHoja::linea(this));

    auto *pie = new QWidget(this);
    auto *filaPie = new QHBoxLayout(pie);
    filaPie->setContentsMargins(22, 14, 22, 14);
    marcas = etiqueta(QString(), Letra::normal(), Colores::textoSecundario(), pie);
    marcas->setObjectName(QStringLiteral("marcas"));
    filaPie->addWidget(marcas);
    filaPie->addStretch(1);
    guardar = boton(QStringLiteral("Guardar los marcados en el ordenador"), Letra::boton(), pie);
    guardar->setObjectName(QStringLiteral("guardar"));
    connect(guardar, &QPushButton::clicked, this, &VistaMedios::guardarMarcados);
    filaPie->addWidget(guardar);
    pila->addWidget(pie);

    // Each entry says whether its sheet should be open, how to clear the state behind it, which
    // item it shows and how to build it. The builder dereferences viendo, so it may run only while
    // the first function answers true.
    presentador->anadir({[this] { return viendo.has_value(); }, [this] { mirar(std::nullopt); },
                         [this] { return viendo ? viendo->id() : QString(); },
                         [this](QWidget *p) -> QDialog * {
                             return PiezasDeHoja::hoja(p, [this](std::function<void()> cerrar) {
                                 return new VistaMedioGrande(*viendo, std::move(cerrar));
                             });
                         }});
    presentador->anadir({[this] { return texto.has_value(); }, [this] { ponerMensaje(std::nullopt); },
                         [this] { return texto.value_or(QString()); },
                         [this](QWidget *p) -> QDialog * { return Alerta::crear(p, *texto); }});

    connect(filas, &ModeloMedios::cambiado, this, &VistaMedios::alCambiar);
    connect(this, &VistaMedios::cambiado, this, &VistaMedios::alCambiar);
    connect(ladoGuardado, &Preferencia::cambiado, this, [this] {
        // Without the blocker, setValue would call ponerLado and write the preference again from
        // inside its own change signal.
        const QSignalBlocker callado(tamano);
        tamano->setValue(lado());
        vista->setGridSize(QSize(lado() + kSeparacion, lado() + kSeparacion));
        vista->doItemsLayout();
    });
    // The copy's progress is polled: every 200 ms alCambiar reads the shared Avance again. The
    // timer runs only while a copy does.
    relojCopia = new QTimer(this);
    relojCopia->setInterval(200);
    connect(relojCopia, &QTimer::timeout, this, &VistaMedios::alCambiar);
    alCambiar();
    cargar();
}

// The model, the cache, the preference and the presenter are children of this widget and go with
// it. A copy still running keeps its own reference to its Avance, and its answer finds the
// QPointer null.
VistaMedios::~VistaMedios() = default;

// The stored value is not taken as it comes: 300 gives 260, 20 gives 80, and something that is no
// number gives 130.
int VistaMedios::lado() const
{
    bool ok = false;
    const int l = ladoGuardado->valor().toInt(&ok);
    return ok ? qBound(kLadoMinimo, l, kLadoMaximo) : kLadoPorDefecto;
}

// Stores the side and nothing more. The grid and the slider follow from the preference's change
// signal, so a change made elsewhere reaches them the same way.
void VistaMedios::ponerLado(int l)
{
    ladoGuardado->ponerValor(qBound(kLadoMinimo, l, kLadoMaximo));
}

// Also brings the box into line when the call did not come from it.
void VistaMedios::ponerFiltro(ModeloMedios::Filtro f)
{
    filas->ponerFiltro(f);
    const int i = tipo->findData(int(f));
    if (i >= 0 && tipo->currentIndex() != i)
        tipo->setCurrentIndex(i);
}

void VistaMedios::cargar()
{
    // Set before alCambiar, which reads it to say that the search is still going on.
    explorando = true;
    alCambiar();
    QPointer<VistaMedios> yo(this);
    struct Hallados
    {
        std::optional<QList<MedioArchivo>> medios;
        ModeloMedios::Filas filas;
    };
    // The grid's rows are made with the walk, for the kind shown when it began.
    const ModeloMedios::Filtro filtro = filas->filtro();
    // The worker gets copies of the folder and the filter and touches no member, so the sheet may
    // close meanwhile. The filter comes back with the rows, to tell the model which kind they were
    // made for.
    SegundoPlano::correr(this, [c = carpeta, filtro] {
        Hallados h{ModeloMedios::explorar(c), {}};
        if (h.medios)
            h.filas = ModeloMedios::filasDe(*h.medios, filtro);
        return h;
    }, [yo, filtro](const Hallados &hallados) {
        if (!yo)
            return;
        // Cleared before the model is filled, because a change in the model runs alCambiar.
        // cambiado goes out even when the listing failed, or the empty page would go on saying
        // that it is searching.
        yo->explorando = false;
        // A folder that cannot be listed leaves the list as it was: empty.
        if (hallados.medios)
            yo->filas->ponerMedios(*hallados.medios, hallados.filas, filtro);
        Q_EMIT yo->cambiado();
        Q_EMIT yo->cargado();
    });
}

// The first number counts the files found, the second those the filter lets through: 12 files with
// 5 videos read "12 archivos · 5 a la vista" under "Vídeos".
QString VistaMedios::textoCuenta() const
{
    return Formato::concuerda(filas->medios().size(), "%n archivo · ", "%n archivos · ")
           + QString::number(filas->visibles().size()) + QStringLiteral(" a la vista");
}

QString VistaMedios::textoMarcas() const
{
    return filas->marcados().isEmpty() ? QStringLiteral("Nada marcado")
                                       : Formato::concuerda(filas->marcados().size(), "%n marcado", "%n marcados");
}

// Derives the whole display from the current state, so it can run at any moment and repeatedly. It
// must not emit cambiado, which is connected to it and would call it without end.
void VistaMedios::alCambiar()
{
    cuenta->setText(textoCuenta());
    marcas->setText(copiados ? CopiarDatos::textoAvance(*copiados) : textoMarcas());
    guardar->setEnabled(!filas->marcados().isEmpty() && !copiados);
    // While the folder is still being looked through, an empty grid means
    // nothing yet, not that there is nothing.
    rotuloVacio->setText(explorando ? QStringLiteral("Buscando archivos…") : QStringLiteral("No hay archivos aquí"));
    zonas->setCurrentIndex(filas->visibles().isEmpty() ? 0 : 1);
    presentador->repasar();
}

// Opens the viewer on a file, or closes it with nullopt. An equal value returns early, so clearing
// what is already clear sends no signal.
void VistaMedios::mirar(const std::optional<MedioArchivo> &medio)
{
    if (viendo == medio)
        return;
    viendo = medio;
    Q_EMIT cambiado();
}

void VistaMedios::ponerMensaje(std::optional<QString> t)
{
    if (texto == t)
        return;
    texto = std::move(t);
    Q_EMIT cambiado();
}

// Asks for a folder, copies on a worker and reports the counts. The list is taken before the
// question, so marks changed while the chooser is open do not alter this copy.
void VistaMedios::guardarMarcados()
{
    const QStringList ficheros = filas->marcadosEnOrden();
    if (ficheros.isEmpty() || copiados)
        return;
    Elegidor::Pregunta pregunta;
    pregunta.mensaje
        = Formato::concuerda(ficheros.size(), "¿Dónde guardo el archivo?", "¿Dónde guardo los %n archivos?");
    pregunta.boton = QStringLiteral("Guardar aquí");
    QPointer<VistaMedios> yo(this);
    Elegidor::actual().carpeta(this, pregunta, [yo, ficheros](std::optional<QString> destino) {
        // copiados is checked again because another copy may have begun while the chooser was
        // open.
        if (!yo || !destino || destino->isEmpty() || yo->copiados)
            return;
        // Shared by the sheet, which reads it, and the worker, which receives it as a plain
        // pointer: the copy held in the lambda keeps it alive if the sheet goes. The total is set
        // before the worker starts.
        auto avance = std::make_shared<CopiarDatos::Avance>();
        avance->total = int(ficheros.size());
        yo->copiados = avance;
        yo->relojCopia->start();
        yo->alCambiar();
        SegundoPlano::correr(yo, [ficheros, d = *destino, avance] { return CopiarDatos::aCarpeta(ficheros, d, avance.get()); },
                             [yo, d = *destino](const CopiarDatos::Cuenta &c) {
            if (!yo)
                return;
            // Reset before alCambiar, which would otherwise keep showing progress and leave the
            // button off. With 5 marked and 2 failures the message says 3 saved and 2 not copied.
            yo->copiados.reset();
            yo->relojCopia->stop();
            yo->alCambiar();
            QString t = Formato::concuerda(c.copiados, "Guardado %n archivo.", "Guardados %n archivos.");
            if (c.fallidos > 0)
                t += Formato::concuerda(c.fallidos, " No se pudo copiar %n.", " No se pudieron copiar %n.");
            yo->ponerMensaje(t);
            Escritorio::actual().mostrarEnCarpeta(d);
        });
    });
}
