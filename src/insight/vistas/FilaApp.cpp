#include "insight/vistas/FilaApp.h"

#include "insight/vistas/FlujoChips.h"
#include "insight/vistas/VistaIconoApp.h"
#include "insight/vistas/TextoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFont monoespaciada(qreal tamano)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(int(tamano));
    return f;
}

QPixmap simbolo(const QString &nombre, const QColor &color, int lado)
{
    return Simbolos::imagen(nombre, color, lado);
}

} // namespace

FilaApp::FilaApp(AppConPermisos app, const QString &carpetaIconos, bool abierta, std::function<void()> pulsar,
                 QWidget *padre)
    : QWidget(padre), datos(std::move(app)), estaAbierta(abierta), alPulsar(std::move(pulsar))
{
    setObjectName(QStringLiteral("fila:") + datos.id);
    columna = new QVBoxLayout(this);
    columna->setContentsMargins(14, 11, 14, 11);
    columna->setSpacing(9);
    columna->addWidget(cabecera(carpetaIconos));
    rehacerCuerpo();
}

QString FilaApp::textoRastreo() const
{
    if (!datos.rastrea)
        return {};
    if (datos.dominios > 0)
        return QStringLiteral("Te rastrea · ") + QString::number(datos.dominios) + QStringLiteral(" servidores de publicidad");
    return QStringLiteral("Te rastrea para publicidad");
}

QWidget *FilaApp::cabecera(const QString &carpetaIconos)
{
    auto *boton = new QPushButton(this);
    boton->setObjectName(QStringLiteral("cabecera"));
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setAccessibleName(datos.nombre);
    boton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    connect(boton, &QPushButton::clicked, this, [this] {
        if (alPulsar)
            alPulsar();
    });

    auto *fila = new QHBoxLayout(boton);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(new VistaIconoApp(datos.id, carpetaIconos, boton));

    auto *nombres = new QVBoxLayout;
    nombres->setSpacing(2);
    QLabel *nombre = textoPlano(datos.nombre, Letra::boton(), Colores::texto(), boton);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombres->addWidget(nombre);
    if (datos.rastrea) {
        auto *linea = new QHBoxLayout;
        linea->setSpacing(5);
        auto *ojo = new QLabel(boton);
        ojo->setPixmap(simbolo(QStringLiteral("eye.trianglebadge.exclamationmark"), Colores::naranja(), 15));
        linea->addWidget(ojo);
        QLabel *rastreo = textoPlano(textoRastreo(), Letra::pequena(), Colores::naranja(), boton);
        rastreo->setObjectName(QStringLiteral("rastreo"));
        linea->addWidget(rastreo);
        linea->addStretch(1);
        nombres->addLayout(linea);
    }
    fila->addLayout(nombres, 1);

    if (!datos.delicados.isEmpty()) {
        const QString n = QString::number(datos.delicados.size());
        QLabel *insignia = textoPlano(n, Letra::sistema(12, QFont::Bold), Qt::white, boton);
        insignia->setObjectName(QStringLiteral("insignia"));
        insignia->setToolTip(n + QStringLiteral(" permisos de los que dan más poder"));
        insignia->setContentsMargins(7, 2, 7, 2);
        insignia->setAlignment(Qt::AlignCenter);
        const int alto = insignia->sizeHint().height();
        insignia->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: %2px; }")
                                    .arg(Colores::naranja().name())
                                    .arg(alto / 2));
        fila->addWidget(insignia);
    }
    chevron = new QLabel(boton);
    chevron->setObjectName(QStringLiteral("chevron"));
    fila->addWidget(chevron);

    for (QWidget *hijo : boton->findChildren<QWidget *>())
        hijo->setAttribute(Qt::WA_TransparentForMouseEvents);
    boton->setMinimumHeight(fila->sizeHint().height());
    return boton;
}

void FilaApp::ponerAbierta(bool abierta)
{
    if (estaAbierta == abierta)
        return;
    estaAbierta = abierta;
    rehacerCuerpo();
}

void FilaApp::rehacerCuerpo()
{
    const QString nombreChevron = estaAbierta ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    chevron->setPixmap(simbolo(nombreChevron, Colores::textoTerciario(), 14));
    chevron->setProperty("simbolo", nombreChevron);

    delete cuerpo;
    cuerpo = new QWidget(this);
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    auto *c = new QVBoxLayout(cuerpo);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(9);

    const bool recortar = !estaAbierta && datos.permisos.size() > chipsCerrada;
    const QStringList chips = recortar ? datos.permisos.mid(0, chipsCerrada) : datos.permisos;
    if (!chips.isEmpty())
        c->addWidget(new FlujoChips(chips, cuerpo));
    if (recortar) {
        QLabel *mas = textoPlano(QStringLiteral("y ") + QString::number(datos.permisos.size() - chipsCerrada)
                                + QStringLiteral(" más…"),
                            Letra::pequena(), Colores::textoTerciario(), cuerpo);
        mas->setObjectName(QStringLiteral("mas"));
        c->addWidget(mas);
    }
    if (estaAbierta && !datos.listaDominios.isEmpty()) {
        auto *servidores = new QWidget(cuerpo);
        servidores->setObjectName(QStringLiteral("servidores"));
        auto *s = new QVBoxLayout(servidores);
        s->setContentsMargins(0, 2, 0, 0);
        s->setSpacing(4);
        s->addWidget(textoPlano(QStringLiteral("A dónde manda tus datos para publicidad"), Letra::pequena(),
                           Colores::textoSecundario(), servidores));
        for (const QString &d : datos.listaDominios) {
            QLabel *l = textoPlano(QStringLiteral("· ") + d, monoespaciada(12), Colores::textoSecundario(), servidores);
            l->setObjectName(QStringLiteral("servidor"));
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            s->addWidget(l);
        }
        c->addWidget(servidores);
    }
    if (estaAbierta) {
        QLabel *id = textoPlano(datos.id, monoespaciada(11), Colores::textoTerciario(), cuerpo);
        id->setObjectName(QStringLiteral("identificador"));
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        c->addWidget(id);
    }
    cuerpo->setVisible(c->count() > 0);
    columna->addWidget(cuerpo);
}

void FilaApp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    p.fillPath(forma, Colores::fondoControl());
    if (conBorde()) {
        p.setPen(QPen(Colores::conOpacidad(Colores::naranja(), 0.4), 1));
        p.drawPath(forma);
    }
}
