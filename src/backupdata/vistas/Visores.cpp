/*
 * Opens each viewer inside a dialog that one shared helper builds, sizes and shows. The public
 * functions differ in the viewer they make, the title and the ideal size; the helper hands the
 * viewer a callback that closes the sheet, and reports the closing to the caller. Opening does not
 * wait for the person, so the functions return while the sheet is still up.
 */
#include "backupdata/vistas/Visores.h"

#include "backupdata/vistas/VistaConversaciones.h"
#include "backupdata/vistas/VistaTabla.h"
#include "backupdata/vistas/VistaTexto.h"
#include "ui/vistas/PresentadorHojas.h"

#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

using Contenido = std::function<QWidget *(std::function<void()> cerrar)>;

QDialog *comoHoja(QWidget *padre, const QString &titulo, QSize ideal, const Contenido &contenido,
                  std::function<void()> alCerrar)
{
    auto *hoja = new QDialog(padre);
    hoja->setWindowTitle(titulo);
    hoja->setWindowModality(Qt::WindowModal);
    hoja->setAttribute(Qt::WA_DeleteOnClose);
    // The viewer may keep its closing callback, so the sheet is held weakly and a call after its
    // deletion does nothing.
    QPointer<QDialog> guarda(hoja);
    auto *pila = new QVBoxLayout(hoja);
    pila->setContentsMargins(0, 0, 0, 0);
    // contenido is called here and not stored, which is why the callers' lambdas can capture their
    // arguments by reference.
    QWidget *vista = contenido([guarda] {
        if (guarda)
            guarda->close();
    });
    // Every viewer is a list of lines, rows or messages: it takes the room the window gives.
    vista->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pila->addWidget(vista);
    if (padre && padre->window()->isVisible())
        PresentadorHojas::medir(*hoja, *padre);
    else
        hoja->resize(ideal.expandedTo(hoja->minimumSizeHint()));
    QObject::connect(hoja, &QDialog::finished, hoja, [alCerrar = std::move(alCerrar)]() mutable {
        // Emptied before it is called, so a second finished signal, even one raised from inside
        // the callback, finds nothing to run.
        if (auto f = std::exchange(alCerrar, nullptr))
            f();
    });
    hoja->open();
    return hoja;
}

}

namespace Visores {

QString tituloDe(const QString &fichero)
{
    // Only the last suffix goes: "notas.enero.txt" gives "notas.enero".
    return QFileInfo(fichero).completeBaseName();
}

QDialog *abrirConversaciones(QWidget *padre, const QString &carpeta, const QString &titulo,
                             std::function<void()> alCerrar)
{
    return comoHoja(
        padre, titulo, QSize(1000, 720),
        [&](std::function<void()> cerrar) { return new VistaConversaciones(carpeta, titulo, std::move(cerrar)); },
        std::move(alCerrar));
}

QDialog *abrirTexto(QWidget *padre, const QString &fichero, std::function<void()> alCerrar)
{
    const QString titulo = tituloDe(fichero);
    return comoHoja(
        padre, titulo, QSize(760, 680),
        [&](std::function<void()> cerrar) { return new VistaTexto(fichero, titulo, std::move(cerrar)); },
        std::move(alCerrar));
}

QDialog *abrirTextoDado(QWidget *padre, const QString &texto, const QString &titulo, std::function<void()> alCerrar)
{
    return comoHoja(
        padre, titulo, QSize(760, 680),
        [&](std::function<void()> cerrar) { return VistaTexto::deTexto(texto, titulo, std::move(cerrar)); },
        std::move(alCerrar));
}

QDialog *abrirTabla(QWidget *padre, const QString &fichero, std::function<void()> alCerrar)
{
    const QString titulo = tituloDe(fichero);
    return comoHoja(
        padre, titulo, QSize(860, 680),
        [&](std::function<void()> cerrar) { return new VistaTabla(fichero, titulo, std::move(cerrar)); },
        std::move(alCerrar));
}

}
