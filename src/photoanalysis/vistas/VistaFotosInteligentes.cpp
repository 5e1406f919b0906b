/*
 * Searches the photos of one analysed folder by text and shows the matches in a grid, with one
 * page for "not analysed yet" and another for "no match". The folder is picked in the background;
 * until empezarCon has made its index, idx is null and searches and analysis clicks do nothing.
 * Later changes of text or index go through repasar and buscarAhora, which filters copies of the
 * records off the GUI thread and hands a Hallazgo to ponerResultados. Grid rows and encontradas
 * must keep the same order, since a clicked row is looked up there by number.
 */
#include "photoanalysis/vistas/VistaFotosInteligentes.h"

#include "backupdata/vistas/VistaMedioGrande.h"
#include "core/Modelo.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "photoanalysis/CacheMini.h"
#include "photoanalysis/IndiceFotos.h"
#include "insight/vistas/FlujoSimple.h"
#include "photoanalysis/vistas/Chip.h"
#include "photoanalysis/vistas/DelegadoMiniatura.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BarraFina.h"
#include "ui/vistas/BotonPrincipal.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rotulo.h"
#include "ui/vistas/Teclado.h"

#include <QDialog>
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
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The search bar's rounded background.
class Barra : public QWidget
{
protected:
    // The field laid over this bar has a transparent background, so the colour filled here is the
    // one seen behind the text.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(forma, Colores::fondoControl());
    }
};

}

