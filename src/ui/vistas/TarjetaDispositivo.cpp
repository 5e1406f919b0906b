/*
 * Lays out the card of one device and fills it from two sources: the device passed in gives the
 * name, detail line, charge and space, while the model gives battery health, cycles and the list
 * for the picker. The constructor builds every widget once, and each later refresh goes through
 * one method that rewrites their contents in place. A choice in the picker goes only to the model;
 * nothing here redraws the card for it, so the owner has to call for a refresh.
 */
#include "ui/vistas/TarjetaDispositivo.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/LineaRecortada.h"
#include "ui/vistas/Medidor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int margen = 24;
constexpr int entreFilas = 16;
constexpr int ladoIcono = 46;
constexpr int entreMedidores = 30;

// The name and the detail line are cut with "…" rather than widen the card.
QLabel *recortable(const QFont &fuente, const QColor &color = {})
{
    auto *l = new LineaRecortada;
    l->setFont(fuente);
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    return l;
}

// Expects a whole percentage, so 85 becomes "85%"; the gauges take the same value divided by 100.
QString porCiento(int valor)
{
    return QString::number(valor) + QLatin1Char('%');
}

} // namespace

TarjetaDispositivo::TarjetaDispositivo(Modelo &m, QWidget *padre)
    : Tarjeta(padre), m(m), nombre(recortable(Letra::titulo())), detalle(recortable(Letra::normal(), Colores::textoSecundario())),
      selector(new QComboBox),
      bateria(new Medidor(QStringLiteral("battery.50"), QStringLiteral("Batería"), QStringLiteral("—"))),
      espacio(new Medidor(QStringLiteral("internaldrive"), QStringLiteral("Espacio libre"), QStringLiteral("—"))),
      salud(new Medidor(QStringLiteral("heart.text.square"), QStringLiteral("Salud de la batería"), QStringLiteral("—")))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(margen, margen, margen, margen);
    pila->setSpacing(entreFilas);

    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(16);
    auto *icono = new QLabel;
    icono->setFixedSize(ladoIcono, ladoIcono);
    icono->setPixmap(Simbolos::imagen(QStringLiteral("iphone.gen3"), Colores::acento(), ladoIcono));
    arriba->addWidget(icono, 0, Qt::AlignVCenter);
    auto *lineas = new QVBoxLayout;
    lineas->setSpacing(3);
    lineas->addWidget(nombre);
    lineas->addWidget(detalle);
    // The stretch of 1 gives the text lines all the width left by the icon and the picker, so they
    // are the part that is cut when room runs out.
    arriba->addLayout(lineas, 1);
    selector->setObjectName(QStringLiteral("selector"));
    selector->setFixedWidth(anchoSelector);
    selector->setFont(Letra::normal());
    arriba->addWidget(selector, 0, Qt::AlignVCenter);
    pila->addLayout(arriba);

    auto *medidores = new QHBoxLayout;
    medidores->setSpacing(entreMedidores);
    bateria->setObjectName(QStringLiteral("bateria"));
    espacio->setObjectName(QStringLiteral("espacio"));
    salud->setObjectName(QStringLiteral("salud"));
    for (Medidor *medidor : {bateria, espacio, salud})
        medidores->addWidget(medidor, 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps the gauges together at the left, also when the health
    // one is hidden.
    medidores->addStretch();
    pila->addLayout(medidores);

    nombre->setObjectName(QStringLiteral("nombre"));
    detalle->setObjectName(QStringLiteral("detalle"));

    // Only a choice the user makes moves the selection; refilling the list does not.
    connect(selector, &QComboBox::activated, this, [this](int indice) {
        // Inside the constructor a bare `m` names the parameter, which the lambda does not
        // capture; `this->m` reaches the member, which stays usable after the constructor ends.
        this->m.elegir(selector->itemData(indice).toString());
    });
}

