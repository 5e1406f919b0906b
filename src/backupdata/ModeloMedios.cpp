#include "backupdata/ModeloMedios.h"

#include "backupdata/CarpetaDatos.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

ModeloMedios::ModeloMedios(QObject *padre) : QAbstractListModel(padre) {}

std::optional<QList<MedioArchivo>> ModeloMedios::explorar(const QString &carpeta)
{
    const QFileInfo raiz(carpeta);
    if (!raiz.isDir() || !raiz.isReadable())
        return std::nullopt;
    // Without QDir::Hidden hidden entries are skipped and hidden folders are
    // not entered; links are neither listed nor followed, so nothing copied
    // or shown lies outside the folder.
    QDirIterator it(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList rutas;
    QList<MedioArchivo> hallados;
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo i = it.fileInfo();
        auto m = MedioArchivo::porNombre(ruta, i.isFile() ? i.size() : 0);
        if (!m)
            continue;
        rutas.append(ruta);
        hallados.append(std::move(*m));
    }
    QList<MedioArchivo> ordenados;
    ordenados.reserve(hallados.size());
    // `rutas` and `hallados` were filled in step, so a position in one fits the other: an order of
    // 2, 0, 1 puts the third file found first.
    for (int k : CarpetaDatos::ordenPorNombre(rutas))
        ordenados.append(hallados.at(k));
    return ordenados;
}

void ModeloMedios::ponerMedios(QList<MedioArchivo> medios)
{
    todos = std::move(medios);
    rehacer();
}

void ModeloMedios::ponerMedios(QList<MedioArchivo> medios, Filas filas, Filtro f)
{
    todos = std::move(medios);
    // Rows made for another kind than the one shown now are made again.
    if (f != cual) {
        rehacer();
        return;
    }
    // The given rows go in as they are: the caller must have made them from this same list, since
    // nothing here compares the two.
    beginResetModel();
    vista = std::move(filas.vista);
    filaDe = std::move(filas.filaDe);
    endResetModel();
    Q_EMIT cambiado();
}

ModeloMedios::Filas ModeloMedios::filasDe(const QList<MedioArchivo> &medios, Filtro f)
{
    Filas r;
    for (const MedioArchivo &m : medios) {
        const bool entra = f == Filtro::todo || (f == Filtro::fotos && m.esImagen) || (f == Filtro::videos && m.esVideo)
                           || (f == Filtro::audios && m.esAudio);
        if (!entra)
            continue;
        // Two files of one path cannot be; the first row answers for it.
        r.filaDe.insert(m.id(), int(r.vista.size()));
        // Appended after its row number was taken from the size, so the first file gets row 0.
        r.vista.append(m);
    }
    return r;
}

void ModeloMedios::ponerFiltro(Filtro f)
{
    if (f == cual)
        return;
    cual = f;
    rehacer();
}

void ModeloMedios::rehacer()
{
    // Made before the reset opens, which then holds only two moves.
    Filas f = filasDe(todos, cual);
    beginResetModel();
    vista = std::move(f.vista);
    filaDe = std::move(f.filaDe);
    endResetModel();
    Q_EMIT cambiado();
}

void ModeloMedios::alternar(const QString &ruta)
{
    if (!marcas.remove(ruta))
        marcas.insert(ruta);
    // A file hidden by the filter has no row: its mark changes, but only `cambiado` goes out.
    if (const auto f = filaDe.constFind(ruta); f != filaDe.constEnd())
        Q_EMIT dataChanged(index(*f), index(*f), {rolMarcado});
    Q_EMIT cambiado();
}

void ModeloMedios::marcarTodo()
{
    for (const MedioArchivo &m : std::as_const(vista))
        marcas.insert(m.id());
    // With no rows the last index would be -1, so there is no range to signal.
    if (!vista.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(vista.size()) - 1), {rolMarcado});
    Q_EMIT cambiado();
}

void ModeloMedios::ninguno()
{
    // Unlike `marcarTodo`, this also reaches the files the filter hides.
    marcas.clear();
    if (!vista.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(vista.size()) - 1), {rolMarcado});
    Q_EMIT cambiado();
}

QStringList ModeloMedios::marcadosEnOrden() const
{
    QStringList r;
    // Walks the list and not the set, which has no order; a mark whose path is no longer listed is
    // left out.
    for (const MedioArchivo &m : todos) {
        if (marcas.contains(m.id()))
            r.append(m.id());
    }
    return r;
}

int ModeloMedios::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(vista.size());
}

QVariant ModeloMedios::data(const QModelIndex &indice, int rol) const
{
    if (!indice.isValid() || indice.row() >= vista.size())
        return {};
    const MedioArchivo &m = vista.at(indice.row());
    switch (rol) {
    case Qt::ToolTipRole:
    case Qt::DisplayRole:
        return m.ruta.fileName();
    case rolRuta:
        return m.id();
    case rolImagen:
        return m.esImagen;
    case rolVideo:
        return m.esVideo;
    case rolAudio:
        return m.esAudio;
    case rolMarcado:
        return marcas.contains(m.id());
    default:
        return {};
    }
}
