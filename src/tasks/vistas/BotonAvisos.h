#pragma once

#include "tasks/vistas/PanelAvisos.h"

#include <QAbstractButton>
#include <QPointer>

class Diario;
class Modelo;

// The notices bell of the window's header. Its symbol says whether a run is
// going, its badge counts running entries and failures not yet seen, and a
// press opens or closes the activity popover and marks those failures seen.
// Whether the popover is open is the host's state: it can set it, and hears
// every change, a dismissal by a click elsewhere included.
class BotonAvisos : public QAbstractButton
{
    Q_OBJECT
public:
    BotonAvisos(Diario &diario, Modelo &m, QWidget *padre = nullptr);

    bool abierto() const;
    void ponerAbierto(bool abierto);

    // What the bell shows for the log as it stands.
    QString simbolo() const;
    // The badge's number; empty when there is no badge.
    QString insignia() const;
    QColor colorInsignia() const;

    PanelAvisos *panel() const { return globo; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void abiertoCambiado(bool abierto);

protected:
    void paintEvent(QPaintEvent *evento) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void pulsar();
    void releer();
    void abrirGlobo();
    void cerrarGlobo();

    Diario &diario;
    Modelo &m;
    bool estaAbierto = false;
    QPointer<PanelAvisos> globo;
};
