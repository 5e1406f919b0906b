#pragma once

#include <QByteArray>
#include <QByteArrayView>

// SHA-256 of bytes, as QCryptographicHash gives it, through the processor's
// own SHA instructions where it has them: about ten times faster, which is
// what a record checked whole at every start needs. Elsewhere it is
// QCryptographicHash itself.
namespace Sha256 {

QByteArray de(QByteArrayView bytes);

// Whether de() uses the processor's instructions on this machine.
bool conInstrucciones();

// The same, always through QCryptographicHash: what de() must give.
QByteArray deQt(QByteArrayView bytes);

}
