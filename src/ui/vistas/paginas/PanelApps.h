#pragma once

#include <QWidget>

#include <functional>

class BotonGrande;
class Modelo;

// The apps section: the installed-apps list, the apps' icons, the apps not
// opened for months and the list saved as a text file. The page keeps
// nothing: each tile reads the model when pressed.
class PanelApps : public QWidget
{
    Q_OBJECT
public:
    // Which of the window's sheets this page can open; a tile whose sheet
    // is not there is shown switched off.
    struct Hojas
    {
        bool apps = false;
        bool dormidas = false;
    };

    // `verApps` raises the window's installed-apps sheet; `avisar` its
    // one-line notice.
    PanelApps(Modelo &m, std::function<void(bool)> verApps, std::function<void(const QString &)> avisar, Hojas hojas,
              QWidget *padre = nullptr);

    BotonGrande *boton(const QString &titulo) const;

    static const QString kPrimeroAbre;

private:
    void verMisApps();
    void traerIconos();
    void buscarDormidas();
    void guardarLista();

    Modelo &m;
    std::function<void(bool)> verApps;
    std::function<void(const QString &)> avisar;
};