// Safe to call again for the same or another device, since each call sets every part anew. The
// picker is refilled only while it is shown.
void TarjetaDispositivo::mostrar(const Dispositivo &d, bool varios)
{
    nombre->setText(d.nombre);
    QString linea = d.modelo() + QStringLiteral(" · iOS ") + d.sistema;
    // Tests that a capacity is known, not that it is above zero; when it is unknown the line ends
    // at the iOS version.
    if (d.totalBytes)
        linea += QStringLiteral(" · ") + Formato::tamano(d.totalBytes) + QStringLiteral(" de capacidad");
    detalle->setText(linea);

    selector->setVisible(varios);
    if (varios)
        llenarSelector();

    mostrarBateria(d);
    mostrarEspacio(d);
    mostrarSalud();
}

void TarjetaDispositivo::mostrarBateria(const Dispositivo &d)
{
    // The symbol follows the charging flag alone, not the level.
    bateria->setIcono(d.cargando ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.50"));
    bateria->setTitulo(d.cargando ? QStringLiteral("Batería (cargando)") : QStringLiteral("Batería"));
    // An unknown level shows a dash and an empty proportion instead of 0%. A known one is scaled
    // and coloured: 20 gives 0.2 in green, 19 gives 0.19 in red.
    if (d.bateria) {
        bateria->setTexto(porCiento(*d.bateria));
        bateria->setProporcion(*d.bateria / 100.0);
        bateria->setColor(*d.bateria >= 20 ? Colores::verde() : Colores::rojo());
    } else {
        bateria->setTexto(QStringLiteral("—"));
        bateria->setProporcion(std::nullopt);
    }
}

void TarjetaDispositivo::mostrarEspacio(const Dispositivo &d)
{
    espacio->setTexto(Formato::tamano(d.libresBytes));
    // The gauge fills with the space used although its text gives the space free: 128 in total
    // with 32 free gives 0.75. It stays without a proportion unless both figures are known, and
    // the test for a total above zero avoids a division by zero.
    std::optional<double> usado;
    if (d.libresBytes && d.totalBytes && *d.totalBytes > 0)
        usado = double(*d.totalBytes - *d.libresBytes) / double(*d.totalBytes);
    espacio->setProporcion(usado);
    // Red starts above 92% used, so 7 free of 100 is red and 10 free is blue. An unknown
    // proportion is blue as well.
    espacio->setColor(usado && *usado > 0.92 ? Colores::rojo() : Colores::azul());
    espacio->setPie(d.totalBytes ? std::optional(QStringLiteral("de ") + Formato::tamano(d.totalBytes)) : std::nullopt);
}

// Takes its figures from the model, not from the device being shown. Without a health value the
// whole gauge is hidden, and the early return leaves its old contents unseen.
void TarjetaDispositivo::mostrarSalud()
{
    const auto valor = m.bateriaSalud();
    salud->setVisible(valor.has_value());
    if (!valor)
        return;
    salud->setTexto(porCiento(*valor));
    salud->setProporcion(*valor / 100.0);
    // 80 is still green; 79 turns orange.
    salud->setColor(*valor >= 80 ? Colores::verde() : Colores::naranja());
    const auto ciclos = m.bateriaCiclos();
    salud->setPie(ciclos ? std::optional(Formato::concuerda(*ciclos, "%n ciclo", "%n ciclos")) : std::nullopt);
}

void TarjetaDispositivo::llenarSelector()
{
    // Clearing, adding and setting the index all change the current entry; the blocker keeps the
    // combo box's signals quiet until this method returns.
    const QSignalBlocker callado(selector);
    // Refilled only when the list changed, so that a refresh of the model
    // does not close the list while the user has it open.
    bool igual = selector->count() == m.dispositivos().size();
    // Compares id and name position by position, so a renamed device or a new order also counts as
    // a change. The size is compared first, which keeps `at(i)` within range.
    for (int i = 0; igual && i < selector->count(); ++i) {
        const Dispositivo &d = m.dispositivos().at(i);
        igual = selector->itemData(i).toString() == d.id && selector->itemText(i) == d.nombre;
    }
    if (!igual) {
        selector->clear();
        for (const Dispositivo &d : m.dispositivos())
            selector->addItem(d.nombre, d.id);
    }
    const QString elegido = m.seleccionado() ? m.seleccionado()->id : QString();
    // Done even when the list was not refilled, because the selection may have moved in the model
    // alone. An id that is not in the list gives -1, which leaves no entry current.
    selector->setCurrentIndex(selector->findData(elegido));
}
