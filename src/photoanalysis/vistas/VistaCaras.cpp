/*
 * Shows the photos of one folder grouped by similar faces, as a page that is either analysing,
 * empty or a grid of round cards. The folder is chosen off the GUI thread, then its index is
 * opened, and the index's `cambiado` signal drives the rest: `recalcular` groups a snapshot of the
 * records on a background pool and `repasar` redraws the whole page from the current state. The
 * slider also leads to `recalcular`, after a pause or on release. A click on a card sets
 * `abierta`, the state from which the sheet presenter builds the person's dialog. The widgets and
 * this state are touched on the GUI thread only.
 */
#include "photoanalysis/vistas/VistaCaras.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "photoanalysis/CacheMini.h"
#include "photoanalysis/IndiceFotos.h"
#include "photoanalysis/vistas/DelegadoMiniatura.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"
#include "photoanalysis/vistas/VistaPersona.h"
#include "platform/Vision.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BotonPrincipal.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rotulo.h"
#include "ui/vistas/Teclado.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Groupings run at background priority, on threads that run nothing else:
// one for a large index takes seconds of processor.
QThreadPool &agrupadores()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(2);
    return p;
}

}

VistaCaras::VistaCaras(Modelo &app, Cerradura &cerradura, QWidget *padre)
    : QWidget(padre), m(app), cache(CacheMini::compartido()), presentador(new PresentadorHojas(this))
{
    auto *todo = new QVBoxLayout(this);
    todo->setContentsMargins(4, 4, 4, 4);
    todo->setSpacing(14);
    auto *cabeza = new QVBoxLayout;
    cabeza->setSpacing(3);
    cabeza->addWidget(Rotulo::texto(QStringLiteral("Personas"), Letra::titulo(), Colores::texto()));
    auto *sub = Rotulo::texto(QStringLiteral("Agrupa las fotos por caras parecidas, con la inteligencia del propio ordenador. "
                                     "Es una agrupación aproximada por parecido, no un reconocimiento exacto."),
                      Letra::pequena(), Colores::textoSecundario());
    sub->setWordWrap(true);
    cabeza->addWidget(sub);
    todo->addLayout(cabeza);

    // The pages go in as 0 analysing, 1 no prints, 2 groups. `repasar` turns a `Contenido`
    // straight into a page index, so the order here and the order of that enum must change
    // together.
    pila = new QStackedWidget;
    // Analysing.
    auto *bloque = new QWidget;
    auto *b = new QVBoxLayout(bloque);
    b->setSpacing(10);
    b->addStretch();
    b->addWidget(new IndicadorEspera(32), 0, Qt::AlignHCenter);
    analizando = Rotulo::texto({}, Letra::normal(), Colores::textoSecundario());
    analizando->setObjectName(QStringLiteral("analizando"));
    b->addWidget(analizando, 0, Qt::AlignHCenter);
    b->addStretch();
    pila->addWidget(bloque);

    // No face prints yet.
    auto *vacio = new QWidget;
    auto *v = new QVBoxLayout(vacio);
    v->setSpacing(12);
    v->addStretch();
    auto *icono = new QLabel;
    icono->setPixmap(Simbolos::imagen(QStringLiteral("person.2.circle"), Colores::acento(), 44));
    v->addWidget(icono, 0, Qt::AlignHCenter);
    tituloVacio = Rotulo::texto(textoSinAnalizar, Letra::normal(), Colores::texto());
    tituloVacio->setObjectName(QStringLiteral("tituloVacio"));
    tituloVacio->setWordWrap(true);
    tituloVacio->setAlignment(Qt::AlignHCenter);
    v->addWidget(tituloVacio);
    explica = Rotulo::texto(textoExplica, Letra::pequena(), Colores::textoSecundario());
    explica->setObjectName(QStringLiteral("explica"));
    // Centred as text across the whole column: a wrapping label placed
    // centred at its own width is given one line's height and cut.
    explica->setWordWrap(true);
    explica->setAlignment(Qt::AlignHCenter);
    v->addWidget(explica);
    sinModelos = Rotulo::texto(textoSinModelos, Letra::pequena(), Colores::naranja());
    sinModelos->setObjectName(QStringLiteral("sinModelos"));
    sinModelos->setWordWrap(true);
    sinModelos->setAlignment(Qt::AlignHCenter);
    sinModelos->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(sinModelos);
    auto *ahora = new BotonPrincipal(QStringLiteral("Analizar caras ahora"));
    ahora->setObjectName(QStringLiteral("analizarAhora"));
    v->addWidget(ahora, 0, Qt::AlignHCenter);
    v->addStretch();
    pila->addWidget(vacio);

    // Groups.
    auto *conGrupos = new QWidget;
    auto *g = new QVBoxLayout(conGrupos);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(14);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(14);
    resumen = Rotulo::texto({}, Letra::pequena(), Colores::textoSecundario());
    resumen->setObjectName(QStringLiteral("resumen"));
    fila->addWidget(resumen);
    fila->addStretch();
    auto *control = new QHBoxLayout;
    control->setSpacing(6);
    // A higher threshold joins more photos into each group: fewer groups.
    control->addWidget(Rotulo::texto(QStringLiteral("Más grupos"), Letra::pequena(), Colores::textoTerciario()));
    deslizador = new QSlider(Qt::Horizontal);
    deslizador->setObjectName(QStringLiteral("umbral"));
    // `ponerUmbral` clamps to these same bounds. The starting value is set before `valueChanged`
    // is connected further down, so building the page starts no regrouping.
    deslizador->setRange(8, 30);
    deslizador->setValue(18);
    deslizador->setFixedWidth(130);
    control->addWidget(deslizador);
    control->addWidget(Rotulo::texto(QStringLiteral("Menos grupos"), Letra::pequena(), Colores::textoTerciario()));
    fila->addLayout(control);
    analizarMas = new QPushButton;
    analizarMas->setObjectName(QStringLiteral("analizarMas"));
    fila->addWidget(analizarMas);
    girando = new IndicadorEspera(16);
    fila->addWidget(girando);
    g->addLayout(fila);
    tarjetas = new QListView;
    tarjetas->setObjectName(QStringLiteral("tarjetas"));
    tarjetas->setViewMode(QListView::IconMode);
    tarjetas->setResizeMode(QListView::Adjust);
    tarjetas->setMovement(QListView::Static);
    tarjetas->setUniformItemSizes(true);
    tarjetas->setSelectionMode(QAbstractItemView::NoSelection);
    tarjetas->setFrameShape(QFrame::NoFrame);
    tarjetas->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tarjetas->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    modelo = new ModeloMiniaturas(cache, this);
    delegado = new DelegadoMiniatura(cache, DelegadoMiniatura::Forma::circulo, QStringLiteral("person.fill"), this);
    delegado->ponerLado(120);
    tarjetas->setModel(modelo);
    tarjetas->setItemDelegate(delegado);
    // The side must be set before this line, because the size hint is computed from it: a circle
    // of 120 gives 120 by 150 (120 + 6 + 24 for the caption), and the gap makes the grid step 132
    // by 162.
    tarjetas->setGridSize(delegado->sizeHint({}, {}) + QSize(12, 12));
    g->addWidget(tarjetas, 1);
    pila->addWidget(conGrupos);
    todo->addWidget(pila, 1);

    // New photos, and those whose faces were found while the face models
    // were missing: after that run every face has its print.
    connect(ahora, &QPushButton::clicked, this, [this] {
        // Until the folder has been chosen there is no index, and the button does nothing.
        if (!carpeta.isEmpty() && idx)
            idx->analizarCaras();
    });
    connect(analizarMas, &QPushButton::clicked, this, [this] {
        if (idx)
            idx->reanalizarSinHuella();
    });
    // Keys, the wheel and clicks on the track regroup once the value rests;
    // a drag regroups when let go.
    esperaUmbral = new QTimer(this);
    // Each new value restarts the 250 ms, so a row of key presses ends in one regrouping.
    esperaUmbral->setSingleShot(true);
    esperaUmbral->setInterval(250);
    connect(esperaUmbral, &QTimer::timeout, this, &VistaCaras::recalcular);
    connect(deslizador, &QSlider::valueChanged, this, [this](int valor) {
        valorUmbral = valor;
        if (!deslizador->isSliderDown())
            esperaUmbral->start();
        Q_EMIT cambiado();
    });
    connect(deslizador, &QSlider::sliderReleased, this, [this] {
        // A key press or wheel step just before the drag may have left the timer running; without
        // this stop it would regroup a second time for the same value.
        esperaUmbral->stop();
        recalcular();
    });
    auto abrir = [this](const QModelIndex &i) {
        // Rows match `gruposVistos` by position, since `repasar` fills the model from that list in
        // order. The bounds check covers a row that no longer has a group.
        if (i.isValid() && i.row() < gruposVistos.size())
            abrirPersona(gruposVistos.at(i.row()));
    };
    connect(tarjetas, &QListView::clicked, this, abrir);
    Teclado::alPulsarIntro(tarjetas, abrir);

    // The presenter keeps no group of its own: these functions tell it whether a person is open,
    // how to close it, which one it is (an empty string for none) and how to build its dialog,
    // each reading or changing `abierta`.
    presentador->anadir({[this] { return abierta.has_value(); },
                         [this] { ponerAbierta(std::nullopt); },
                         [this] { return abierta ? abierta->id.toString() : QString(); },
                         [this](QWidget *padre) -> QDialog * {
                             if (!abierta)
                                 return nullptr;
                             auto *d = new QDialog(padre);
                             d->setWindowTitle(QStringLiteral("Personas"));
                             auto *l = new QVBoxLayout(d);
                             l->setContentsMargins(0, 0, 0, 0);
                             // The view's close callback goes through `ponerAbierta` as well, so
                             // closing from inside the sheet clears the same state as closing from
                             // outside.
                             l->addWidget(new VistaPersona(*abierta, cache, carpeta, [this] { ponerAbierta(std::nullopt); }));
                             d->resize(720, 540);
                             return d;
                         }});
    connect(&cerradura, &Cerradura::cerrada, presentador, &PresentadorHojas::cerrarTodo);
    connect(&cerradura, &Cerradura::cambiado, this, [this, &cerradura] {
        // The lock is asked for its state here because the handler takes nothing from the signal;
        // sheets come back only once it is open and only if they had been suspended.
        if (cerradura.abierta() && presentador->suspendido())
            presentador->reanudar();
    });

    // Drawn once with no index yet: the counts are zero and the page without prints shows. The two
    // folder paths are copied into the task, so the worker never reads the application model.
    repasar();
    SegundoPlano::correr(
        this, [base = m.carpetaBase(), fotos = m.carpetaFotos()] { return Modelo::elegirCarpetaParaIA(base, fotos); },
        [this](const QString &c) { empezarCon(c); });
}

