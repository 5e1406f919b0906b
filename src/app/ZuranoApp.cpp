#include "app/ZuranoApp.h"

#include <QApplication>
#include <QMainWindow>

ZuranoApp::ZuranoApp() = default;
ZuranoApp::~ZuranoApp() = default;

void ZuranoApp::prepararAplicacion()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brezal"));
    QCoreApplication::setApplicationName(QStringLiteral("Brezal"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brezal"));
}

void ZuranoApp::mostrar()
{
    ventana = std::make_unique<QMainWindow>();
    ventana->setWindowTitle(QStringLiteral("Brezal"));
    ventana->setMinimumSize(940, 700);
    ventana->show();
}
