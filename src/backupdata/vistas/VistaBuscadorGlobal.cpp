#include "backupdata/vistas/VistaBuscadorGlobal.h"

#include "backupdata/vistas/ModeloResultados.h"
#include "backupdata/vistas/Visores.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "photoanalysis/IndiceFotos.h"
#include "platform/Escritorio.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/Rotulo.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QStackedWidget>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Searches wait for nothing else of the process, and one that a newer one
// made useless stops early.
QThreadPool *hilosBusqueda()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(2);
    return &p;
}

QWidget *bloqueCentrado(const QString &simbolo, int lado, const QColor &color, const QList<QLabel *> &textos)
{
    auto *w = new QWidget;
    auto *pila = new QVBoxLayout(w);
    pila->setSpacing(8);
    pila->addStretch();
    pila->addWidget(Rotulo::simbolo(simbolo, color, lado), 0, Qt::AlignHCenter);
    for (QLabel *t : textos) {
        t->setAlignment(Qt::AlignHCenter);
        t->setWordWrap(true);
        pila->addWidget(t);
    }
    pila->addStretch();
    return w;
}

}

VistaBuscadorGlobal::VistaBuscadorGlobal(Modelo &modeloApp, QWidget *padre)
    : QWidget(padre), m(modeloApp)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(4, 4, 4, 4);
    pila->setSpacing(14);

    auto *cabeza = new QVBoxLayout;
    cabeza->setSpacing(3);
    cabeza->addWidget(Rotulo::texto(QStringLiteral("Buscar en todo"), Letra::titulo(), Colores::texto()));
    auto *sub = Rotulo::texto(
        QStringLiteral("Una palabra y busca a la vez en tus mensajes, WhatsApp, notas, contactos, citas y fotos."),
        Letra::pequena(), Colores::textoSecundario());
    sub->setWordWrap(true);
    cabeza->addWidget(sub);
    pila->addLayout(cabeza);

    auto *caja = new QFrame;
    caja->setObjectName(QStringLiteral("cajaBusqueda"));
    caja->setStyleSheet(QStringLiteral("#cajaBusqueda { background: %1; border-radius: 12px; }")
                            .arg(palette().color(QPalette::Base).name()));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(14, 14, 14, 14);
    fila->setSpacing(10);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 22));
    campo = new QLineEdit;
    campo->setObjectName(QStringLiteral("campo"));
    campo->setFrame(false);
    campo->setFont(Letra::seccion());
    campo->setPlaceholderText(QStringLiteral("Escribe lo que buscas y pulsa Enter"));
    campo->setStyleSheet(QStringLiteral("background: transparent;"));
    fila->addWidget(campo, 1);
    espera = new IndicadorEspera(20);
    espera->hide();
    fila->addWidget(espera);
    numero = Rotulo::texto(QString(), Letra::normal(), Colores::textoSecundario());
    numero->setObjectName(QStringLiteral("numero"));
    numero->hide();
    fila->addWidget(numero);
    pila->addWidget(caja);

    // Said where the photos would be: with no hits of them, whatever else
    // was found, and none of them for want of any.
    avisoFotos = Rotulo::texto(QStringLiteral("No he podido leer el índice de tus fotos analizadas: está dañado o no "
                                              "se deja leer. Esta búsqueda no ha mirado en las fotos."),
                               Letra::pequena(), Colores::naranja());
    avisoFotos->setObjectName(QStringLiteral("avisoFotos"));
    avisoFotos->setWordWrap(true);
    avisoFotos->hide();
    pila->addWidget(avisoFotos);

    cuerpo = new QStackedWidget;
    cuerpo->addWidget(bloqueCentrado(
        QStringLiteral("sparkle.magnifyingglass"), 44, Colores::acento(),
        {Rotulo::texto(QStringLiteral("Escribe arriba lo que buscas"), Letra::normal(), Colores::textoSecundario())}));
    noEncontrado = Rotulo::texto(QString(), Letra::normal(), Colores::textoSecundario());
    noEncontrado->setObjectName(QStringLiteral("noEncontrado"));
    cuerpo->addWidget(bloqueCentrado(
        QStringLiteral("text.magnifyingglass"), 40, Colores::textoSecundario(),
        {noEncontrado, Rotulo::texto(QStringLiteral("Recuerda: los mensajes y contactos salen de la copia. Sácalos en "
                                                    "«Copias y datos» si no lo has hecho."),
                                     Letra::pequena(), Colores::textoTerciario())}));
    vista = new QListView;
    vista->setObjectName(QStringLiteral("resultados"));
    modelo = new ModeloResultados(this);
    vista->setModel(modelo);
    vista->setItemDelegate(new DelegadoResultado(vista));
    vista->setFrameShape(QFrame::NoFrame);
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vista->setResizeMode(QListView::Adjust);
    vista->setMouseTracking(true);
    vista->viewport()->setAttribute(Qt::WA_Hover);
    vista->setCursor(Qt::PointingHandCursor);
    QPalette p = vista->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    vista->setPalette(p);
    cuerpo->addWidget(vista);
    pila->addWidget(cuerpo, 1);

    // The photo index of tens of thousands of photos may lie on a slow disk:
    // asked of it while the person types, the first search finds it in memory.
    BuscadorGlobal::leerIndiceAntes(m.carpetaFotosParaIA().isEmpty()
                                        ? QString()
                                        : m.carpetaFotosParaIA() + QLatin1Char('/') + IndiceFotos::nombreArchivo);
    connect(campo, &QLineEdit::returnPressed, this, &VistaBuscadorGlobal::buscar);
    connect(campo, &QLineEdit::textChanged, this, &VistaBuscadorGlobal::mostrar);
    connect(vista, &QListView::clicked, this, [this](const QModelIndex &i) {
        if (const ResultadoGlobal *r = modelo->resultado(i.row()))
            abrir(*r);
    });
    // From the keyboard too: Return opens the hit in focus.
    for (const int tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *abrirConTecla = new QShortcut(QKeySequence(tecla), vista);
        abrirConTecla->setContext(Qt::WidgetShortcut);
        connect(abrirConTecla, &QShortcut::activated, this, [this] {
            if (const ResultadoGlobal *r = modelo->resultado(vista->currentIndex().row()))
                abrir(*r);
        });
    }
    mostrar();
}

