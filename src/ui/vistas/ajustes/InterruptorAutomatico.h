#pragma once

#include "ui/vistas/ajustes/CajaAjustes.h"

#include <QTimer>

#include <functional>

class FilaInterruptor;
class IndicadorEspera;
class Modelo;
class QLabel;

// The switch of the weekly automatic backup, with the age of the last backup
// under it. Turning it on registers the timer for the selected iPhone and its
// backups folder; turning it off, or failing to turn it on, removes it. The
// system's answer can take many seconds, so each change is carried out on a
// worker, one after another, and the switch waits greyed out meanwhile.
class InterruptorAutomatico : public CajaAjustes
{
    Q_OBJECT
public:
    InterruptorAutomatico(Modelo &m, std::function<void(const QString &)> avisar, QWidget *padre = nullptr);

    FilaInterruptor *fila() const { return filaInterruptor; }
    bool encendido() const;
    // A change is being carried out, by this switch or by another one.
    bool ocupado() const;
    // The line with the age of the last backup; empty while there is none.
    QString lineaCopia() const;

    static QString titulo() { return QStringLiteral("Copia de seguridad automática"); }

Q_SIGNALS:
    // A change has been carried out and the switch shows where it ended.
    void terminado();

private:
    void alConmutar(bool encender);
    void alTerminarCola();
    void repasarLinea();
    void ponerOcupado(bool ocupado);

    Modelo &m;
    std::function<void(const QString &)> avisar;
    FilaInterruptor *filaInterruptor;
    IndicadorEspera *espera;
    QLabel *linea;
    QTimer pronto;
    bool esperandoCola = false;
};
