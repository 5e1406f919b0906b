#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// One user default, observed: every instance bound to the same key hears a
// write made through any of them at once, so a switch and whatever follows
// that setting always agree. Read and written on the GUI thread.
class Preferencia : public QObject
{
    Q_OBJECT
public:
    Preferencia(QString clave, QVariant porDefecto, QObject *padre = nullptr);
    ~Preferencia() override;

    QString clave() const { return nombre; }
    QVariant valor() const { return actual; }
    bool activada() const { return actual.toBool(); }

    void ponerValor(const QVariant &valor);

Q_SIGNALS:
    void cambiado();

private:
    QVariant leer() const;
    void releer();

    QString nombre;
    QVariant porDefecto;
    QVariant actual;
};
