#pragma once

#include <QList>
#include <QPixmap>
#include <QRectF>

class QPainter;

// Draws the brand logo into a rounded square. Reduction happens once per size
// with area sampling, which a painter's own scaling does not do, so that the
// small marks stay clean.
namespace PintarLogo {

// `cache` keeps the logo reduced and rounded at the last size drawn.
void recortado(QPainter &pintor, const QRectF &cuadro, qreal radio, QPixmap &cache);

// A square of `lado` logical pixels with corners of `radio`, as recortado
// draws it.
struct Medida
{
    qreal lado = 0;
    qreal radio = 0;
};

// Reads the logo and reduces it on a worker for each of `medidas` at
// `escala` device pixels per logical one, so that the first paint of each
// finds it made instead of reducing it on the GUI thread; a paint that comes
// while the worker runs waits for it. Each reduction made ahead serves one
// paint. Where the resources folder holds these reductions made at build
// time (guardarHechos), the worker reads them instead, and the logo itself
// is read once the window's first frame is on screen. GUI thread.
void adelantar(const QList<Medida> &medidas, qreal escala);

// Whether there is a logo to draw (Marca::hayLogo), once the worker that
// adelantar started has finished. GUI thread.
bool hay();

// `logo` reduced and rounded as recortado draws it in a square of `medida`
// at `escala`. Any thread.
QImage reducido(const QImage &logo, const Medida &medida, qreal escala);

// The file in the resources folder `carpeta` that holds the reductions made
// at build time for `escala`.
QString ficheroDeHechos(const QString &carpeta, qreal escala);

// Writes the reductions of `logo` for `medidas` at `escala` to `ruta`, as
// adelantar reads them. Build time.
bool guardarHechos(const QString &ruta, const QImage &logo, const QList<Medida> &medidas, qreal escala);

// How many reductions made ahead no paint has taken yet.
int pendientes();

}
