#include "ventana/VistaFaltanHerramientas.h"

#include "core/Herramientas.h"
#include "core/Texto.h"
#include "platform/Entorno.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 16;
constexpr int ladoSimbolo = 54;
constexpr int anchoTexto = 520;
constexpr int margenOrdenes = 10;

void colorear(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

// mvt-ios as a terminal takes it: under the home folder written from "~",
// quoted where the shell would split or expand it.
QString ordenMvt(const QString &hallado)
{
    if (hallado.isEmpty())
        return QStringLiteral("~/.local/bin/mvt-ios");
    const QString casa = Entorno::home() + QLatin1Char('/');
    static const QRegularExpression llano(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    const auto citar = [](const QString &ruta) {
        return llano.match(ruta).hasMatch() ? ruta : Texto::citarShell(ruta);
    };
    if (hallado.startsWith(casa))
        return QStringLiteral("~/") + citar(hallado.mid(casa.size()));
    return citar(hallado);
}

} // namespace

VistaFaltanHerramientas::VistaFaltanHerramientas(const QStringList &falta, const QStringList &paraEspias,
                                                 const HerramientasHalladas &yaHay, QWidget *padre)
    : QWidget(padre), texto(new QLabel), espias(new QLabel), consejo(new QLabel), ordenes(new QLabel)
{
    auto *columna = new QVBoxLayout(this);
    columna->setSpacing(separacion);
    columna->addStretch(1);

    auto *simbolo = new QLabel;
    simbolo->setPixmap(Simbolos::icono(QStringLiteral("wrench.and.screwdriver"), Colores::naranja())
                           .pixmap(QSize(ladoSimbolo, ladoSimbolo)));
    columna->addWidget(simbolo, 0, Qt::AlignHCenter);

    auto *titulo = new QLabel(QStringLiteral("Falta una pieza"));
    titulo->setFont(Letra::titulo());
    columna->addWidget(titulo, 0, Qt::AlignHCenter);

    for (QLabel *l : {texto, espias}) {
        l->setFont(Letra::normal());
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
        l->setMaximumWidth(anchoTexto);
        colorear(l, Colores::textoSecundario());
        // A wrapping label only gets its height for the width it is given when
        // its row lets it take that width; centred alone it would be cut short.
        QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
        politica.setHeightForWidth(true);
        l->setSizePolicy(politica);
        auto *fila = new QHBoxLayout;
        fila->addStretch(1);
        fila->addWidget(l, 100);
        fila->addStretch(1);
        columna->addLayout(fila);
    }
    espias->setObjectName(QStringLiteral("espias"));

    // Nobody here installs it for the person: the page says how, in the
    // words a terminal takes, ready to copy.
    consejo->setFont(Letra::pequena());
    consejo->setTextFormat(Qt::PlainText);
    // One line: centred alone in its row, a wrapping label would be cut short.
    consejo->setAlignment(Qt::AlignHCenter);
    colorear(consejo, Colores::textoSecundario());
    columna->addWidget(consejo, 0, Qt::AlignHCenter);

    ordenes->setObjectName(QStringLiteral("ordenes"));
    ordenes->setFont(Letra::registro());
    ordenes->setTextFormat(Qt::PlainText);
    ordenes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ordenes->setContentsMargins(margenOrdenes, margenOrdenes, margenOrdenes, margenOrdenes);
    QPalette fondo = ordenes->palette();
    fondo.setColor(QPalette::Window, Colores::fondoControl());
    ordenes->setPalette(fondo);
    ordenes->setAutoFillBackground(true);
    columna->addWidget(ordenes, 0, Qt::AlignHCenter);

    columna->addStretch(1);
    ponerFalta(falta, paraEspias, yaHay);
}

void VistaFaltanHerramientas::ponerFalta(const QStringList &falta, const QStringList &paraEspias,
                                         const HerramientasHalladas &yaHay)
{
    nombres = falta;
    texto->setText(explicacion(falta));
    espias->setText(explicacionEspias(paraEspias));
    espias->setVisible(!espias->text().isEmpty());
    const QStringList lineas = instalar(falta, paraEspias, yaHay);
    // The pronoun stands for the pieces named above, however many commands they take.
    consejo->setText(falta.size() + paraEspias.size() > 1
                         ? QStringLiteral("Para instalarlas, escribe esto en un terminal y vuelve a abrir la app:")
                         : QStringLiteral("Para instalarla, escribe esto en un terminal y vuelve a abrir la app:"));
    ordenes->setText(lineas.join(QLatin1Char('\n')));
    consejo->setVisible(!lineas.isEmpty());
    ordenes->setVisible(!lineas.isEmpty());
}

QStringList VistaFaltanHerramientas::instalar(const QStringList &falta, const QStringList &paraEspias,
                                              const HerramientasHalladas &yaHay)
{
    const bool pymobile = falta.contains(QStringLiteral("pymobiledevice3"));
    const bool mvt = paraEspias.contains(QLatin1String(Herramientas::kMvt));
    QStringList lineas;
    if (falta.contains(QStringLiteral("libimobiledevice")))
        lineas << QStringLiteral("sudo apt-get install libimobiledevice-utils usbmuxd");
    if ((pymobile || mvt) && !yaHay.pipx)
        lineas << QStringLiteral("sudo apt-get install pipx");
    if (pymobile)
        lineas << QStringLiteral("pipx install pymobiledevice3");
    if (mvt)
        lineas << QStringLiteral("pipx install mvt");
    // The lists come over the network, by mvt itself, once it is there. By
    // its whole path: pipx puts it in ~/.local/bin, which a login adds to
    // PATH only when the folder was already there; one found elsewhere is
    // named where it is.
    if (paraEspias.contains(QLatin1String(Herramientas::kListasMvt)))
        lineas << ordenMvt(yaHay.mvtIos) + QStringLiteral(" download-iocs");
    return lineas;
}

QString VistaFaltanHerramientas::explicacionEspias(const QStringList &paraEspias)
{
    const bool mvt = paraEspias.contains(QLatin1String(Herramientas::kMvt));
    const bool listas = paraEspias.contains(QLatin1String(Herramientas::kListasMvt));
    if (mvt && listas)
        return QStringLiteral("Para buscar programas espía hacen falta también mvt y sus listas.");
    if (mvt)
        return QStringLiteral("Para buscar programas espía hace falta también mvt.");
    if (listas)
        return QStringLiteral("Para buscar programas espía hacen falta también las listas de mvt.");
    return {};
}

QString VistaFaltanHerramientas::explicacion(const QStringList &falta)
{
    return QStringLiteral("Esta app se apoya en ") + falta.join(QStringLiteral(" y "))
           + QStringLiteral(", que no encuentro en el ordenador.");
}
