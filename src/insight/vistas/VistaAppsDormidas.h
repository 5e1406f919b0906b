#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class Cerradura;
class EstadoDormidas;
class IconosDeApps;
class ListaDormidas;
class Modelo;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The sheet of the apps not opened for months, from one analysis of the
// iPhone's backup: totals, a search and a filter, the list with a check box
// on each row, and the removal of the marked apps in one go.
class VistaAppsDormidas : public QWidget
{
    Q_OBJECT
public:
    // `estado` holds the analysed list; the sheet takes it over.
    VistaAppsDormidas(Modelo &m, Cerradura &cerradura, EstadoDormidas *estado, std::function<void()> alCerrar,
                      QWidget *padre = nullptr);
    ~VistaAppsDormidas() override;

    EstadoDormidas &estado() const { return *datos; }
    const ListaDormidas &lista() const { return *filas; }
    // The card values as shown, in order.
    QStringList tarjetas() const;
    bool puedeDesinstalar() const;
    QMessageBox *pregunta() const { return dialogo; }
    QMessageBox *alerta() const { return aviso; }

    // "Desinstalar las marcadas": opens the question.
    void pedirDesinstalar();

    static constexpr int anchoMinimo = 820;
    static constexpr int altoMinimo = 620;

private:
    QWidget *arriba();
    QWidget *filtros();
    QWidget *pie();
    QWidget *vacio();
    void ponerTarjetas();
    void alCambiar();
    void mostrarMensaje();

    Modelo &m;
    Cerradura &cerradura;
    EstadoDormidas *datos;
    std::function<void()> alCerrar;
    IconosDeApps *iconos;
    ListaDormidas *filas;
    QStackedWidget *zonas = nullptr;
    QHBoxLayout *filaTarjetas = nullptr;
    QStringList tarjetasPuestas;   // label and value of each card shown
    QLabel *textoVacio = nullptr;
    QLabel *marcadas = nullptr;
    QLabel *sinDato = nullptr;
    QLabel *progreso = nullptr;
    QPushButton *quitar = nullptr;
    QPointer<QMessageBox> dialogo;
    QPointer<QMessageBox> aviso;
};
