#pragma once

#include "ventana/Fabricas.h"

#include <QObject>
#include <QSize>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <vector>

class Modelo;
class Preferencia;
class QMainWindow;
class QMenu;
class QMessageBox;
class QPushButton;
class VistaPrincipal;

// The application object: takes hold of the one model, opens the main window
// and keeps the menu-bar item present exactly while "iconoEnLaBarra" is true.
class ZuranoApp : public QObject
{
    Q_OBJECT
public:
    // The application: the shared model and the registered views.
    ZuranoApp();
    ZuranoApp(Modelo &modelo, Fabricas fabricas);
    ~ZuranoApp() override;

    // Names the application for settings and the desktop and puts Qt's own
    // dialogs in Spanish; before any window.
    static void prepararAplicacion();
    // Whether the desktop may take the menus out of the window: the session
    // bus's answer to the question sent when the application was set up, or
    // true (Qt decides as it would) when none was sent. Takes the answer.
    static bool menuGlobalPosible();

    Modelo &modelo() const { return m; }
    QMainWindow &ventana() const { return *principal; }
    VistaPrincipal &vista() const { return *contenido; }

    // The menu-bar item while "iconoEnLaBarra" is true, else none.
    QSystemTrayIcon *iconoDeLaBarra() const { return icono; }

    // Fills the menu-bar item's menu; called each time the menu opens, on an
    // empty menu, so that it always shows the model as it is then.
    using ConstruirMenu = std::function<void(QMenu &menu)>;
    void ponerMenuDeLaBarra(ConstruirMenu construir);
    // The menu the item shows until one is given: only "Salir".
    static void menuBasico(QMenu &menu);

    static constexpr const char *claveIcono = "iconoEnLaBarra";

    // Quits, but while the task runs asks first: quitting stops it half-way.
    // "Salir" in the question cancels the task and quits.
    void pedirSalir();
    // The same question for anything else that quits (installing an update):
    // `responder` gets whether to quit, at once while no task runs. Quitting
    // there cancels the task first. `paraActualizar`: the update waits on the
    // answer, and the question says so.
    void preguntarAntesDeSalir(std::function<void(bool salir)> responder, bool paraActualizar = false);
    // The question while it is open.
    QMessageBox *preguntaDeSalir() const;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void crearMenuPrincipal();
    void seguirIconoEnLaBarra();
    void seguirCerradura();
    // Readies the window's pixels at `tamano` for its first paint.
    void adelantarPixeles(const QSize &tamano);
    // The question's words, for whoever waits on it now.
    void redactarPregunta();

    Modelo &m;
    std::unique_ptr<QMainWindow> principal;
    VistaPrincipal *contenido = nullptr;
    std::unique_ptr<Preferencia> iconoEnLaBarra;
    QPointer<QSystemTrayIcon> icono;
    std::unique_ptr<QMenu> menuDeLaBarra;
    ConstruirMenu construirMenu = &ZuranoApp::menuBasico;
    QPointer<QMessageBox> pregunta;
    QPointer<QPushButton> botonSalir;
    bool preguntaParaActualizar = false;
    std::vector<std::function<void(bool)>> alResponder;
};
