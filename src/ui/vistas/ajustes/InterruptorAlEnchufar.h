#pragma once

#include "ui/vistas/ajustes/CajaAjustes.h"

class FilaInterruptor;
class Modelo;

// The switch of the backup on plug-in: it stores the model's setting, and the
// model acts on it when a known iPhone becomes the selected one.
class InterruptorAlEnchufar : public CajaAjustes
{
    Q_OBJECT
public:
    explicit InterruptorAlEnchufar(Modelo &m, QWidget *padre = nullptr);

    FilaInterruptor *fila() const { return filaInterruptor; }

protected:
    void showEvent(QShowEvent *evento) override;

private:
    Modelo &m;
    FilaInterruptor *filaInterruptor;
};
