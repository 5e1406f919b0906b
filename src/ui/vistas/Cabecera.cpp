#include "ui/vistas/Cabecera.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "tasks/vistas/BotonAvisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/LineaRecortada.h"
#include "ui/vistas/TarjetaDispositivo.h"
#include "ui/vistas/TarjetaRed.h"
#include "ui/vistas/TiraAviso.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int entreBloques = 14;
constexpr int entrePiezas = 12;

// The name gives way, cut with "…", where the row is too narrow; the bell
// and the section's title keep their room.
QLabel *recortable(const QFont &fuente, const QString &nombre)
{
    auto *l = new LineaRecortada;
    l->setObjectName(nombre);
    l->setFont(fuente);
    return l;
}

QLabel *texto(const QFont &fuente, const QString &nombre)
{
    auto *l = new QLabel;
    l->setObjectName(nombre);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    return l;
}

void colorear(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

} // namespace

Cabecera::Cabecera(Modelo &m, Diario &diario, QWidget *padre)
    : QWidget(padre), m(m), dibujo(new QLabel), principal(recortable(Letra::boton(), QStringLiteral("principal"))),
      secundario(texto(Letra::pequena(), QStringLiteral("secundario"))), campana(new BotonAvisos(diario, m)),
      seccion(texto(Letra::titulo(), QStringLiteral("seccion"))), dispositivo(new TarjetaDispositivo(m)),
      red(new TarjetaRed), acceso(new TiraAviso(QString())), copia(new TiraAviso(QString()))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(entreBloques);

    fila = new QHBoxLayout;
    fila->setSpacing(entrePiezas);
    const int lado = QFontMetrics(Letra::boton()).height();
    dibujo->setFixedSize(lado, lado);
    dibujo->setObjectName(QStringLiteral("dibujo"));
    colorear(secundario, Colores::textoSecundario());
    fila->addWidget(dibujo, 0, Qt::AlignVCenter);
    fila->addWidget(principal, 0, Qt::AlignVCenter);
    fila->addWidget(secundario, 0, Qt::AlignVCenter);
    fila->addStretch();
    fila->addWidget(campana, 0, Qt::AlignVCenter);
    fila->addWidget(seccion, 0, Qt::AlignVCenter);
    // The line under the row, where the explanation goes when the row has
    // no room for it: under the fixed words, on one line.
    debajo = new QHBoxLayout;
    debajo->setContentsMargins(lado + entrePiezas, 0, 0, 0);
    auto *lineas = new QVBoxLayout;
    lineas->setSpacing(0);
    lineas->addLayout(fila);
    lineas->addLayout(debajo);
    pila->addLayout(lineas);

    dispositivo->setObjectName(QStringLiteral("tarjetaDispositivo"));
    red->setObjectName(QStringLiteral("tarjetaRed"));
    acceso->setObjectName(QStringLiteral("avisoAcceso"));
    copia->setObjectName(QStringLiteral("avisoCopia"));
    for (QWidget *bloque : {static_cast<QWidget *>(dispositivo), static_cast<QWidget *>(red),
                            static_cast<QWidget *>(acceso), static_cast<QWidget *>(copia)})
        pila->addWidget(bloque);

    // A device search changes many fields one after the other; the header is
    // read again once they have all changed.
    pendiente.setSingleShot(true);
    pendiente.setInterval(0);
    connect(&pendiente, &QTimer::timeout, this, &Cabecera::releer);
    connect(&m, &Modelo::cambiado, &pendiente, qOverload<>(&QTimer::start));
    releer();
}

void Cabecera::ponerSeccion(Seccion nueva)
{
    seccion->setText(nueva.titulo());
    resumen = nueva == Seccion::resumen;
    releer();
}

Cabecera::Forma Cabecera::forma() const
{
    return actual;
}

void Cabecera::releer()
{
    pendiente.stop();
    const auto &elegido = m.seleccionado();
    actual = !elegido ? Forma::sinIPhone : resumen ? Forma::completa : Forma::unaLinea;

    const bool unaLinea = actual != Forma::completa;
    for (QWidget *w : {static_cast<QWidget *>(dibujo), static_cast<QWidget *>(principal),
                       static_cast<QWidget *>(secundario), static_cast<QWidget *>(seccion)})
        w->setVisible(unaLinea);

    const int lado = dibujo->width();
    if (actual == Forma::sinIPhone) {
        dibujo->setPixmap(Simbolos::imagen(QStringLiteral("cable.connector.horizontal"), Colores::textoSecundario(), lado));
        principal->setText(QStringLiteral("Sin iPhone conectado"));
        colorear(principal, Colores::textoSecundario());
        secundario->setText(QStringLiteral("· esto funciona con lo que ya está en el ordenador"));
    } else if (actual == Forma::unaLinea) {
        dibujo->setPixmap(Simbolos::imagen(QStringLiteral("iphone.gen3"), Colores::acento(), lado));
        principal->setText(elegido->nombre);
        colorear(principal, Colores::texto());
        secundario->setText(QStringLiteral("· ") + Formato::tamano(elegido->libresBytes) + QStringLiteral(" libres"));
    }

    // Which part gives way on a narrow line: the name before the free space
    // after it. With no iPhone nothing does: the explanation goes under the
    // fixed words instead.
    const bool sinIPhone = actual == Forma::sinIPhone;
    principal->setMinimumWidth(sinIPhone ? principal->sizeHint().width() : 0);
    // Without an iPhone the row does not hold out for the explanation's room:
    // where it lacks it, the explanation goes on a line of its own.
    secundario->setMinimumWidth(sinIPhone ? 1 : secundario->sizeHint().width());

    acomodar();

    const bool completa = actual == Forma::completa;
    dispositivo->setVisible(completa);
    if (completa)
        dispositivo->mostrar(*elegido, m.dispositivos().size() >= 2);

    const bool conRed = completa && m.red().has_value();
    red->setVisible(conRed);
    if (conRed)
        red->mostrar(*m.red());

    const auto textoAcceso = completa ? m.avisoAcceso() : std::nullopt;
    acceso->setVisible(textoAcceso.has_value());
    acceso->setTexto(textoAcceso.value_or(QString()));

    const auto textoCopia = completa ? m.avisoCopia() : std::nullopt;
    copia->setVisible(textoCopia.has_value());
    copia->setTexto(textoCopia.value_or(QString()));
}

void Cabecera::resizeEvent(QResizeEvent *evento)
{
    QWidget::resizeEvent(evento);
    acomodar();
}

void Cabecera::acomodar()
{
    // The row as one line: every piece at its whole width.
    const int enUnaLinea = dibujo->width() + principal->sizeHint().width() + secundario->sizeHint().width()
                           + campana->sizeHint().width() + seccion->sizeHint().width() + 4 * entrePiezas;
    const bool abajo = actual == Forma::sinIPhone && enUnaLinea > width();
    if (abajo == explicacionDebajo)
        return;
    explicacionDebajo = abajo;
    fila->removeWidget(secundario);
    debajo->removeWidget(secundario);
    if (abajo)
        debajo->addWidget(secundario);
    else
        fila->insertWidget(fila->indexOf(principal) + 1, secundario, 0, Qt::AlignVCenter);
}
