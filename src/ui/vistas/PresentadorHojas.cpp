#include "ui/vistas/PresentadorHojas.h"

#include <QDialog>

namespace {

// States that keep asking for each other would otherwise spin for ever.
constexpr int maximoDeVueltas = 50;

} // namespace

PresentadorHojas::PresentadorHojas(QWidget *ventana) : QObject(ventana), ventana(ventana)
{
}

PresentadorHojas::~PresentadorHojas() = default;

int PresentadorHojas::anadir(Hoja hoja)
{
    registros.push_back({std::move(hoja), {}, nullptr, {}});
    return int(registros.size()) - 1;
}

void PresentadorHojas::repasar()
{
    // Opening or closing a dialog may change the very states being read;
    // such a change is read in another round once this one ends.
    if (repasando) {
        otraVez = true;
        return;
    }
    repasando = true;
    int vueltas = 0;
    do {
        otraVez = false;
        pasada();
    } while (otraVez && ++vueltas < maximoDeVueltas);
    if (otraVez)
        qWarning("Las hojas de la ventana no se asientan");
    repasando = false;
}

void PresentadorHojas::pasada()
{
    for (int k = int(pila.size()) - 1; k >= 0; --k) {
        if (k >= pila.size())
            continue;
        const int n = pila.at(k);
        const Registro &r = registros[std::size_t(n)];
        const bool quiere = r.hoja.mostrar();
        const bool otroElemento = quiere && r.hoja.identidad && r.hoja.identidad() != r.identidadAbierta;
        if (!quiere || otroElemento)
            cerrarCallado(n);
    }
    if (enPausa)
        return;
    for (int n = 0; n < int(registros.size()); ++n) {
        if (!registros[std::size_t(n)].crudo && registros[std::size_t(n)].hoja.mostrar())
            abrir(n);
    }
}

void PresentadorHojas::abrir(int numero)
{
    QWidget *padre = pila.isEmpty() ? ventana : registros[std::size_t(pila.last())].crudo;
    Registro &r = registros[std::size_t(numero)];
    QDialog *d = r.hoja.construir ? r.hoja.construir(padre) : nullptr;
    if (!d) {
        r.hoja.reiniciar();
        return;
    }
    d->setWindowModality(Qt::WindowModal);
    r.dialogo = d;
    r.crudo = d;
    r.identidadAbierta = r.hoja.identidad ? r.hoja.identidad() : QString();
    pila.append(numero);
    connect(d, &QDialog::finished, this, [this, numero, d] { alTerminar(numero, d); });
    connect(d, &QObject::destroyed, this, [this, numero, d] { alDesaparecer(numero, d); });
    d->open();
}

void PresentadorHojas::cerrarCallado(int numero)
{
    while (!pila.isEmpty() && pila.last() != numero)
        cerrarCallado(pila.last());
    Registro &r = registros[std::size_t(numero)];
    QDialog *d = r.crudo;
    pila.removeAll(numero);
    r.dialogo = nullptr;
    r.crudo = nullptr;
    if (!d)
        return;
    d->disconnect(this);
    d->done(QDialog::Rejected);
    d->deleteLater();
}

void PresentadorHojas::alTerminar(int numero, QDialog *dialogo)
{
    Registro &r = registros[std::size_t(numero)];
    if (r.crudo != dialogo)
        return;
    while (!pila.isEmpty() && pila.last() != numero)
        cerrarCallado(pila.last());
    pila.removeAll(numero);
    r.dialogo = nullptr;
    r.crudo = nullptr;
    dialogo->disconnect(this);
    dialogo->deleteLater();
    r.hoja.reiniciar();
    repasar();
}

void PresentadorHojas::alDesaparecer(int numero, QDialog *dialogo)
{
    // Destroyed without being closed (by whoever owned it): it is gone all
    // the same, so its state goes back as for any other way of closing it.
    Registro &r = registros[std::size_t(numero)];
    if (r.crudo != dialogo)
        return;
    pila.removeAll(numero);
    r.dialogo = nullptr;
    r.crudo = nullptr;
    r.hoja.reiniciar();
    repasar();
}

void PresentadorHojas::cerrarTodo()
{
    enPausa = true;
    while (!pila.isEmpty())
        cerrarCallado(pila.first());
}

void PresentadorHojas::reanudar()
{
    enPausa = false;
    repasar();
}

QDialog *PresentadorHojas::abierta(int numero) const
{
    if (numero < 0 || numero >= int(registros.size()))
        return nullptr;
    return registros[std::size_t(numero)].dialogo;
}

QList<QDialog *> PresentadorHojas::abiertas() const
{
    QList<QDialog *> lista;
    for (int n : pila)
        if (QDialog *d = registros[std::size_t(n)].dialogo)
            lista.append(d);
    return lista;
}
