/*
 * Shows a Qt view the items that SeleccionFotos has in view, without keeping a copy of them: a row
 * is a place in visibles(), which gives a position in elementos(). A changed filter or order
 * rebuilds the rows, changed marks refresh two roles, and an image that arrives touches just its
 * own rows. Painting drives the loading: data asks Galeria for a picture, gets none at first, and
 * is asked again once `llegada` has led to dataChanged. The selection and the gallery are held by
 * reference and must outlive the model.
 */
#include "photos/ModeloRejilla.h"

#include "core/Formato.h"
#include "photos/Galeria.h"
#include "photos/SeleccionFotos.h"

#include <QImage>
#include <QTextDocument>

ModeloRejilla::ModeloRejilla(SeleccionFotos &s, Galeria &g, QObject *padre)
    : QAbstractListModel(padre), seleccion(s), galeria(g)
{
    connect(&seleccion, &SeleccionFotos::visiblesCambiados, this, &ModeloRejilla::rehacer);
    connect(&seleccion, &SeleccionFotos::marcasCambiadas, this, [this] {
        // The signal does not say which marks changed, so the whole range is announced, but
        // without ImagenRol, as a mark leaves the picture alone.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {MarcadaRol, Qt::AccessibleTextRole});
    });
    connect(&galeria, &Galeria::llegada, this, &ModeloRejilla::alLlegar);
    // Takes in items the selection already had before the connections were made.
    rehacer();
}

int ModeloRejilla::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(seleccion.visibles().size());
}

const ElementoGaleria *ModeloRejilla::elemento(int fila) const
{
    if (fila < 0 || fila >= rowCount())
        return nullptr;
    // With visibles() holding 4 and 0, row 0 is item 4 and row 1 is item 0. The pointer lasts only
    // while the selection keeps its list.
    return &seleccion.elementos().at(seleccion.visibles().at(fila));
}

QVariant ModeloRejilla::data(const QModelIndex &indice, int papel) const
{
    const ElementoGaleria *e = elemento(indice.row());
    if (!e)
        return {};
    switch (papel) {
    case Qt::DisplayRole:
        return e->nombre();
    case Qt::ToolTipRole:
        // The name comes from the iPhone: shown as it is, never read as markup.
        return Qt::convertFromPlainText(consejo(*e), Qt::WhiteSpaceNormal);
    case Qt::AccessibleTextRole:
        return etiqueta(*e, seleccion.marcado(e->id));
    case ElementoRol:
        return QVariant::fromValue(static_cast<const void *>(e));
    case ImagenRol:
        // Reading this role has a side effect: when the image is not in memory, Galeria is asked
        // to load it, and the cell stays empty until alLlegar announces the row.
        if (const auto imagen = galeria.miniatura(e->principal))
            return *imagen;
        return {};
    case MarcadaRol:
        return seleccion.marcado(e->id);
    default:
        return {};
    }
}

void ModeloRejilla::rehacer()
{
    beginResetModel();
    filasDe.clear();
    const auto &visibles = seleccion.visibles();
    // An id keeps a list of rows since two items may share it: ids A, B, A in view give A the rows
    // 0 and 2.
    for (int fila = 0; fila < visibles.size(); ++fila)
        filasDe[seleccion.elementos().at(visibles.at(fila)).id].append(fila);
    endResetModel();
}

void ModeloRejilla::alLlegar(const QString &clave)
{
    const auto filas = filasDe.constFind(clave);
    // The item may be filtered out of view. Nothing is lost, as data asks Galeria again when it
    // comes back.
    if (filas == filasDe.cend())
        return;
    // One notice a row, because the rows need not be neighbours: a single range over rows 0 and 2
    // would repaint row 1 as well.
    for (int fila : *filas)
        Q_EMIT dataChanged(index(fila), index(fila), {ImagenRol});
}

QString ModeloRejilla::consejo(const ElementoGaleria &e)
{
    // Plain text with an iPhone's file name in it; whoever shows it where markup is read must
    // convert it first, as data does.
    return e.principal.nombre + QStringLiteral(" · ") + e.descripcion() + QStringLiteral(" · ") + Formato::tamanoDeAlgo(e.bytes())
           + (e.copiado() ? QStringLiteral(" · ya está en el ordenador") : QStringLiteral(" · SIN copiar"))
           + QStringLiteral("\nDoble clic para verla grande");
}

QString ModeloRejilla::etiqueta(const ElementoGaleria &e, bool marcada)
{
    return e.principal.nombre + QStringLiteral(", ") + e.descripcion() + QStringLiteral(", ")
           + (marcada ? QStringLiteral("marcada") : QStringLiteral("sin marcar"));
}

QString ModeloRejilla::consejoFoto(const FotoDelCarrete &f)
{
    return f.nombre + QStringLiteral(" · ") + Formato::tamanoDeAlgo(f.bytes)
           + (f.copiado ? QStringLiteral(" · ya está en el ordenador") : QStringLiteral(" · SIN copiar"));
}

QString ModeloRejilla::etiquetaFoto(const FotoDelCarrete &f, bool marcada)
{
    return f.nombre + QStringLiteral(", ") + (marcada ? QStringLiteral("marcada") : QStringLiteral("sin marcar"));
}
