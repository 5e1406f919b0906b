#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// What is already on this computer of what the missing-tools page's commands
// would install or run, as Herramientas found it: no command is given for it.
struct HerramientasHalladas
{
    bool pipx = false;
    QString mvtIos; // where mvt-ios is; empty when it was not found
};

// Shown in place of every section while a tool family the application drives
// is missing: which ones, and how to install them, with what the spyware scan
// needs besides when that is missing too (mvt, its lists). Tools are looked
// up once per process, so there is nothing to retry from here: the page gives
// the commands that install them, and the app is opened again afterwards.
class VistaFaltanHerramientas : public QWidget
{
    Q_OBJECT
public:
    // `paraEspias` as Herramientas::queFaltaParaEspias() gives it.
    explicit VistaFaltanHerramientas(const QStringList &falta, const QStringList &paraEspias = {},
                                     const HerramientasHalladas &yaHay = {}, QWidget *padre = nullptr);

    QStringList falta() const { return nombres; }
    void ponerFalta(const QStringList &falta, const QStringList &paraEspias = {}, const HerramientasHalladas &yaHay = {});

    static QString explicacion(const QStringList &falta);
    // What the scan lacks besides, in one sentence; empty when it lacks nothing.
    static QString explicacionEspias(const QStringList &paraEspias);
    // The terminal commands that install what is missing, one a line: only
    // the steps still to take.
    static QStringList instalar(const QStringList &falta, const QStringList &paraEspias = {},
                                const HerramientasHalladas &yaHay = {});

private:
    QStringList nombres;
    QLabel *texto;
    QLabel *espias;
    QLabel *consejo;
    QLabel *ordenes;
};
