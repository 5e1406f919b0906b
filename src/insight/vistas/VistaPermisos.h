#pragma once

#include "insight/InformePermisos.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class ChipPermiso;
class IconosDeApps;
class Interruptor;
class ListaPermisos;
class Modelo;
class QListView;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// The sheet of one permissions report: four headline figures, a search
// field, a switch for the apps that track, one filter chip per permission
// (the sensitive ones first), the apps as cards that open one at a time,
// and a footer that opens the report's file. It only shows the report.
class VistaPermisos : public QWidget
{
    Q_OBJECT
public:
    VistaPermisos(InformePermisos informe, Modelo &m, std::function<void()> alCerrar, QWidget *padre = nullptr);

    const InformePermisos &informe() const { return datos; }

    const QString &busqueda() const { return textoBuscado; }
    const std::optional<QString> &filtro() const { return etiquetaElegida; }
    bool soloRastreo() const { return soloLasQueRastrean; }
    const std::optional<QString> &abierta() const { return idAbierta; }

    void ponerBusqueda(const QString &texto);
    void ponerFiltro(const std::optional<QString> &etiqueta);
    void ponerSoloRastreo(bool v);
    void ponerAbierta(const std::optional<QString> &id);

    // The apps listed now, in order.
    QList<AppConPermisos> visibles() const;

    // The cards as listed now.
    const ListaPermisos &tarjetas() const { return *filas; }
    QListView *listaDeTarjetas() const { return vista; }

    // What "Guardar el informe" says when the report's file is not there.
    static const QString kSinFichero;

    static constexpr int ancho = 900;
    static constexpr int alto = 700;

protected:
    // A vertical wheel over the chips' row moves it sideways: it has no
    // scroll bar and most of its chips lie past the edge.
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QWidget *cabecera();
    QWidget *filtros();
    QWidget *lista();
    QWidget *pie();
    QWidget *divisor();
    void refrescar();
    void abrirFichero();

    InformePermisos datos;
    Modelo &m;
    std::function<void()> alCerrar;

    QString textoBuscado;
    std::optional<QString> etiquetaElegida;
    bool soloLasQueRastrean = false;
    std::optional<QString> idAbierta;

    QLineEdit *buscador = nullptr;
    Interruptor *interruptor = nullptr;
    QLabel *cuenta = nullptr;
    QPushButton *todos = nullptr;
    QHash<QString, ChipPermiso *> chipsPorEtiqueta;
    QScrollArea *tiraChips = nullptr;
    QStackedWidget *zonaApps = nullptr;
    IconosDeApps *iconos;
    ListaPermisos *filas;
    QListView *vista = nullptr;
};
