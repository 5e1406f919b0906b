#pragma once

#include <QWidget>

class DelegadoAvisos;
class Diario;
class Modelo;
class ModeloAvisos;
class QLabel;
class QListView;
class QPushButton;

// What the notices bell opens: the activity log, newest first, each run with
// its state, status line, start time, duration and a link to its folder; or a
// calm line when nothing has been done yet. What came before this start is
// said not to be known when the log's file could not be read. "Vaciar"
// empties the log at once.
class PanelAvisos : public QWidget
{
    Q_OBJECT
public:
    PanelAvisos(Diario &diario, Modelo &m, QWidget *padre = nullptr);

    static constexpr int ancho = 420;
    static constexpr int altoMaximoLista = 380;

    QListView *lista() const { return vista; }
    DelegadoAvisos *delegado() const { return pintor; }

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    void releer();

    Diario &diario;
    ModeloAvisos *modelo;
    DelegadoAvisos *pintor;
    QPushButton *vaciar;
    QWidget *vacio;
    QLabel *anterior;
    QListView *vista;
};
