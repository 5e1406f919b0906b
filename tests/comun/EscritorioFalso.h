#pragma once

#include "platform/Escritorio.h"

#include <QList>
#include <QString>
#include <QUrl>

// A desktop that only writes down what it was asked to open or show. It puts
// itself in place of the real one while it lives.
class EscritorioFalso : public Escritorio
{
public:
    EscritorioFalso();
    ~EscritorioFalso() override;

    void abrir(const QUrl &url) override;
    void mostrarEnCarpeta(const QString &ruta) override;

    QList<QUrl> abiertas;
    QStringList mostradas;
};
