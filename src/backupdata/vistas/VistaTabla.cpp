#include "backupdata/vistas/VistaTabla.h"

#include "backupdata/viewers/ModeloTabla.h"
#include "backupdata/vistas/PiezasVisor.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Rotulo.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    pila->addLayout(PiezasVisor::cabecera(titulos, {guardarB}, std::move(alCerrar)));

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
    vista->setWordWrap(false);
    vista->setTextElideMode(Qt::ElideRight);
    vista->setSelectionBehavior(QAbstractItemView::SelectItems);
    vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->verticalHeader()->hide();
    vista->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vista->verticalHeader()->setDefaultSectionSize(QFontMetrics(Letra::normal()).height() + 12);
    vista->horizontalHeader()->setFont(Letra::boton());
    vista->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    vista->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vista->horizontalHeader()->setHighlightSections(false);
    pila->addWidget(vista, 1);

    connect(campo, &QLineEdit::textChanged, filtro, &FiltroTabla::ponerConsulta);
    connect(filtro, &FiltroTabla::filtrado, this, &VistaTabla::contar);
    connect(guardarB, &QPushButton::clicked, this, &VistaTabla::guardar);
    cargar();
}

void VistaTabla::cargar()
{
    const QString ruta = fichero;
    SegundoPlano::correr(
        this,
        [ruta]() -> std::optional<TablaCsv> {
            QFile f(ruta);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            const auto texto = Texto::utf8Estricto(f.readAll());
            if (!texto)
                return std::nullopt;
            return TablaCsv::leer(*texto);
        },
        [this](const std::optional<TablaCsv> &t) {
            leida = true;
            if (t) {
                modelo->poner(*t);
                // A text typed while the file was read applies to its rows.
                if (!campo->text().isEmpty())
                    filtro->ponerConsulta(campo->text());
                // One width for every column: narrower when there are many.
                const int ancho = (t->cabecera.size() < 5 ? 190 : 150) + 16;
                vista->horizontalHeader()->setDefaultSectionSize(ancho);
                for (int c = 0; c < modelo->columnCount(); ++c)
                    vista->setColumnWidth(c, ancho);
            }
            contar();
        });
}

void VistaTabla::contar()
{
    total->setText(QString::number(filas()) + QStringLiteral(" filas"));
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

bool VistaTabla::filtrando() const
{
    return !filtro->alDia();
}

int VistaTabla::columnas() const
{
    return modelo->columnCount();
}

void VistaTabla::ponerBusqueda(const QString &busqueda)
{
    campo->setText(busqueda);
}

void VistaTabla::guardar()
{
    PiezasVisor::guardarCopia(this, fichero);
}
