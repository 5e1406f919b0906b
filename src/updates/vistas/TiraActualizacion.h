#pragma once

#include <QWidget>

class Actualizacion;
class QLabel;

// Across the top of the window once a newer copy of the program is on disk:
// it says so and restarts into it. Takes no space until then.
class TiraActualizacion : public QWidget
{
    Q_OBJECT
public:
    explicit TiraActualizacion(Actualizacion &aviso, QWidget *padre = nullptr);

private:
    void repasar();

    Actualizacion &aviso;
    QLabel *icono = nullptr;
};
