#include "tasks/vistas/BotonAvisos.h"

#include "tasks/Diario.h"
#include "tasks/vistas/PanelAvisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

// The bell sits in a 30 × 26 frame; the badge may stick out of its top-right
// corner by 3 to the right and 2 upwards, so the button reserves that room.
constexpr int anchoMarco = 30;
constexpr int altoMarco = 26;
constexpr int salidaDerecha = 3;
constexpr int salidaArriba = 2;
constexpr int ladoCampana = 17;

QFont letraInsignia()
{
    return Letra::sistema(10, QFont::Bold);
}

} // namespace

BotonAvisos::BotonAvisos(Diario &diario, Modelo &m, QWidget *padre) : QAbstractButton(padre), diario(diario), m(m)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &BotonAvisos::pulsar);
    connect(&diario, &Diario::cambiado, this, &BotonAvisos::releer);
    releer();
}

bool BotonAvisos::abierto() const
{
    return estaAbierto;
}

void BotonAvisos::ponerAbierto(bool abierto)
{
    if (abierto == estaAbierto)
        return;
    estaAbierto = abierto;
    if (abierto)
        abrirGlobo();
    else
        cerrarGlobo();
    Q_EMIT abiertoCambiado(abierto);
}

QString BotonAvisos::simbolo() const
{
    // The symbol follows running entries only, never failures.
    return diario.enMarcha() > 0 ? QStringLiteral("bell.badge") : QStringLiteral("bell");
}

QString BotonAvisos::insignia() const
{
    const int suma = diario.enMarcha() + diario.fallidas();
    return suma > 0 ? QString::number(suma) : QString();
}

QColor BotonAvisos::colorInsignia() const
{
    return diario.fallidas() > 0 ? Colores::naranja() : Colores::acento();
}

QSize BotonAvisos::sizeHint() const
{
    return {anchoMarco + salidaDerecha, altoMarco + salidaArriba};
}

void BotonAvisos::pulsar()
{
    // Every press marks the failures present now as seen, the closing one too.
    ponerAbierto(!estaAbierto);
    diario.darPorVisto();
}

void BotonAvisos::releer()
{
    const int enMarcha = diario.enMarcha();
    setToolTip(enMarcha == 0 ? QStringLiteral("Ver lo que ha pasado")
                             : QString::number(enMarcha) + QStringLiteral(" en marcha"));
    setAccessibleName(QStringLiteral("Avisos. %1 en marcha, %2 con problemas").arg(enMarcha).arg(diario.fallidas()));
    update();
}

void BotonAvisos::abrirGlobo()
{
    globo = new PanelAvisos(diario, m, this);
    globo->setWindowFlags(Qt::Popup);
    globo->installEventFilter(this);
    globo->adjustSize();
    // Below the bell, centred on it, and kept on its screen.
    const QPoint abajo = mapToGlobal(QPoint(anchoMarco / 2, height()));
    QPoint esquina(abajo.x() - globo->width() / 2, abajo.y());
    if (const QScreen *pantalla = screen()) {
        const QRect zona = pantalla->availableGeometry();
        esquina.setX(std::clamp(esquina.x(), zona.left(), std::max(zona.left(), zona.right() + 1 - globo->width())));
    }
    globo->move(esquina);
    globo->show();
}

void BotonAvisos::cerrarGlobo()
{
    if (globo) {
        globo->removeEventFilter(this);
        globo->hide();
        globo->deleteLater();
    }
    globo.clear();
}

bool BotonAvisos::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == globo) {
        if (evento->type() == QEvent::MouseButtonPress) {
            // A popup takes every press while it is open. A press on the bell
            // is the bell's: it closes the popover as a press, and must not
            // be played again on the bell to open it anew.
            const auto *raton = static_cast<QMouseEvent *>(evento);
            const QPoint aqui = mapFromGlobal(raton->globalPosition().toPoint());
            if (!globo->rect().contains(raton->position().toPoint()) && rect().contains(aqui)) {
                globo->setAttribute(Qt::WA_NoMouseReplay);
                pulsar();
                return true;
            }
        } else if (evento->type() == QEvent::Hide) {
            // Dismissed by a click elsewhere or Escape: closed, nothing seen.
            globo->removeEventFilter(this);
            globo->deleteLater();
            globo.clear();
            if (estaAbierto) {
                estaAbierto = false;
                Q_EMIT abiertoCambiado(false);
            }
        }
    }
    return QAbstractButton::eventFilter(objeto, evento);
}

void BotonAvisos::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect marco(0, salidaArriba, anchoMarco, altoMarco);
    const QRectF campana(marco.center().x() + 0.5 - ladoCampana / 2.0, marco.center().y() + 0.5 - ladoCampana / 2.0,
                         ladoCampana, ladoCampana);
    QColor tinta = Colores::texto();
    if (isDown())
        tinta = Colores::textoSecundario();
    Simbolos::pintar(p, campana, simbolo(), tinta);

    const QString numero = insignia();
    if (numero.isEmpty())
        return;
    const QFontMetrics medidas(letraInsignia());
    const int alto = medidas.height() + 2;
    const int ancho = std::max(alto, medidas.horizontalAdvance(numero) + 10);
    const QRect capsula(marco.right() + 1 + salidaDerecha - ancho, marco.top() - salidaArriba, ancho, alto);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(capsula), alto / 2.0, alto / 2.0);
    p.fillPath(forma, colorInsignia());
    p.setFont(letraInsignia());
    p.setPen(Qt::white);
    p.drawText(capsula, Qt::AlignCenter, numero);
}
