/*
 * Shows the photos of one face group in a grid under a header with their count and a close button,
 * and opens a chosen one with the desktop. The grid is filled once, in the constructor; a click or
 * the Intro key passes the cell's path to abrir, which checks it before handing it on.
 */
#include "photoanalysis/vistas/VistaPersona.h"

#include "core/Formato.h"
#include "core/RutaSegura.h"
#include "photoanalysis/IndiceFotos.h"
#include "photoanalysis/vistas/DelegadoMiniatura.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"
#include "platform/Escritorio.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Teclado.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

VistaPersona::VistaPersona(const PersonaAgrupada &grupo, CacheMini &cache, QString c, std::function<void()> alCerrar,
                           QWidget *padre)
    : QWidget(padre), g(grupo), carpeta(std::move(c)), rejilla(new QListView)
{
    setMinimumSize(640, 480);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    auto *cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(16, 16, 16, 16);
    auto *titulo
        = new QLabel(Formato::concuerda(g.rutas.size(), "%n foto de esta persona", "%n fotos de esta persona"));
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setFont(Letra::seccion());
    cabecera->addWidget(titulo);
    cabecera->addStretch();
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"));
    cerrar->setObjectName(QStringLiteral("cerrar"));
    // The callback may be empty, in which case the button does nothing. The widget does not close
    // itself: that is left to whoever supplied the callback.
    connect(cerrar, &QPushButton::clicked, this, [alCerrar = std::move(alCerrar)] {
        if (alCerrar)
            alCerrar();
    });
    cabecera->addWidget(cerrar);
    pila->addLayout(cabecera);
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Colores::separador().name(QColor::HexArgb)));
    pila->addWidget(linea);

    auto *modelo = new ModeloMiniaturas(cache, this);
    QList<ModeloMiniaturas::Item> items;
    // The second field is esDocumento, so each photo here is listed as not being a document,
    // whatever its record says.
    for (const QString &r : std::as_const(g.rutas))
        items.append({r, false, {}});
    modelo->poner(items);
    auto *delegado = new DelegadoMiniatura(cache, DelegadoMiniatura::Forma::cuadrado, QStringLiteral("photo"), this);
    delegado->ponerLado(110);
    rejilla->setObjectName(QStringLiteral("fotos"));
    rejilla->setViewMode(QListView::IconMode);
    rejilla->setResizeMode(QListView::Adjust);
    rejilla->setMovement(QListView::Static);
    rejilla->setUniformItemSizes(true);
    rejilla->setSelectionMode(QAbstractItemView::NoSelection);
    rejilla->setFrameShape(QFrame::NoFrame);
    // The photo's side of 110 given to the delegate plus 8 pixels of room; the two numbers have to
    // change together.
    rejilla->setGridSize(QSize(118, 118));
    rejilla->setModel(modelo);
    rejilla->setItemDelegate(delegado);
    rejilla->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    auto *marco = new QVBoxLayout;
    marco->setContentsMargins(16, 16, 16, 16);
    marco->addWidget(rejilla);
    pila->addLayout(marco, 1);
    // The path is read from the model, so it belongs to the cell shown. An invalid index gives an
    // empty string, which goes through the same checks in abrir.
    auto abrirCelda = [this](const QModelIndex &i) { abrir(i.data(ModeloMiniaturas::rolRuta).toString()); };
    connect(rejilla, &QListView::clicked, this, abrirCelda);
    Teclado::alPulsarIntro(rejilla, abrirCelda);
}

// Returns false when the path is not a photo or is not inside `carpeta`. True means the file was
// handed to the desktop, not that a program managed to show it.
bool VistaPersona::abrir(const QString &ruta)
{
    if (!IndiceFotos::esFoto(ruta))
        return false;
    const auto dentro = RutaSegura::ficheroDentroDe(ruta, carpeta);
    if (!dentro)
        return false;
    // Opens the path the check returned rather than the one passed in, so what was checked is what
    // gets opened.
    Escritorio::actual().abrir(QUrl::fromLocalFile(*dentro));
    return true;
}
