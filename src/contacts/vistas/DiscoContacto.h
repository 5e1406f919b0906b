#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

// A contact's round picture: its photo filling the circle, or its initials
// on a tinted disc when it has none. The card draws it at 96, the list at 34.
namespace DiscoContacto {

// `foto` may be null: no photo. `tinta` draws the initials and tints their
// disc; invalid means the accent. A row drawn on the selection colour (the
// accent itself) passes its highlighted-text colour, or the initials vanish.
void pintar(QPainter &pintor, const QRectF &caja, const Contacto &c, const QImage *foto, const QColor &tinta = {});
QPixmap imagen(const Contacto &c, const QImage *foto, qreal lado, qreal escala = 0);

}
