#pragma once

#include <QString>
#include <QUrl>

// The desktop the application hands files and folders to: opening a location
// with the user's chosen program, and showing an item in the file manager.
// Production code talks to the real desktop; a test puts its own in its place.
class Escritorio
{
public:
    virtual ~Escritorio();

    // Opens the location with whatever the desktop uses for it (xdg-open).
    virtual void abrir(const QUrl &url) = 0;
    // Shows the item selected in a file-manager window; when no file manager
    // answers, opens the folder (the item itself when it is a folder, else
    // the folder that holds it).
    virtual void mostrarEnCarpeta(const QString &ruta) = 0;

    // The desktop in use: the real one unless a test put another.
    static Escritorio &actual();
    // The caller keeps ownership; nullptr goes back to the real desktop.
    static void ponerActual(Escritorio *otro);
};
