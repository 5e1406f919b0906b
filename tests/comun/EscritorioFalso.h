#pragma once

#include "platform/Escritorio.h"

#include <QStringList>
#include <QUrl>

#include <memory>

// A desktop that opens nothing and notes what it was asked to open or show,
// as "abrir <url>" and "mostrar <path>", in order.
class EscritorioFalso : public Escritorio
{
public:
    bool abrir(const QUrl &url) override;
    void mostrarEnCarpeta(const QString &ruta) override;
    bool sabeAbrir(const QUrl &url) override;

    QStringList pedidos;
    // Schemes no program handles here; every other one has a program.
    QStringList sinPrograma;

    // Puts a new one in place of the desktop and gives it; it stays until
    // the next one or Escritorio::poner(nullptr).
    static std::shared_ptr<EscritorioFalso> instalar();
};
