#include "core/Preferencia.h"

#include <QSettings>

namespace {

// QSettings tells nobody of a write, so the live instances are kept here and
// told by whichever of them writes. GUI thread only.
QList<Preferencia *> &vivas()
{
    static QList<Preferencia *> lista;
    return lista;
}

} // namespace

Preferencia::Preferencia(QString clave, QVariant porDefecto, QObject *padre)
    : QObject(padre), nombre(std::move(clave)), porDefecto(std::move(porDefecto))
{
    actual = leer();
    vivas().append(this);
}

Preferencia::~Preferencia()
{
    vivas().removeOne(this);
}

void Preferencia::ponerValor(const QVariant &valor)
{
    QSettings().setValue(nombre, valor);
    // A copy: a listener may create or destroy instances while it is told.
    const QList<Preferencia *> ahora = vivas();
    for (Preferencia *p : ahora)
        if (p->nombre == nombre && vivas().contains(p))
            p->releer();
}

QVariant Preferencia::leer() const
{
    // An INI file hands every value back as text; the default's type says
    // what it was, so that "false" read back equals the default false.
    QVariant v = QSettings().value(nombre, porDefecto);
    if (porDefecto.isValid() && v.metaType() != porDefecto.metaType() && !v.convert(porDefecto.metaType()))
        return porDefecto;
    return v;
}

void Preferencia::releer()
{
    const QVariant leido = leer();
    if (leido == actual)
        return;
    actual = leido;
    Q_EMIT cambiado();
}
