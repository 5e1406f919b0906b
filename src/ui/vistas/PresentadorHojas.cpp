#include "ui/vistas/PresentadorHojas.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>

namespace {

// States that keep asking for each other would otherwise spin for ever.
constexpr int maximoDeVueltas = 50;

// The application's window under a stack of sheets: the first window that
// hangs on no other.
QWidget *ventanaDeFondo(QWidget &w)
{
    QWidget *v = w.window();
    while (v->parentWidget())
        v = v->parentWidget()->window();
    return v;
}

// Keeps one sheet to its rule while it is open: the room of the window of
// `sobre`, centred over the window the sheet hangs on. A sheet moved or
// resized this way is itself heard by the sheets over it, so a whole stack
// follows the window under it.
class Seguidor : public QObject
{
public:
    explicit Seguidor(QDialog &hoja) : QObject(&hoja), hoja(hoja)
    {
        setObjectName(nombre());
        hoja.installEventFilter(this);
    }

    static QString nombre() { return QStringLiteral("seguidorDeHoja"); }
    static Seguidor *de(QDialog &hoja)
    {
        return dynamic_cast<Seguidor *>(hoja.findChild<QObject *>(nombre(), Qt::FindDirectChildrenOnly));
    }

    void seguir(QWidget &medida)
    {
        sobre = &medida;
        // The page may have moved to another window since the last time.
        QList<QPointer<QWidget>> nuevas{medida.window()};
        if (QWidget *padre = hoja.parentWidget(); padre && padre->window() != medida.window())
            nuevas.append(padre->window());
        for (const QPointer<QWidget> &w : std::as_const(oidas))
            if (w && !nuevas.contains(w))
                w->removeEventFilter(this);
        for (const QPointer<QWidget> &w : std::as_const(nuevas))
            if (!oidas.contains(w))
                w->installEventFilter(this);
        oidas = nuevas;
        colocar();
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (objeto == &hoja ? evento->type() == QEvent::Show
                            : evento->type() == QEvent::Resize || evento->type() == QEvent::Move)
            colocar();
        return false;
    }

private:
    void colocar()
    {
        if (!sobre)
            return;
        hoja.resize(PresentadorHojas::tamanoPara(hoja, sobre->window()->size())
                        .boundedTo(ventanaDeFondo(*sobre)->size()));
        // Placed before it first shows too: where Qt puts a dialog that shows
        // for the first time is not always over the middle of the window
        // under it, and there it stayed until that window first changed.
        // Before it shows it has no frame yet: it is taken to get one like
        // the window's under it, and placed again as it shows.
        QWidget *padre = hoja.parentWidget();
        if (!padre)
            return;
        const QWidget *abajo = padre->window();
        const QRect debajo = abajo->frameGeometry();
        const QSize marco = hoja.isVisible() ? hoja.frameGeometry().size()
                                             : hoja.size() + debajo.size() - abajo->size();
        hoja.move(debajo.x() + (debajo.width() - marco.width()) / 2,
                  debajo.y() + (debajo.height() - marco.height()) / 2);
    }

    QDialog &hoja;
    QPointer<QWidget> sobre;
    QList<QPointer<QWidget>> oidas;
};

} // namespace

PresentadorHojas::PresentadorHojas(QWidget *ventana) : QObject(ventana), ventana(ventana)
{
    // The window may not be the top-level one yet (a page not yet placed):
    // its resizes are heard through whatever the page ends up in, below.
    ventana->installEventFilter(this);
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
    medir(*d, *ventana);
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

QSize PresentadorHojas::tamanoPara(const QDialog &hoja, QSize ventana)
{
    const QSize minimo = hoja.minimumSizeHint().expandedTo(hoja.minimumSize());
    const QSize limite = (ventana - QSize(2 * margen, 2 * margen)).expandedTo(minimo);
    // The content itself says whether it wants the room: an expanding policy
    // on the widget the sheet holds, not one that some list inside it has.
    Qt::Orientations crece;
    if (const QLayout *caja = hoja.layout()) {
        for (int i = 0; i < caja->count(); ++i)
            if (const QWidget *w = caja->itemAt(i)->widget())
                crece |= w->sizePolicy().expandingDirections();
    }
    QSize tam = hoja.sizeHint().expandedTo(minimo).boundedTo(limite);
    if (crece & Qt::Horizontal)
        tam.setWidth(limite.width());
    if (crece & Qt::Vertical)
        tam.setHeight(limite.height());
    return tam;
}

void PresentadorHojas::medir(QDialog &hoja, QWidget &sobre)
{
    Seguidor *seguidor = Seguidor::de(hoja);
    if (!seguidor)
        seguidor = new Seguidor(hoja);
    seguidor->seguir(sobre);
}

bool PresentadorHojas::eventFilter(QObject *objeto, QEvent *evento)
{
    // A page not yet placed when its sheet opened: its sheets follow the
    // window it is shown in.
    if (objeto == ventana && (evento->type() == QEvent::Show || evento->type() == QEvent::ParentChange)) {
        for (int n : pila)
            if (QDialog *d = registros[std::size_t(n)].dialogo)
                medir(*d, *ventana);
    }
    return QObject::eventFilter(objeto, evento);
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
