/*
 * Shows an app's picture from a folder of PNG files, or a placeholder symbol. The path is settled
 * on construction, but the file is read once, on the first paint or the first tieneImagen(), and
 * the outcome is kept.
 */
#include "insight/vistas/IconoApp.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

IconoApp::IconoApp(const QString &identificador, const QString &carpeta, QWidget *padre)
    : QWidget(padre), ruta(fichero(identificador, carpeta))
{
    setFixedSize(lado, lado);
}

QString IconoApp::fichero(const QString &identificador, const QString &carpeta)
{
    // The identifier comes from the iPhone: it must stay one name inside the folder.
    if (identificador.isEmpty() || identificador.startsWith(QLatin1Char('.')) || identificador.contains(QLatin1Char('/'))
        || identificador.contains(QChar(0)))
        return {};
    return QDir(carpeta).filePath(identificador + QStringLiteral(".png"));
}

void IconoApp::cargar() const
{
    if (cargado)
        return;
    // Set before the attempt, so a missing or unreadable file is not tried again at every paint.
    cargado = true;
    if (ruta.isEmpty())
        return;
    QImageReader lector(ruta);
    // Decoded at 60 × 60, twice the drawn side, to keep detail on dense screens without holding
    // the full picture.
    lector.setScaledSize(QSize(lado, lado) * 2);
    const QImage leida = lector.read();
    if (!leida.isNull())
        imagen = QPixmap::fromImage(leida);
}

bool IconoApp::tieneImagen() const
{
    cargar();
    return !imagen.isNull();
}

void IconoApp::paintEvent(QPaintEvent *)
{
    cargar();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF caja(0, 0, lado, lado);
    if (imagen.isNull()) {
        Simbolos::pintar(p, caja, QStringLiteral("app.dashed"), Colores::textoSecundario());
        return;
    }
    QPainterPath forma;
    forma.addRoundedRect(caja, 7, 7);
    // Clips the square picture to rounded corners.
    p.setClipPath(forma);
    p.drawPixmap(caja.toRect(), imagen);
}
