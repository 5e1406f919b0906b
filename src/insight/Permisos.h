#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The fixed vocabulary of permission labels: the symbol of each and which of
// them give an app the most power. Labels match as whole, exact texts.
namespace Permisos {

const QHash<QString, QString> &iconos();
const QSet<QString> &delicados();

// The label's symbol, or "questionmark.circle" for a label outside the table.
QString icono(const QString &etiqueta);
bool esDelicado(const QString &etiqueta);

}