VistaBuscadorGlobal::~VistaBuscadorGlobal()
{
    if (pararAnterior)
        pararAnterior->store(true);
    // What the searches kept of the photo index is of no use without the page.
    BuscadorGlobal::olvidarIndice();
}

void VistaBuscadorGlobal::ponerTexto(const QString &texto)
{
    campo->setText(texto);
}

void VistaBuscadorGlobal::buscar()
{
    const auto consulta = BuscadorGlobal::prepararConsulta(campo->text());
    if (!consulta)
        return;
    if (pararAnterior)
        pararAnterior->store(true);
    auto parar = std::make_shared<std::atomic<bool>>(false);
    pararAnterior = parar;
    const int esta = ++generacion;
    corriendo = true;
    const QString datos = m.carpetaDatos();
    const QString indice = m.carpetaFotosParaIA() + QLatin1Char('/') + IndiceFotos::nombreArchivo;
    const QString q = *consulta;
    SegundoPlano::correr(
        hilosBusqueda(), this, [q, datos, indice, parar] {
            // The extracts of the rows the list shows, and no more.
            bool ilegible = false;
            auto r = BuscadorGlobal::buscarEn(q, datos, indice, parar.get(), ModeloResultados::kFilasPorGrupo, &ilegible);
            return std::make_pair(std::move(r), ilegible);
        },
        [this, esta](const std::pair<QList<ResultadoGlobal>, bool> &r) {
            if (esta != generacion)
                return; // a newer search is under way or done
            hallados = r.first;
            indiceIlegible = r.second;
            corriendo = false;
            modelo->poner(hallados);
            mostrar();
        });
    mostrar();
}

void VistaBuscadorGlobal::mostrar()
{
    espera->setVisible(corriendo);
    avisoFotos->setVisible(!corriendo && indiceIlegible && !campo->text().isEmpty());
    numero->setVisible(!corriendo && !hallados.isEmpty());
    numero->setText(QString::number(hallados.size()));
    if (!hallados.isEmpty())
        cuerpo->setCurrentIndex(2);
    else if (!corriendo && !campo->text().isEmpty()) {
        noEncontrado->setText(QStringLiteral("No he encontrado «") + campo->text() + QStringLiteral("»"));
        cuerpo->setCurrentIndex(1);
    } else {
        cuerpo->setCurrentIndex(0);
    }
    Q_EMIT cambiado();
}

void VistaBuscadorGlobal::abrir(const ResultadoGlobal &r)
{
    if (r.tipo == QLatin1String("Mensaje") || r.tipo == QLatin1String("WhatsApp")) {
        const QString carpeta = QFileInfo(r.fichero).absolutePath();
        // "WhatsApp/Chats" or "WhatsApp Business/Chats": the app's own name.
        const QString titulo = QFileInfo(carpeta).fileName().contains(QLatin1String("Chats"))
                                   ? QFileInfo(QFileInfo(carpeta).absolutePath()).fileName()
                                   : QStringLiteral("Mensajes");
        Visores::abrirConversaciones(this, carpeta, titulo);
    } else if (r.tipo == QLatin1String("Contacto") || r.tipo == QLatin1String("Cita")) {
        Visores::abrirTabla(this, r.fichero);
    } else if (r.tipo == QLatin1String("Nota")) {
        Visores::abrirTexto(this, r.fichero);
    } else if (const auto foto = BuscadorGlobal::fotoSegura(r.fichero, m.carpetaFotosParaIA())) {
        // Checked again now: the file may have changed since the search.
        Escritorio::actual().abrir(QUrl::fromLocalFile(*foto));
    }
}
