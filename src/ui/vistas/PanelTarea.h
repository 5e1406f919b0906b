#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class Modelo;
class QLabel;
class BarraFina;
class QPushButton;
class QTextEdit;
class QToolButton;
class Tarea;

// The foot of the window's detail column that follows the one task: what
// runs, how far it is and how long is left, its log, and how it ended. From
// it the user cancels the run, opens the folder the run left its result in,
// and dismisses the result once read. It keeps nothing of the task; it reads
// the task again at every change and at every tick of its clock.
class PanelTarea : public QWidget
{
    Q_OBJECT
public:
    PanelTarea(Tarea &tarea, Modelo &m, QWidget *padre = nullptr);

    // Whether the window shows the panel: the task runs or has a result, and
    // the user has not dismissed it.
    static bool seMuestra(const Tarea &tarea);

    bool verRegistro() const { return registroAbierto; }
    // Time of the clock's last tick.
    QDateTime latido() const { return ultimoLatido; }
    bool relojEnMarcha() const { return reloj.isActive(); }

    static constexpr int altoRegistro = 160;

protected:
    void showEvent(QShowEvent *evento) override;
    void hideEvent(QHideEvent *evento) override;

private:
    void releer();
    void tic();
    void alternarRegistro();
    void cerrarAviso();
    void llenarRegistro();

    Tarea &tarea;
    Modelo &m;
    bool registroAbierto = false;
    QDateTime ultimoLatido;
    QTimer reloj;
    QTimer pendiente;
    QStringList lineasMostradas;

    QLabel *titulo;
    QPushButton *cancelar;
    QWidget *resultado;
    QLabel *resultadoSimbolo;
    QLabel *resultadoTexto;
    QToolButton *cerrar;
    BarraFina *barra;
    QWidget *filaProgreso;
    QLabel *porcentaje;
    QLabel *detalleCorto;
    QWidget *restante;
    QLabel *restanteTexto;
    QLabel *detalleLargo;
    QPushButton *abrirCarpeta;
    QPushButton *detalles;
    QWidget *caja;
    QTextEdit *registro;
};
