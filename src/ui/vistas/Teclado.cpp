#include "ui/vistas/Teclado.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

namespace {

class Intro : public QObject
{
public:
    Intro(QAbstractItemView *v, std::function<void(const QModelIndex &)> h) : QObject(v), vista(v), hacer(std::move(h)) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        const Qt::KeyboardModifiers otras = k->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || otras != Qt::NoModifier)
            return false;
        const QModelIndex i = vista->currentIndex();
        if (!i.isValid())
            return false;
        hacer(i);
        return true;
    }

private:
    QAbstractItemView *vista;
    std::function<void(const QModelIndex &)> hacer;
};

}

void Teclado::alPulsarIntro(QAbstractItemView *vista, std::function<void(const QModelIndex &)> hacer)
{
    vista->installEventFilter(new Intro(vista, std::move(hacer)));
}
