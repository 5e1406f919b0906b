#pragma once

#include "photoanalysis/FichaFoto.h"
#include "platform/Vision.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// The analysis of one photo file into a FichaFoto: labels, faces, the print of
// the largest face, and text for photos that look like documents. Without
// state; the calls may run on several threads at once and block their thread.
namespace AnalisisFotos {

// Nothing when the file is no picture or no thumbnail can be made of it.
std::optional<FichaFoto> analizar(const QString &ruta, Vision &vision);

// The Spanish label of a classifier identifier; unknown ones come back with
// blanks for underscores.
QString traducir(const QString &identificador);

// The face print stored in a record; nothing for text that is not strict
// base64 of our own print format.
std::optional<Huella> leerHuella(const QString &texto);
QString escribirHuella(const Huella &huella);

// The steps, apart so that each rule can be checked on its own.
QStringList etiquetas(const QList<Clasificacion> &observaciones);
bool esEtiquetaDeDocumento(const QString &etiqueta);
// Index of the face with the largest box; the first on ties; -1 when none.
int caraMayor(const QList<QRectF> &cajas);
// The face's box (normalised, origin bottom-left) as pixels of a W×H image
// with origin top-left, grown by 0.3 of its size on every side and kept
// inside the image.
QRectF recorteCara(const QRectF &caja, int ancho, int alto);
// Whether a grown face box is big enough to print.
bool recorteUtil(const QRectF &recorte);
int grafemas(const QString &texto);
QString primerosGrafemas(const QString &texto, int cuantos);
bool esDocumento(qint64 caras, const QString &texto);

inline constexpr int ladoMiniatura = 800;
inline constexpr int maxEtiquetas = 8;
inline constexpr float confianzaMinima = 0.25f;
inline constexpr int maxTexto = 2000;
inline constexpr int minTextoDocumento = 40;

}
