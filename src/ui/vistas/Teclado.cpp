#include "ui/vistas/Teclado.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace {

class IntroPulsa : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() != QEvent::KeyPress)
            return false;
        auto *tecla = static_cast<QKeyEvent *>(evento);
        if (tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter)
            return false;
        if ((tecla->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Only where the key lands first: once ignored it climbs through the
        // button's parents, and those are not the one with the focus.
        auto *boton = qobject_cast<QAbstractButton *>(objeto);
        if (!boton || !boton->hasFocus() || !boton->isEnabled() || !boton->isVisible() || boton->isCheckable())
            return false;
        // A held key presses once, as a held Space does.
        if (!tecla->isAutoRepeat())
            boton->animateClick();
        return true;
    }
};

} // namespace

void Teclado::instalar(QApplication &aplicacion)
{
    static const char *const marca = "brezal.introPulsa";
    if (aplicacion.property(marca).toBool())
        return;
    aplicacion.setProperty(marca, true);
    aplicacion.installEventFilter(new IntroPulsa(&aplicacion));
}