VistaCaras::~VistaCaras()
{
    // Deleted by hand because its functions read `abierta` and other members. Left to the base
    // class as a child widget's object, it would outlive those members, which are destroyed before
    // the `QWidget` part.
    delete presentador;
}

void VistaCaras::empezarCon(const QString &c)
{
    carpeta = c;
    idx = IndiceFotos::crear(c);
    connect(idx.get(), &IndiceFotos::cambiado, this, [this] {
        // Taken once, at the first change after the file has been read. `estabaIndexando` is
        // brought up to date first, so the test for a finished run below cannot fire on an old
        // value and group the same records twice.
        if (primeraVez && idx->cargado()) {
            // The page comes on screen with what the file holds.
            primeraVez = false;
            estabaIndexando = idx->indexando();
            if (conHuella() > 0 && gruposVistos.isEmpty())
                recalcular();
        }
        // Only the step from running to stopped regroups. The batches published during a run just
        // refresh the progress through `repasar`.
        if (estabaIndexando && !idx->indexando())
            recalcular();
        estabaIndexando = idx->indexando();
        repasar();
    });
    repasar();
}

VistaCaras::Contenido VistaCaras::contenido() const
{
    // A run in progress wins over groups already made, so the grid is hidden until the run ends.
    if (idx && idx->indexando())
        return Contenido::analizando;
    return conHuella() == 0 ? Contenido::sinHuellas : Contenido::grupos;
}

