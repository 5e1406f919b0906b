/*
 * Makes keys act through event filters: one on the application lets Enter click the focused
 * button, and others, each on its own view, run a function on the current item. A filter that
 * handles a key returns true, which stops the event there; any other event goes on its usual way.
 */
#include "ui/vistas/Teclado.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QList>

namespace {

// Sits on the application object, so it sees the events of every widget in the GUI thread and has
// to pick out those meant for a button.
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
        // Enter on the numeric keypad carries the keypad modifier, so that one is ignored; with
        // Ctrl, Shift or Alt the key passes through.
        if ((tecla->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Only where the key lands first: once ignored it climbs through the
        // button's parents, and those are not the one with the focus.
        auto *boton = qobject_cast<QAbstractButton *>(objeto);
        // Checkable buttons are left to their own key handling, so Enter does not toggle them from
        // here.
        if (!boton || !boton->hasFocus() || !boton->isEnabled() || !boton->isVisible() || boton->isCheckable())
            return false;
        // A held key presses once, as a held Space does.
        if (!tecla->isAutoRepeat())
            boton->animateClick();
        // Repeats are swallowed too, though they click nothing, so they cannot reach another
        // handler.
        return true;
    }
};

class Intro : public QObject
{
public:
    // The view is also the parent, so the filter is destroyed with it and the plain pointer needs
    // no guard.
    Intro(QAbstractItemView *v, QList<int> t, std::function<void(const QModelIndex &)> h)
        : QObject(v), vista(v), teclas(std::move(t)), hacer(std::move(h))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        const Qt::KeyboardModifiers otras = k->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
        if (!teclas.contains(k->key()) || otras != Qt::NoModifier)
            return false;
        const QModelIndex i = vista->currentIndex();
        // With no current item the key is not consumed and the view still receives it.
        if (!i.isValid())
            return false;
        hacer(i);
        return true;
    }

private:
    QAbstractItemView *vista;
    QList<int> teclas;
    std::function<void(const QModelIndex &)> hacer;
};

} // namespace

void Teclado::instalar(QApplication &aplicacion)
{
    // The mark is kept on the application object, so calling this again for the same application
    // adds no second filter.
    static const char *const marca = "brezal.introPulsa";
    if (aplicacion.property(marca).toBool())
        return;
    aplicacion.setProperty(marca, true);
    aplicacion.installEventFilter(new IntroPulsa(&aplicacion));
}

void Teclado::alPulsarIntro(QAbstractItemView *vista, std::function<void(const QModelIndex &)> hacer)
{
    vista->installEventFilter(new Intro(vista, {Qt::Key_Return, Qt::Key_Enter}, std::move(hacer)));
}

void Teclado::alPulsar(QAbstractItemView *vista, Qt::Key tecla, std::function<void(const QModelIndex &)> hacer)
{
    // Each call adds a separate filter, so one view can have different functions for different
    // keys.
    vista->installEventFilter(new Intro(vista, {tecla}, std::move(hacer)));
}
