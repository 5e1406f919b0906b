#pragma once

#include "photoanalysis/AgrupadorCaras.h"

#include <QWidget>

#include <functional>

class CacheMini;
class QListView;

// The photos of one group of look-alike faces, for a sheet. A photo opens in
// the desktop's default program, only when it is a picture inside the folder
// that was analysed; the sheet stays open.
class VistaPersona : public QWidget
{
    Q_OBJECT
public:
    VistaPersona(const PersonaAgrupada &g, CacheMini &cache, QString carpeta, std::function<void()> alCerrar,
                 QWidget *padre = nullptr);

    // True when the desktop was asked to open it.
    bool abrir(const QString &ruta);

private:
    PersonaAgrupada g;
    QString carpeta;
    QListView *rejilla;
};
