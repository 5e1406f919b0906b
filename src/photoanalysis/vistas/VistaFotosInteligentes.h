#pragma once

#include "photoanalysis/FichaFoto.h"
#include "photoanalysis/vistas/ModeloMiniaturas.h"

#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class Cerradura;
class CacheMini;
class DelegadoMiniatura;
class IndiceFotos;
class Modelo;
class PresentadorHojas;
class FlujoSimple;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;

// "Buscar fotos": analyses the photo folder on request and finds its photos
// by the labels and text the analysis stored, with suggestion chips, a slider
// for the size of the results, and one photo opened large. It keeps nothing:
// records come from the folder's index, pictures from the shared cache.
class VistaFotosInteligentes : public QWidget
{
    Q_OBJECT
public:
    VistaFotosInteligentes(Modelo &m, Cerradura &cerradura, QWidget *padre = nullptr);
    ~VistaFotosInteligentes() override;

    IndiceFotos *indice() const { return idx.get(); }
    QString busqueda() const;
    void ponerBusqueda(const QString &texto);
    int lado() const { return ladoCelda; }
    void ponerLado(int lado);
    const std::optional<FichaFoto> &mirando() const { return abierta; }
    // Opens a record large, when it is a picture inside the analysed folder.
    void mirar(const FichaFoto &ficha);
    QList<FichaFoto> resultados() const { return encontradas; }
    bool muestraVacio() const;
    // "Ninguna foto coincide con «…»." in place of the grid.
    bool muestraNinguna() const;
    // A search runs off the GUI thread; `resultados` answer the last one done.
    bool buscando() const;
    // Searches whose results reached the grid.
    int busquedasPublicadas() const { return publicadas; }
    bool muestraChips() const;
    QStringList chips() const;

    // Up to ten labels, most frequent first; equal counts keep no set order.
    static QStringList sugerencias(const QList<FichaFoto> &fichas);
    // The same paths and kinds, in the same order.
    static bool mismasCeldas(const QList<ModeloMiniaturas::Item> &a, const QList<ModeloMiniaturas::Item> &b);

Q_SIGNALS:
    void cambiado();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    struct Busqueda
    {
        QString texto;
        int version = -1;
        bool operator==(const Busqueda &) const = default;
    };
    struct Hallazgo
    {
        QList<FichaFoto> fichas;
        QStringList sugeridas;
        // The grid's items for `fichas`, whether they are the ones the grid
        // held (at `version`) when the search began, and if not their rows.
        QList<ModeloMiniaturas::Item> items;
        int version = 0;
        bool comoAntes = false;
        ModeloMiniaturas::Filas filas;
    };

    void empezarCon(const QString &carpeta);
    void repasar();
    void buscarAhora();
    void ponerResultados(const Hallazgo &h);
    void ponerContenido();
    void ponerChips(const QStringList &sugeridas);
    void ponerMirando(std::optional<FichaFoto> f);

    Modelo &m;
    CacheMini &cache;
    QSharedPointer<IndiceFotos> idx;
    int ladoCelda = 120;
    void ajustarRejilla();
    std::optional<FichaFoto> abierta;
    QList<FichaFoto> encontradas;
    QStringList chipsPuestos;
    Busqueda hecha;
    std::optional<Busqueda> enCurso;
    std::optional<Busqueda> siguiente;
    int publicadas = 0;

    QStackedWidget *accion;
    QPushButton *analizar;
    QProgressBar *barra;
    QLabel *progreso;
    QLineEdit *campo;
    QLabel *cuenta;
    QSlider *deslizador;
    QWidget *filaChips;
    FlujoSimple *chipsCaja;
    QLabel *sub;
    QLabel *tituloVacio;
    QLabel *explica;
    QStackedWidget *contenido;
    QLabel *ningunaLinea;
    QListView *rejilla;
    ModeloMiniaturas *modelo;
    DelegadoMiniatura *delegado;
    PresentadorHojas *presentador;
};
