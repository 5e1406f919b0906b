#include "ui/vistas/MenuDeLaBarra.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

QString MenuDeLaBarra::rotulo(const Modelo &m)
{
    const auto &d = m.seleccionado();
    if (!d)
        return QStringLiteral("No hay ningún iPhone conectado");
    return d->nombre + QStringLiteral(" — ") + Formato::tamano(d->libresBytes) + QStringLiteral(" libres");
}

void MenuDeLaBarra::llenar(QMenu &menu, Modelo &modelo, const Cerradura &cerradura, QWidget *ventana,
                          std::function<void()> salir)
{
    Modelo *m = &modelo;
    const bool abierta = cerradura.abierta();
    // The lock may close while the menu is open: each item looks again.
    auto libre = [c = QPointer<const Cerradura>(&cerradura)] { return c && c->abierta(); };
    const auto &d = modelo.seleccionado();

    // Outside text (the iPhone's name) in a menu label: an ampersand would
    // otherwise turn the next letter into a mnemonic.
    QString linea = rotulo(modelo);
    linea.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction *etiqueta = menu.addAction(linea);
    etiqueta->setEnabled(false);
    menu.addSeparator();

    if (d) {
        // The items act on the iPhone named above; if another one is
        // selected by the time of the click, they do nothing rather than
        // put one iPhone's photos into another's folder.
        const QString udid = d->id;
        auto sigueSiendo = [m, udid] { return m->seleccionado() && m->seleccionado()->id == udid; };
        QAction *copiar = menu.addAction(QStringLiteral("Copiar fotos y vídeos"));
        copiar->setEnabled(abierta);
        QObject::connect(copiar, &QAction::triggered, m, [m, udid, sigueSiendo, libre] {
            if (libre() && sigueSiendo())
                m->tarea().copiarFotosRapido(udid, m->carpetaFotos());
        });
        QAction *copia = menu.addAction(QStringLiteral("Hacer copia de seguridad"));
        copia->setEnabled(abierta);
        QObject::connect(copia, &QAction::triggered, m, [m, sigueSiendo, libre] {
            if (libre() && sigueSiendo())
                m->pedirCopia();
        });
        menu.addSeparator();
    }

    QAction *carpeta = menu.addAction(QStringLiteral("Abrir mi carpeta"));
    carpeta->setEnabled(abierta);
    QObject::connect(carpeta, &QAction::triggered, m, [m, libre] {
        if (libre())
            m->abrirEnFinder(m->carpetaBase());
    });

    QAction *abrir = menu.addAction(QStringLiteral("Abrir Brezal"));
    QObject::connect(abrir, &QAction::triggered, &menu, [ventana = QPointer<QWidget>(ventana)] {
        if (!ventana)
            return;
        if (ventana->isMinimized())
            ventana->showNormal();
        else
            ventana->show();
        ventana->raise();
        ventana->activateWindow();
    });
    menu.addSeparator();

    QAction *accionSalir = menu.addAction(QStringLiteral("Salir"));
    QObject::connect(accionSalir, &QAction::triggered, qApp, std::move(salir), Qt::QueuedConnection);
}
