#pragma once

#include "backupdata/MedioArchivo.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The files of the media browser: every image, video and audio file under a
// folder, in name order; the kind shown (`filtro`) and the marks. Rows are
// the files of the kind shown. Marks are kept by path, so they outlive
// changes of the filter.
class ModeloMedios : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol { rolRuta = Qt::UserRole + 1, rolImagen, rolVideo, rolAudio, rolMarcado };
    enum class Filtro { todo, fotos, videos, audios };

    explicit ModeloMedios(QObject *padre = nullptr);

    // Every media file below `carpeta`, hidden entries and links left out,
    // sorted by name. Blocks on the folder: never on the GUI thread. None when
    // the folder cannot be listed at all.
    static std::optional<QList<MedioArchivo>> explorar(const QString &carpeta);

    void ponerMedios(QList<MedioArchivo> medios);
    // The rows of `medios` for the kind `f`: made on any thread, so that a
    // folder of tens of thousands of files reaches the grid without holding
    // the GUI thread up.
    struct Filas
    {
        QList<MedioArchivo> vista;
        QHash<QString, int> filaDe;
    };
    static Filas filasDe(const QList<MedioArchivo> &medios, Filtro f);
    // As `ponerMedios`, with the rows made beforehand for the kind `f`.
    void ponerMedios(QList<MedioArchivo> medios, Filas filas, Filtro f);
    const QList<MedioArchivo> &medios() const { return todos; }
    const QList<MedioArchivo> &visibles() const { return vista; }

    Filtro filtro() const { return cual; }
    void ponerFiltro(Filtro f);

    const QSet<QString> &marcados() const { return marcas; }
    void alternar(const QString &ruta);
    // Adds every file shown; marks on hidden files stay.
    void marcarTodo();
    void ninguno();
    // The marked files in list order, those the filter hides included.
    QStringList marcadosEnOrden() const;

    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol = Qt::DisplayRole) const override;

Q_SIGNALS:
    void cambiado();

private:
    void rehacer();

    QList<MedioArchivo> todos;
    QList<MedioArchivo> vista;
    QHash<QString, int> filaDe;   // path → row of `vista`
    QSet<QString> marcas;
    Filtro cual = Filtro::todo;
};