int VistaCaras::conHuella() const
{
    if (!idx)
        return 0;
    const auto &f = idx->fichas();
    // Counts photos, not faces: a record with a print adds one however many faces it has.
    return int(std::count_if(f.cbegin(), f.cend(), [](const FichaFoto &x) { return x.caraHuella.has_value(); }));
}

int VistaCaras::conCaraSinHuella() const
{
    if (!idx)
        return 0;
    const auto &f = idx->fichas();
    // Photos where a face was found but no print was made. Those without any face are left out, as
    // another analysis for prints has nothing to do in them.
    return int(std::count_if(f.cbegin(), f.cend(), [](const FichaFoto &x) { return x.caras > 0 && !x.caraHuella; }));
}

// Rounds to a whole slider step within the range: 12.4 becomes 12 and 35 becomes 30.
void VistaCaras::ponerUmbral(double valor)
{
    // Set from code, the caller decides when to regroup.
    deslizador->setValue(qRound(qBound(8.0, valor, 30.0)));
    // `setValue` runs the `valueChanged` handler before it returns, which stores the value and
    // starts the timer, so the stop has to come after it.
    esperaUmbral->stop();
}

void VistaCaras::recalcular()
{
    if (!idx)
        return;
    // The ticket of this request. If 2 is asked for while 1 is still being computed, the answer to
    // 1 finds `pedidas` at 2 and is dropped, and the spinner stays on until 2 answers.
    const int numero = ++pedidas;
    // The worker gets its own copy of the list and a threshold already computed, so records
    // published meanwhile, or a moved slider, do not alter a grouping under way.
    const QList<FichaFoto> foto = idx->fichas();
    const float umbral = AgrupadorCaras::umbralDeDeslizador(valorUmbral);
    enCurso = true;
    repasar();
    SegundoPlano::correr(
        &agrupadores(), this,
        [foto, umbral] {
            // The person waits for the groups: below the window, not below
            // every other program.
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
            // Loaded here, off the window's thread, when nobody has yet.
            const std::shared_ptr<Vision> vision = Vision::actual();
            return AgrupadorCaras::agrupar(foto, umbral, *vision);
        },
        [this, numero](const QList<PersonaAgrupada> &r) {
            // A regrouping overtaken by a later one publishes nothing.
            if (numero != pedidas)
                return;
            // Both are set before `repasar`, which reads them to fill the cards and hide the
            // spinner.
            gruposVistos = r;
            enCurso = false;
            repasar();
        });
}

