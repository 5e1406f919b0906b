#pragma once

#include "insight/InformePermisos.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class ChipPermiso;
class FilaApp;
class Interruptor;
class Modelo;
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

    static constexpr int ancho = 900;
    static constexpr int alto = 700;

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
    QStackedWidget *zonaApps = nullptr;
    QList<FilaApp *> filas;          // one per app that can be listed, in order
};
