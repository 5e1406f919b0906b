#pragma once

#include <QWidget>

#include <functional>

class Actualizador;
class QLabel;

// Across the top of the window while the update server offers a newer
// version; its button leads to the update page. Takes no space otherwise.
class TiraActualizarOnline : public QWidget
{
    Q_OBJECT
public:
    TiraActualizarOnline(Actualizador &a, std::function<void()> alVer, QWidget *padre = nullptr);

private:
    void repasar();

    Actualizador &a;
    QLabel *texto;
    QLabel *icono;
};
