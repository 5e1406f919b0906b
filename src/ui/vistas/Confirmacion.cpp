#include "ui/vistas/Confirmacion.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QMessageBox *Confirmacion::crear(QWidget *padre, const Textos &textos, std::function<void()> alActuar)
{
    auto *caja = new QMessageBox(padre);
    caja->setWindowTitle(QStringLiteral("Brezal"));
    caja->setIcon(QMessageBox::Warning);
    caja->setTextFormat(Qt::PlainText);
    // The question is the dialog's text and the details its informative text,
    // so that the title shows even where the window manager draws none.
    caja->setText(textos.titulo);
    caja->setInformativeText(textos.mensaje);
    // The informative text has no format of its own: its label is told directly.
    if (auto *detalle = caja->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        detalle->setTextFormat(Qt::PlainText);
        // Several paragraphs read badly in the narrow box Qt picks by itself.
        detalle->setMinimumWidth(360);
    }
    if (auto *pregunta = caja->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont negrita = pregunta->font();
        negrita.setBold(true);
        pregunta->setFont(negrita);
    }
    QPushButton *actuar =
        caja->addButton(textos.actuar, textos.destructiva ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton *rehusar = caja->addButton(textos.rehusar, QMessageBox::RejectRole);
    // Enter must not delete or restart anything by accident.
    caja->setDefaultButton(rehusar);
    caja->setEscapeButton(rehusar);
    caja->setWindowModality(Qt::WindowModal);
    // `buttonClicked` comes before the dialog closes, so the action reads the
    // state the person saw when pressing.
    QObject::connect(caja, &QMessageBox::buttonClicked, caja, [actuar, alActuar = std::move(alActuar)](QAbstractButton *b) {
        if (b == actuar && alActuar)
            alActuar();
    });
    return caja;
}