// Builds the widgets, then the connections, then runs repasar once without an index to give the
// page its starting state. The labels created with empty text are filled by repasar and
// ponerContenido, so wording changes belong there.
VistaFotosInteligentes::VistaFotosInteligentes(Modelo &app, Cerradura &cerradura, QWidget *padre)
    : QWidget(padre), m(app), cache(CacheMini::compartido()), presentador(new PresentadorHojas(this))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(4, 4, 4, 4);
    pila->setSpacing(14);

    auto *cabecera = new QHBoxLayout;
    auto *titulos = new QVBoxLayout;
    titulos->setSpacing(2);
    // The title wraps rather than push the page wider than the window.
    auto *titulo = Rotulo::texto(QStringLiteral("Buscar en mis fotos"), Letra::titulo(), Colores::texto());
    titulo->setWordWrap(true);
    titulos->addWidget(titulo);
    // Only words the analysis of this computer can give: faces, text,
    // screenshots and colours.
    sub = Rotulo::parrafo(QString(), Letra::pequena(), Colores::textoSecundario());
    sub->setObjectName(QStringLiteral("explicacion"));
    titulos->addWidget(sub);
    cabecera->addLayout(titulos, 1);
    // Page 0 is the button and page 1 the progress; repasar picks them by number, so the order of
    // the two addWidget calls matters.
    accion = new QStackedWidget;
    analizar = new QPushButton;
    analizar->setObjectName(QStringLiteral("analizar"));
    analizar->setFont(Letra::normal());
    accion->addWidget(analizar);
    auto *marcha = new QWidget;
    auto *marchaPila = new QVBoxLayout(marcha);
    marchaPila->setContentsMargins(0, 0, 0, 0);
    marchaPila->setSpacing(2);
    barra = new BarraFina;
    barra->setFixedWidth(160);
    marchaPila->addWidget(barra, 0, Qt::AlignRight);
    progreso = Rotulo::texto({}, Letra::pequena(), Colores::textoSecundario());
    progreso->setObjectName(QStringLiteral("progreso"));
    marchaPila->addWidget(progreso, 0, Qt::AlignRight);
    accion->addWidget(marcha);
    accion->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    cabecera->addWidget(accion, 0, Qt::AlignVCenter);
    pila->addLayout(cabecera);

    auto *barraBusqueda = new Barra;
    auto *fila = new QHBoxLayout(barraBusqueda);
    fila->setContentsMargins(11, 11, 11, 11);
    fila->setSpacing(10);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 18));
    campo = new QLineEdit;
    campo->setObjectName(QStringLiteral("busqueda"));
    campo->setFrame(false);
    campo->setFont(Letra::normal());
    campo->setPlaceholderText(QStringLiteral("gente, recibo, pantallazo, cielo…"));
    campo->setStyleSheet(QStringLiteral("background: transparent;"));
    fila->addWidget(campo, 1);
    cuenta = Rotulo::texto(QStringLiteral("0"), Letra::pequena(), Colores::textoSecundario());
    cuenta->setObjectName(QStringLiteral("cuenta"));
    fila->addWidget(cuenta);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("photo"), Colores::textoSecundario(), 13));
    deslizador = new QSlider(Qt::Horizontal);
    deslizador->setObjectName(QStringLiteral("tamano"));
    // The same limits as the qBound in ponerLado. With a narrower range here the slider would
    // clamp the value it is given, and its position would no longer agree with ladoCelda.
    deslizador->setRange(80, 240);
    // Set before valueChanged is connected, so ponerLado does not run while the grid and its
    // delegate are still to be created.
    deslizador->setValue(ladoCelda);
    deslizador->setFixedWidth(110);
    fila->addWidget(deslizador);
    pila->addWidget(barraBusqueda);

    // Every chip whole: they go on as many lines as the page's width needs,
    // rather than run off its right edge.
    filaChips = new QWidget;
    filaChips->setObjectName(QStringLiteral("chips"));
    chipsCaja = new FlujoSimple(filaChips, 7);
    // Shown once a search over the records has suggestions to offer.
    filaChips->setHidden(true);
    pila->addWidget(filaChips);

    // Pages are told apart by number: 0 the grid, 1 the page with the large button, 2 the "no
    // match" line. ponerContenido, muestraVacio and muestraNinguna rely on this order of adding.
    contenido = new QStackedWidget;
    rejilla = new QListView;
    rejilla->setObjectName(QStringLiteral("resultados"));
    rejilla->setViewMode(QListView::IconMode);
    rejilla->setResizeMode(QListView::Adjust);
    rejilla->setMovement(QListView::Static);
    rejilla->setUniformItemSizes(true);
    rejilla->setSelectionMode(QAbstractItemView::NoSelection);
    rejilla->setFrameShape(QFrame::NoFrame);
    rejilla->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rejilla->viewport()->setAutoFillBackground(false);
    rejilla->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    modelo = new ModeloMiniaturas(cache, this);
    delegado = new DelegadoMiniatura(cache, DelegadoMiniatura::Forma::cuadrado, QStringLiteral("photo"), this);
    rejilla->setModel(modelo);
    rejilla->setItemDelegate(delegado);
    contenido->addWidget(rejilla);

    auto *vacio = new QWidget;
    vacio->setObjectName(QStringLiteral("vacio"));
    auto *vPila = new QVBoxLayout(vacio);
    vPila->setSpacing(12);
    vPila->addStretch();
    vPila->addWidget(Rotulo::simbolo(QStringLiteral("sparkle.magnifyingglass"), Colores::acento(), 44), 0, Qt::AlignHCenter);
    tituloVacio = Rotulo::texto(QString(), Letra::seccion(), Colores::texto());
    tituloVacio->setObjectName(QStringLiteral("tituloVacio"));
    vPila->addWidget(tituloVacio, 0, Qt::AlignHCenter);
    explica = Rotulo::texto(QString(), Letra::normal(), Colores::textoSecundario());
    explica->setObjectName(QStringLiteral("explicaVacio"));
    explica->setAlignment(Qt::AlignHCenter);
    explica->setWordWrap(true);
    vPila->addWidget(explica);
    auto *grande = new BotonPrincipal(QStringLiteral("Analizar mis fotos"));
    grande->setObjectName(QStringLiteral("analizarVacio"));
    grande->setFont(Letra::boton());
    vPila->addWidget(grande, 0, Qt::AlignHCenter);
    vPila->addStretch();
    contenido->addWidget(vacio);

    auto *nada = new QWidget;
    auto *nPila = new QVBoxLayout(nada);
    nPila->addStretch();
    ningunaLinea = Rotulo::texto({}, Letra::normal(), Colores::textoSecundario());
    ningunaLinea->setObjectName(QStringLiteral("ninguna"));
    ningunaLinea->setAlignment(Qt::AlignHCenter);
    ningunaLinea->setWordWrap(true);
    nPila->addWidget(ningunaLinea);
    nPila->addStretch();
    contenido->addWidget(nada);
    pila->addWidget(contenido, 1);

    // textChanged also fires for setText, so a chip or a call to ponerBusqueda starts a search
    // just as typing does.
    connect(campo, &QLineEdit::textChanged, this, [this] { repasar(); });
    connect(deslizador, &QSlider::valueChanged, this, [this](int v) { ponerLado(v); });
    // The row number is an index into encontradas, not a path read from the model. The bounds
    // check covers a row the list of results no longer has.
    auto abrirCelda = [this](const QModelIndex &i) {
        if (i.isValid() && i.row() < encontradas.size())
            mirar(encontradas.at(i.row()));
    };
    connect(rejilla, &QListView::clicked, this, abrirCelda);
    Teclado::alPulsarIntro(rejilla, abrirCelda);
    // Both buttons ask for the same analysis. A click before the folder has been chosen finds no
    // index and is dropped.
    auto pedir = [this] {
        if (idx)
            idx->indexar();
    };
    connect(analizar, &QPushButton::clicked, this, pedir);
    connect(grande, &QPushButton::clicked, this, pedir);

    // Four functions over `abierta`: whether a photo is chosen, how to clear it, its path, and a
    // dialog for it, or null when there is none. The dialog's own close callback also goes through
    // ponerMirando, so the state and the sheet end together.
    presentador->anadir({[this] { return abierta.has_value(); },
                         [this] { ponerMirando(std::nullopt); },
                         [this] { return abierta ? abierta->ruta : QString(); },
                         [this](QWidget *padre) -> QDialog * {
                             if (!abierta)
                                 return nullptr;
                             auto *d = new QDialog(padre);
                             d->setWindowTitle(QFileInfo(abierta->ruta).fileName());
                             auto *l = new QVBoxLayout(d);
                             l->setContentsMargins(0, 0, 0, 0);
                             const MedioArchivo medio{QUrl::fromLocalFile(abierta->ruta), true, false, false, 0};
                             l->addWidget(new VistaMedioGrande(medio, [this] { ponerMirando(std::nullopt); }));
                             d->resize(820, 640);
                             return d;
                         }});
    connect(&cerradura, &Cerradura::cerrada, presentador, &PresentadorHojas::cerrarTodo);
    // The lock is captured by reference; the connection goes when either object is destroyed, so
    // the lambda does not outlive the lock. Sheets are resumed only with the lock open and the
    // presenter suspended.
    connect(&cerradura, &Cerradura::cambiado, this, [this, &cerradura] {
        if (cerradura.abierta() && presentador->suspendido())
            presentador->reanudar();
    });

    // The slider's starting value reached no one, so the delegate and the grid are given the
    // initial side by hand.
    delegado->ponerLado(ladoCelda);
    ajustarRejilla();
    // The cell width depends on the width of the list, not of this page, so the list's own resize
    // events are watched.
    rejilla->installEventFilter(this);
    repasar();
    // Which folder is analysed depends on how full two folders are: they are
    // listed off the GUI thread, and the index is made for the answer.
    SegundoPlano::correr(
        this, [base = m.carpetaBase(), fotos = m.carpetaFotos()] { return Modelo::elegirCarpetaParaIA(base, fotos); },
        [this](const QString &carpeta) { empezarCon(carpeta); });
}

