/*
 * Resolves the icon's path at construction and decodes it once, at the first paint or the first
 * tieneImagen.
 */
#include "insight/vistas/VistaIconoApp.h"

#include "insight/IconosDeApps.h"
#include "insight/vistas/IconoApp.h"

#include <QImageReader>
#include <QPainter>

VistaIconoApp::VistaIconoApp(const QString &identificador, const QString &carpeta, QWidget *padre)
    : QWidget(padre), ruta(IconosDeApps::fichero(carpeta, identificador).value_or(QString()))
{
    setFixedSize(IconoApp::lado, IconoApp::lado);
}

QSize VistaIconoApp::sizeHint() const
{
    return QSize(IconoApp::lado, IconoApp::lado);
}

void VistaIconoApp::cargar() const
{
    if (cargado)
        return;
    // Set before the read, so a missing or unreadable picture is not tried again at each paint.
    cargado = true;
    if (ruta.isEmpty())
        return;
    QImageReader lector(ruta);
    // Decoded at twice the widget's side, whatever the file's own proportions.
    lector.setScaledSize(QSize(IconoApp::lado, IconoApp::lado) * 2);
    imagen = lector.read();
}

bool VistaIconoApp::tieneImagen() const
{
    cargar();
    return !imagen.isNull();
}

void VistaIconoApp::paintEvent(QPaintEvent *)
{
    cargar();
    QPainter p(this);
    IconoApp::pintar(p, QPointF(0, 0), imagen);
}
