#pragma once

#include "platform/Escritorio.h"

#include <QStringList>

#include <memory>

// A desktop that opens nothing and notes what it was asked to open or show,
// as "abrir <url>" and "mostrar <path>", in order.
class EscritorioFalso : public Escritorio
{
public:
    bool abrir(const QUrl &url) override;
    void mostrarEnCarpeta(const QString &ruta) override;

    QStringList pedidos;

    // Puts a new one in place of the desktop and gives it; it stays until
    // the next one or Escritorio::poner(nullptr).
    static std::shared_ptr<EscritorioFalso> instalar();
};
