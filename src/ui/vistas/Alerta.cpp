/*
 * Builds a one-button message box in crear; abrir takes that box and adds only deletion on close
 * and a show that returns at once.
 */
#include "ui/vistas/Alerta.h"

#include <QMessageBox>
#include <QPushButton>

QMessageBox *Alerta::crear(QWidget *padre, const QString &texto)
{
    auto *caja = new QMessageBox(padre);
    caja->setWindowTitle(QStringLiteral("Brezal"));
    caja->setIcon(QMessageBox::NoIcon);
    // Messages carry names of files, devices and apps: never read as markup.
    caja->setTextFormat(Qt::PlainText);
    caja->setText(texto);
    QPushButton *vale = caja->addButton(QStringLiteral("Vale"), QMessageBox::AcceptRole);
    caja->setDefaultButton(vale);
    // Enter, Escape and the window's close control thus all end in the same button.
    caja->setEscapeButton(vale);
    caja->setWindowModality(Qt::WindowModal);
    return caja;
}

QMessageBox *Alerta::abrir(QWidget *padre, const QString &texto)
{
    QMessageBox *caja = crear(padre, texto);
    caja->setAttribute(Qt::WA_DeleteOnClose);
    caja->open();
    return caja;
}