VistaFotosInteligentes::~VistaFotosInteligentes()
{
    // The presenter's functions capture this page and read `abierta`. Left to QObject's clean-up
    // of children, it would be destroyed after that member was gone.
    delete presentador;
}

void VistaFotosInteligentes::empezarCon(const QString &carpeta)
{
    idx = IndiceFotos::crear(carpeta);
    connect(idx.get(), &IndiceFotos::cambiado, this, [this] { repasar(); });
    // Whatever the index already holds is shown at once: a signal sent before the connection was
    // made would not have reached this page.
    repasar();
}

QString VistaFotosInteligentes::busqueda() const
{
    return campo->text();
}

void VistaFotosInteligentes::ponerBusqueda(const QString &t)
{
    campo->setText(t);
}

void VistaFotosInteligentes::ponerLado(int lado)
{
    lado = qBound(80, lado, 240);
    // setValue calls back into this method through valueChanged. Going from 120 to 300: the value
    // is bounded to 240, the nested call stores 240 and lays the grid out, and the outer call then
    // stops at the equality test, so `cambiado` is sent once.
    if (deslizador->value() != lado)
        deslizador->setValue(lado);
    if (lado == ladoCelda)
        return;
    ladoCelda = lado;
    delegado->ponerLado(lado);
    ajustarRejilla();
    rejilla->doItemsLayout();
    Q_EMIT cambiado();
}

