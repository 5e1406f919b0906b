/*
 * Shows a CSV file as a searchable, read-only table with a button to save a copy. The constructor
 * builds the widgets and then starts a background job that reads, decodes and parses the file and
 * works out the row height. Its result fills the source model, while the view shows that model
 * through a filter fed by the search field. Whenever the filter reports a new result or the load
 * ends, the counters are refreshed and cambiado is emitted.
 */
#include "backupdata/vistas/VistaTabla.h"

#include "backupdata/CarpetaDatos.h"
#include "core/Formato.h"
#include "backupdata/viewers/ModeloTabla.h"
#include "backupdata/vistas/PiezasVisor.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Rotulo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

VistaTabla::VistaTabla(const QString &f, const QString &titulo, std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), fichero(f), modelo(new ModeloTabla(this)), filtro(new FiltroTabla(this)), vista(new QTableView)
{
    setMinimumSize(720, 560);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);

    auto *titulos = new QWidget;
    auto *columna = new QVBoxLayout(titulos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    columna->addWidget(PiezasVisor::titulo(titulo));
    total = Rotulo::texto(QStringLiteral("0 filas"), Letra::pequena(), Colores::textoSecundario());
    total->setObjectName(QStringLiteral("total"));
    columna->addWidget(total);
    auto *guardarB = PiezasVisor::boton(QStringLiteral("Guardar"), QStringLiteral("square.and.arrow.down"));
    guardarB->setObjectName(QStringLiteral("guardar"));
    // alCerrar is moved into the header here, so the constructor must not use it after this line.
    pila->addLayout(PiezasVisor::cabecera(titulos, {guardarB}, std::move(alCerrar)));

    // The call receives campo, which the connection below and the end of the load both need, so
    // the search row has to be built first.
    auto *busqueda = PiezasVisor::filaBusqueda(QStringLiteral("Buscar"), campo, 22, 0, 10);
    cuenta = Rotulo::texto(QStringLiteral("0"), Letra::pequena(), Colores::textoSecundario());
    cuenta->setObjectName(QStringLiteral("cuenta"));
    busqueda->addWidget(cuenta);
    pila->addLayout(busqueda);
    pila->addWidget(PiezasVisor::divisor());

    filtro->setSourceModel(modelo);
    vista->setObjectName(QStringLiteral("tabla"));
    vista->setModel(filtro);
    vista->setFont(Letra::normal());
    vista->setFrameShape(QFrame::NoFrame);
    vista->setShowGrid(false);
    vista->setAlternatingRowColors(true);
    vista->setTextElideMode(Qt::ElideRight);
    vista->setSelectionBehavior(QAbstractItemView::SelectItems);
    vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->verticalHeader()->hide();
    vista->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    vista->horizontalHeader()->setFont(Letra::boton());
    vista->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    vista->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vista->horizontalHeader()->setHighlightSections(false);
    // One line per row until the load has measured the text.
    ponerAltoDeFila(1);
    pila->addWidget(vista, 1);

    connect(campo, &QLineEdit::textChanged, filtro, &FiltroTabla::ponerConsulta);
    connect(filtro, &FiltroTabla::filtrado, this, &VistaTabla::contar);
    connect(guardarB, &QPushButton::clicked, this, &VistaTabla::guardar);
    // Comes last because the load takes the view's font and its result touches the widgets and
    // connections made above.
    cargar();
}

namespace {

// One width for every column: narrower when there are many.
int anchoDeColumna(const TablaCsv &t)
{
    // The 16 is added in both cases: four columns get 206 pixels each, five get 166.
    return (t.cabecera.size() < 5 ? 190 : 150) + 16;
}

// What the background job hands back: the parsed table and the number of text lines its rows need.
struct Leida
{
    TablaCsv tabla;
    int lineas = 1;
};

} // namespace

// The job works on copies of the path, font and margins, so it touches no widget; only the second
// function, which receives the result, changes the view.
void VistaTabla::cargar()
{
    const QString ruta = fichero;
    const QFont letra = vista->font();
    // The text of a cell has the style's margin on each side.
    const int margenes = 2 * (vista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1);
    SegundoPlano::correr(
        this,
        [ruta, letra, margenes]() -> std::optional<Leida> {
            const auto bytes =
                RutaSegura::leerRegular(ruta, CarpetaDatos::kTopeFichero, nullptr, RutaSegura::Enlace::seguir);
            // An unreadable file and text that is not strict UTF-8 both end as an empty optional,
            // which leaves the table without rows.
            if (!bytes)
                return std::nullopt;
            const auto texto = Texto::utf8Estricto(*bytes);
            if (!texto)
                return std::nullopt;
            Leida l{TablaCsv::leer(*texto)};
            // Measures against the width left for text: with four columns and a style margin of 2,
            // that is 206 - 2 * (2 + 1) = 200 pixels.
            l.lineas = ModeloTabla::lineasNecesarias(l.tabla, letra, anchoDeColumna(l.tabla) - margenes, kLineasPorCelda);
            return l;
        },
        [this](const std::optional<Leida> &l) {
            // Set on failure too, so it means that the read has ended, not that it succeeded.
            leida = true;
            if (l) {
                ponerAltoDeFila(l->lineas);
                modelo->poner(l->tabla);
                // A text typed while the file was read applies to its rows.
                if (!campo->text().isEmpty())
                    filtro->ponerConsulta(campo->text());
                const int ancho = anchoDeColumna(l->tabla);
                vista->horizontalHeader()->setDefaultSectionSize(ancho);
                // The column count comes from the model, so this has to follow poner.
                for (int c = 0; c < modelo->columnCount(); ++c)
                    vista->setColumnWidth(c, ancho);
            }
            // Runs after a failed read as well, so listeners to cambiado still hear that the load
            // is over.
            contar();
        });
}

void VistaTabla::ponerAltoDeFila(int lineas)
{
    lineasPorFila = lineas;
    const QFontMetrics fm(vista->font());
    // Long fields wrap and the last line that fits ends in "…".
    vista->setWordWrap(lineas > 1);
    // The first line takes the font's height, each further one a line spacing, plus 12 pixels of
    // padding: three lines give height + 2 * lineSpacing + 12.
    vista->verticalHeader()->setDefaultSectionSize(fm.height() + (lineas - 1) * fm.lineSpacing() + 12);
}

// The total counts the source model's rows and the number beside the search field counts those
// that pass the filter.
void VistaTabla::contar()
{
    total->setText(Formato::concuerda(filas(), "%n fila", "%n filas"));
    cuenta->setText(QString::number(visibles()));
    Q_EMIT cambiado();
}

int VistaTabla::filas() const
{
    return modelo->rowCount();
}

int VistaTabla::visibles() const
{
    return filtro->rowCount();
}

// True while the filter has yet to catch up, when visibles() may not match the search text.
bool VistaTabla::filtrando() const
{
    return !filtro->alDia();
}

int VistaTabla::columnas() const
{
    return modelo->columnCount();
}

// Goes through the field, so its textChanged signal drives the filter just as typing does; setting
// the same text again emits nothing.
void VistaTabla::ponerBusqueda(const QString &busqueda)
{
    campo->setText(busqueda);
}

// Passes the path of the file itself, so the current search does not affect what is copied.
void VistaTabla::guardar()
{
    PiezasVisor::guardarCopia(this, fichero);
}
