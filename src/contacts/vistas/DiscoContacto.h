#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

// A contact's round picture: its photo filling the circle, or its initials
// on a tinted disc when it has none. The card draws it at 96, the list at 34.
namespace DiscoContacto {

// `foto` may be null: no photo.
void pintar(QPainter &pintor, const QRectF &caja, const Contacto &c, const QImage *foto);
QPixmap imagen(const Contacto &c, const QImage *foto, qreal lado, qreal escala = 0);

}