QString VistaCaras::textoNingunaCara(qsizetype fotos)
{
    // The singular is a sentence of its own because more than the noun changes: the number
    // disappears and the article changes too.
    return fotos == 1 ? QStringLiteral("No he encontrado ninguna cara en la foto que he mirado")
                      : QStringLiteral("No he encontrado ninguna cara en las %1 fotos que he mirado").arg(Formato::miles(fotos));
}

QString VistaCaras::textoTarjeta(qsizetype fotos)
{
    return Formato::concuerda(fotos, "%n foto", "%n fotos");
}

void VistaCaras::abrirPersona(const PersonaAgrupada &g)
{
    ponerAbierta(g);
}

void VistaCaras::ponerAbierta(std::optional<PersonaAgrupada> g)
{
    // The group is held by value, so a regrouping that replaces `gruposVistos` leaves the open
    // sheet's person intact. It is stored before the presenter is told to look, because the
    // presenter reads it through the functions given in the constructor.
    abierta = std::move(g);
    presentador->repasar();
    Q_EMIT cambiado();
}

// Redraws everything from the current state and takes no hint of what changed, so it can be called
// after any change and as often as needed.
void VistaCaras::repasar()
{
    const Contenido c = contenido();
    pila->setCurrentIndex(int(c));
    if (idx)
        analizando->setText(QStringLiteral("Analizando fotos… %1 de %2").arg(idx->hechas()).arg(idx->total()));
    resumen->setText(Formato::concuerda(gruposVistos.size(), "%n persona · ", "%n personas · ")
                     + Formato::concuerda(conHuella(), "%n foto con cara", "%n fotos con cara"));
    const int sinHuella = conCaraSinHuella();
    // Whether the face models are there is not known until the recognition
    // module is loaded, which is done off the window's thread: until then
    // the page neither says they are missing nor offers to analyse more.
    const std::shared_ptr<Vision> vision = Vision::siYaEsta();
    if (!vision && !pidiendoVision) {
        // Raised before the call and not lowered here, so however often the page is redrawn it
        // asks for the module once; the callback then redraws with the answer.
        pidiendoVision = true;
        Vision::cargarYLuego(this, [this] { repasar(); });
    }
    const std::optional<bool> modelos = vision ? std::optional<bool>(vision->hayModelos()) : std::nullopt;
    // Photos already looked at in which no face was found are a result, not
    // an analysis still to do.
    const qsizetype miradas = idx ? idx->fichas().size() : 0;
    // With 50 records, none of them with an unprinted face, the text says no face was found in 50
    // photos. It is also set when prints exist, but then the groups page covers it.
    const bool ningunaCara = miradas > 0 && sinHuella == 0;
    tituloVacio->setText(ningunaCara ? textoNingunaCara(miradas) : textoSinAnalizar);
    explica->setText(ningunaCara ? textoSiHayNuevas : textoExplica);
    // An empty optional equals neither false nor true, so while the module is not loaded both the
    // warning and the button stay hidden. Testing `!modelos` instead would mix up "not known" with
    // "known to be missing".
    sinModelos->setVisible(modelos == false);
    analizarMas->setVisible(sinHuella > 0 && modelos == true);
    analizarMas->setText(QStringLiteral("Analizar %1 más").arg(sinHuella));
    girando->setVisible(enCurso);
    QList<ModeloMiniaturas::Item> items;
    for (const PersonaAgrupada &g : std::as_const(gruposVistos))
        items.append({g.representante, false, textoTarjeta(g.rutas.size())});
    // The model is reset only when a path or caption differs, since a reset makes the view drop
    // its current item, and this runs at each progress step. Groups whose members change but keep
    // representative and count leave the rows alone; a click still opens the new group, because it
    // is taken from `gruposVistos`.
    bool igual = items.size() == modelo->items().size();
    for (qsizetype i = 0; igual && i < items.size(); ++i)
        igual = items[i].ruta == modelo->items()[i].ruta && items[i].pie == modelo->items()[i].pie;
    if (!igual)
        modelo->poner(items);
    Q_EMIT cambiado();
}
