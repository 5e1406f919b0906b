#pragma once

#include <QObject>

#include <memory>

class QMainWindow;

// The application object: takes hold of the one model and opens the main window.
class ZuranoApp : public QObject
{
    Q_OBJECT
public:
    ZuranoApp();
    ~ZuranoApp() override;

    static void prepararAplicacion();
    void mostrar();

private:
    std::unique_ptr<QMainWindow> ventana;
};
