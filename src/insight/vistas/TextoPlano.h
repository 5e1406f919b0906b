#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// A label for text that may come from the iPhone or the engine (app names,
// servers, error texts): always plain text, never markup.
QLabel *textoPlano(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre);
