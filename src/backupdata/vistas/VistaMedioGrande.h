#pragma once

#include "backupdata/MedioArchivo.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;

// The large view of one media file, for a sheet: the picture fitted to the
// space, decoded off the GUI thread, or "No se puede previsualizar"; a close
// button that calls `alCerrar`. It keeps nothing else of its caller.
class VistaMedioGrande : public QWidget
{
    Q_OBJECT
public:
    VistaMedioGrande(const MedioArchivo &medio, std::function<void()> alCerrar, QWidget *padre = nullptr);

    bool cargando() const { return esperando; }
    bool sePuedeVer() const { return !imagen.isNull(); }

Q_SIGNALS:
    void cambiado();

protected:
    void resizeEvent(QResizeEvent *evento) override;

private:
    void ajustar();

    MedioArchivo medio;
    QImage imagen;
    bool esperando = false;
    QLabel *vista;
};
