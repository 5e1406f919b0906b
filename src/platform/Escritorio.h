#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// The desktop the application hands things to: opening a file or address with
// the user's default program, and showing an item selected in the file
// manager. The freedesktop services do it in production; tests put their own
// in place before first use. GUI thread only.
class Escritorio
{
public:
    virtual ~Escritorio() = default;

    // True when the desktop took the request; what it then does is its own.
    virtual bool abrir(const QUrl &url) = 0;
    // Some program of the desktop is set to handle the address's scheme.
    virtual bool sabeAbrir(const QUrl &url) = 0;
    // Shows the item selected in a file-manager window; where no file manager
    // answers, opens the folder (the item itself when it is a folder).
    virtual void mostrarEnCarpeta(const QString &ruta) = 0;

    static Escritorio &actual();
    // None goes back to the desktop's own.
    static void poner(std::shared_ptr<Escritorio> otro);
};