void VistaFotosInteligentes::ajustarRejilla()
{
    // The photos keep the size chosen; what a row leaves over is shared
    // between its columns, so the grid reaches the page's right edge instead
    // of ending in an empty strip up to a cell wide. The width is the one the
    // list lays its rows out in: it keeps the scroll bar's room whether or
    // not the bar shows, so rows do not change as it comes and goes.
    int ancho = rejilla->maximumViewportSize().width();
    if (rejilla->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        ancho -= rejilla->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rejilla->verticalScrollBar());
    // Each cell is the photo's side plus 8 pixels of room. With a side of 120 and 1000 pixels to
    // fill, the step is 128, 7 columns fit, and each becomes 1000 / 7 = 142 wide while staying 128
    // high; the 6 pixels left by the division remain at the edge.
    const int paso = ladoCelda + 8;
    const int columnas = qMax(1, ancho / paso);
    // In a list narrower than one step, the column count is held at 1 and the width at the step,
    // so a cell is not squeezed below its photo.
    const QSize celda(qMax(paso, ancho / columnas), paso);
    // Setting the grid size makes the list lay itself out again, so an unchanged size is not set.
    if (rejilla->gridSize() != celda)
        rejilla->setGridSize(celda);
}

bool VistaFotosInteligentes::eventFilter(QObject *objeto, QEvent *evento)
{
    // The list already has its new size when this event arrives, so the cells can be computed
    // before it handles the event. The event is not consumed here; the list still needs it.
    if (objeto == rejilla && evento->type() == QEvent::Resize)
        ajustarRejilla();
    return QWidget::eventFilter(objeto, evento);
}

void VistaFotosInteligentes::mirar(const FichaFoto &f)
{
    // A record that fails a check is ignored without a message, and a photo already open stays
    // open. The folder comes from the index, so nothing can be opened before there is one.
    if (!idx || !IndiceFotos::esFoto(f.ruta) || !RutaSegura::ficheroDentroDe(f.ruta, idx->carpeta()))
        return;
    ponerMirando(f);
}

void VistaFotosInteligentes::ponerMirando(std::optional<FichaFoto> f)
{
    // Stored before the presenter is called, because its functions read `abierta` to learn what
    // should be open.
    abierta = std::move(f);
    presentador->repasar();
    Q_EMIT cambiado();
}

bool VistaFotosInteligentes::muestraVacio() const
{
    return contenido->currentIndex() == 1;
}

bool VistaFotosInteligentes::muestraNinguna() const
{
    return contenido->currentIndex() == 2;
}

bool VistaFotosInteligentes::muestraChips() const
{
    // isHidden tells whether the row itself was hidden, so the answer holds even while the whole
    // page is not on screen.
    return !filaChips->isHidden();
}

QStringList VistaFotosInteligentes::chips() const
{
    return chipsPuestos;
}

bool VistaFotosInteligentes::mismasCeldas(const QList<ModeloMiniaturas::Item> &a, const QList<ModeloMiniaturas::Item> &b)
{
    // The sizes are compared first because this form of std::equal walks the second list for as
    // long as the first one lasts, and would run past the end of a shorter one.
    return a.size() == b.size()
           && std::equal(a.cbegin(), a.cend(), b.cbegin(),
                         [](const auto &x, const auto &y) { return x.ruta == y.ruta && x.esDocumento == y.esDocumento; });
}

