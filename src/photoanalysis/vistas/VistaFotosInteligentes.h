#pragma once

#include "photoanalysis/FichaFoto.h"

#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class Cerradura;
class CacheMini;
class DelegadoMiniatura;
class IndiceFotos;
class Modelo;
class ModeloMiniaturas;
class PresentadorHojas;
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
    bool muestraChips() const;
    QStringList chips() const;

    // Up to ten labels, most frequent first; equal counts keep no set order.
    static QStringList sugerencias(const QList<FichaFoto> &fichas);

Q_SIGNALS:
    void cambiado();

private:
    void empezarCon(const QString &carpeta);
    void repasar();
    void ponerChips(const QStringList &sugeridas);
    void ponerMirando(std::optional<FichaFoto> f);

    Modelo &m;
    CacheMini &cache;
    QSharedPointer<IndiceFotos> idx;
    int ladoCelda = 120;
    std::optional<FichaFoto> abierta;
    QList<FichaFoto> encontradas;
    QStringList chipsPuestos;

    QStackedWidget *accion;
    QPushButton *analizar;
    QProgressBar *barra;
    QLabel *progreso;
    QLineEdit *campo;
    QLabel *cuenta;
    QSlider *deslizador;
    QScrollArea *filaChips;
    QHBoxLayout *chipsCaja;
    QStackedWidget *contenido;
    QListView *rejilla;
    ModeloMiniaturas *modelo;
    DelegadoMiniatura *delegado;
    PresentadorHojas *presentador;
};