QStringList VistaFotosInteligentes::sugerencias(const QList<FichaFoto> &fichas)
{
    // Labels are kept in order of first appearance, with `donde` giving each one's position, so
    // every label is counted in one pass. For cielo, playa, cielo, mar the counts are cielo 2,
    // playa 1, mar 1.
    QList<std::pair<QString, int>> cuentas;
    QHash<QString, qsizetype> donde;
    for (const FichaFoto &f : fichas) {
        for (const QString &e : f.etiquetas) {
            auto it = donde.constFind(e);
            if (it == donde.cend()) {
                // The size is read before the append, so it is the position the new entry is about
                // to take.
                donde.insert(e, cuentas.size());
                cuentas.append({e, 1});
            } else {
                ++cuentas[*it].second;
            }
        }
    }
    // A stable sort leaves equal counts in order of first appearance: in that example playa stays
    // ahead of mar.
    std::stable_sort(cuentas.begin(), cuentas.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList r;
    for (qsizetype i = 0; i < qMin<qsizetype>(10, cuentas.size()); ++i)
        r << cuentas[i].first;
    return r;
}

void VistaFotosInteligentes::ponerChips(const QStringList &sugeridas)
{
    QStringList todos;
    // The two fixed chips appear only alongside suggestions; with none, the list is empty and the
    // loop below removes the chips there were.
    if (!sugeridas.isEmpty())
        todos << QStringLiteral("📄 documentos") << QStringLiteral("👤 con personas") << sugeridas;
    if (todos == chipsPuestos)
        return;
    chipsPuestos = todos;
    // takeAt hands the layout item over but leaves its widget alive under the row, so both have to
    // be deleted.
    while (QLayoutItem *i = chipsCaja->takeAt(0)) {
        delete i->widget();
        delete i;
    }
    for (int k = 0; k < todos.size(); ++k) {
        auto *c = new Chip(todos[k]);
        const QString busca = k == 0 ? QStringLiteral("documento") : k == 1 ? QStringLiteral("caras") : todos[k];
        connect(c, &Chip::clicked, this, [this, busca] { ponerBusqueda(busca); });
        chipsCaja->addWidget(c);
    }
}

void VistaFotosInteligentes::repasar()
{
    // idx is null until the folder is known, and that counts as neither running nor having
    // records.
    const bool corriendo = idx && idx->indexando();
    const bool hayFichas = idx && !idx->fichas().isEmpty();
    accion->setCurrentIndex(corriendo ? 1 : 0);
    if (corriendo) {
        // A QProgressBar with a range of 0 to 0 shows a busy indicator, so a total of 0 is raised
        // to 1.
        barra->setMaximum(qMax(idx->total(), 1));
        barra->setValue(idx->hechas());
        progreso->setText(QStringLiteral("Mirando fotos… %1/%2").arg(idx->hechas()).arg(idx->total()));
    }
    analizar->setText(hayFichas ? QStringLiteral("Buscar fotos nuevas") : QStringLiteral("Analizar mis fotos"));
    // Said only once it is so: before any analysis the page says it has not looked.
    sub->setText(hayFichas ? QStringLiteral("Escribe qué buscas: retrato, recibo, documento, cielo… "
                                            "La IA del ordenador ya las ha mirado.")
                           : QStringLiteral("Escribe qué buscas: retrato, recibo, documento, cielo…"));
    // buscarAhora often returns without searching, so the page is chosen here as well: it also
    // depends on whether an analysis is running and on whether there are records.
    buscarAhora();
    ponerContenido();
    Q_EMIT cambiado();
}

void VistaFotosInteligentes::buscarAhora()
{
    if (!idx)
        return;
    // A search is identified by its text and the index version, so the same words are searched
    // again once the records have changed.
    const Busqueda pedida{campo->text(), idx->version()};
    // Progress and the running flag change often; the records and the
    // search, seldom. Nothing changed: nothing to search again.
    if (pedida == hecha || (enCurso && pedida == *enCurso))
        return;
    if (enCurso) {
        // One search at a time, and of the ones typed meanwhile only the
        // latest: every key would otherwise queue a pass over every record.
        siguiente = pedida;
        return;
    }
    // Marked as running before the work is handed over, so that later calls wait their turn. If
    // "cie" is typed letter by letter while "c" is being searched, "ci" is replaced by "cie" and
    // one more search follows.
    enCurso = pedida;
    SegundoPlano::correr(
        this,
        [fichas = idx->fichas(), q = pedida.texto, antes = modelo->items(), version = modelo->version()] {
            Hallazgo h;
            h.version = version;
            h.fichas = IndiceFotos::filtrar(fichas, q);
            // Suggestions come from all the records and only with an empty field. Any typed text
            // leaves them empty, which takes the chips away when the results arrive.
            if (q.isEmpty())
                h.sugeridas = sugerencias(fichas);
            // The grid's rows are made here too: for a large index, making
            // them on the GUI thread held it up for tens of milliseconds.
            h.items.reserve(h.fichas.size());
            for (const FichaFoto &f : std::as_const(h.fichas))
                h.items.append({f.ruta, f.esDocumento, {}});
            // `antes` is a copy taken as the search began, so the comparison does not touch the
            // model from this thread. Its version travels in `h` to show later whether the copy is
            // still current.
            h.comoAntes = mismasCeldas(h.items, antes);
            if (!h.comoAntes)
                h.filas = ModeloMiniaturas::filasDe(h.items);
            return h;
        },
        [this](const Hallazgo &h) {
            // enCurso surely holds a value: it is set when a search starts and emptied only here.
            // It is cleared before the results are published so that buscando() is already false
            // for whoever listens to `cambiado`, and so the next search can start.
            hecha = *std::exchange(enCurso, std::nullopt);
            ponerResultados(h);
            // What was typed meanwhile: the page asks for the latest text only.
            if (std::exchange(siguiente, std::nullopt))
                buscarAhora();
        });
}

void VistaFotosInteligentes::ponerResultados(const Hallazgo &h)
{
    // Replaced even when the grid keeps its items: those have the same paths in the same order, so
    // row numbers still match, while other data in the records may be new.
    encontradas = h.fichas;
    cuenta->setText(QString::number(encontradas.size()));
    ponerChips(h.sugeridas);
    filaChips->setHidden(h.sugeridas.isEmpty());
    // What the search compared with is what the grid holds unless it has
    // changed since; then the comparison and the rows are made here.
    if (modelo->version() == h.version) {
        if (!h.comoAntes)
            modelo->poner(h.items, h.filas);
    } else if (!mismasCeldas(h.items, modelo->items())) {
        modelo->poner(h.items);
    }
    ponerContenido();
    // Raised before the signal, so a listener that reads the count sees this search included.
    ++publicadas;
    Q_EMIT cambiado();
}

void VistaFotosInteligentes::ponerContenido()
{
    const bool corriendo = idx && idx->indexando();
    const bool hayFichas = idx && !idx->fichas().isEmpty();
    // An index that was there and could not be read is not "not looked yet".
    const bool ilegible = idx && idx->anteriorIlegible();
    tituloVacio->setText(ilegible ? QStringLiteral("No he podido leer el análisis de tus fotos")
                                  : QStringLiteral("Aún no he mirado tus fotos"));
    explica->setText(ilegible ? QStringLiteral("El índice que había en la carpeta está dañado o no se deja leer. Si las "
                                               "vuelves a analizar, lo guardo aparte sin borrarlo y hago uno nuevo.")
                              : QStringLiteral("Pulsa «Analizar mis fotos». Lo hace la IA del propio ordenador, sin "
                                               "internet.\nTarda un rato la primera vez; luego solo mira las nuevas."));
    const QString q = hecha.texto.trimmed();
    // The last condition keeps the message back while the field holds text whose search has not
    // finished; otherwise it would report no match for words not yet looked up.
    const bool ninguna = hayFichas && !corriendo && encontradas.isEmpty() && !q.isEmpty() && hecha.texto == campo->text();
    ningunaLinea->setText(QStringLiteral("Ninguna foto coincide con «%1».").arg(q));
    // A running analysis shows the grid even with no records yet, so the page with the large
    // button is left for when there are neither records nor an analysis under way.
    contenido->setCurrentIndex(ninguna ? 2 : hayFichas || corriendo ? 0 : 1);
}

bool VistaFotosInteligentes::buscando() const
{
    return enCurso.has_value();
}
