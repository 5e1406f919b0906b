/*
 * Puts the contact form and the legal text behind two exclusive buttons, with a link to the
 * product site when the settings hold a usable one. A click passes the button's id to
 * ponerPestana(), which restyles both buttons and replaces the widget below. Only the chosen page
 * exists at a time; the other is built when it is next chosen.
 */
#include "updates/vistas/VistaAyudaLegal.h"

#include "platform/Escritorio.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "updates/vistas/FormularioContacto.h"
#include "updates/vistas/TextoLegal.h"
#include "ui/vistas/Rotulo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

std::optional<QUrl> VistaAyudaLegal::web()
{
    const QString valor = QSettings().value(QStringLiteral("webProducto")).toString().trimmed();
    if (valor.isEmpty())
        return std::nullopt;
    // Accepts what a person might type, such as a host with no scheme. A local path also parses as
    // a valid URL but has no host, so the next test rejects it.
    QUrl url = QUrl::fromUserInput(valor);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Whatever scheme was given becomes https, and any user name or password is dropped; the
    // button shows only the host.
    url.setScheme(QStringLiteral("https"));
    url.setUserInfo({});
    return url;
}

VistaAyudaLegal::VistaAyudaLegal(QWidget *padre) : QWidget(padre), grupo(new QButtonGroup(this))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(4, 4, 4, 4);
    pila->setSpacing(14);

    auto *cabeza = new QVBoxLayout;
    cabeza->setSpacing(3);
    cabeza->addWidget(Rotulo::parrafo(QStringLiteral("Ayuda y legal"), Letra::titulo(), Colores::texto()));
    cabeza->addWidget(Rotulo::parrafo(QStringLiteral("Contacta con nosotros o consulta las condiciones de uso."),
                            Letra::pequena(), Colores::textoSecundario()));
    if (const auto sitio = web()) {
        auto *enlace = new QPushButton(sitio->host());
        enlace->setFlat(true);
        enlace->setFont(Letra::pequena());
        enlace->setCursor(Qt::PointingHandCursor);
        QPalette p = enlace->palette();
        p.setColor(QPalette::ButtonText, Colores::acento());
        enlace->setPalette(p);
        connect(enlace, &QPushButton::clicked, this, [url = *sitio] { Escritorio::actual().abrir(url); });
        cabeza->addWidget(enlace, 0, Qt::AlignLeft);
    }
    pila->addLayout(cabeza);

    // Two segments, side by side, one always chosen.
    auto *segmentos = new QWidget;
    segmentos->setMaximumWidth(380);
    auto *fila = new QHBoxLayout(segmentos);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    const QStringList nombres{QStringLiteral("Contacto"), QStringLiteral("Aviso legal y condiciones")};
    for (int i = 0; i < nombres.size(); ++i) {
        auto *b = new QPushButton(nombres.at(i));
        b->setCheckable(true);
        b->setFont(Letra::pequena());
        grupo->addButton(b, i);
        fila->addWidget(b, 1);
    }
    grupo->setExclusive(true);
    // idClicked comes from clicks, not from setChecked(), so ponerPestana() can check a button
    // without calling itself again.
    connect(grupo, &QButtonGroup::idClicked, this, &VistaAyudaLegal::ponerPestana);
    pila->addWidget(segmentos);

    lugar = new QVBoxLayout;
    lugar->setContentsMargins(0, 0, 0, 0);
    pila->addLayout(lugar);
    pila->addStretch(1);
    // Builds the first page. It takes effect only if elegida starts at something other than 0,
    // because an unchanged id returns at once.
    ponerPestana(0);
}

void VistaAyudaLegal::ponerPestana(int pestana)
{
    // Pressing the segment already chosen leaves the page alone, so a half-written message is not
    // lost.
    if (pestana == elegida)
        return;
    elegida = pestana;
    grupo->button(pestana)->setChecked(true);
    // The chosen segment is filled with the accent and its title is bold, so
    // it reads as chosen at a glance; the other keeps the plain button look.
    for (QAbstractButton *b : grupo->buttons()) {
        const bool es = grupo->id(b) == pestana;
        // Starts from the application's palette for buttons, not the button's current one, which
        // would carry the accent over to a segment no longer chosen.
        QPalette p = QApplication::palette(b);
        if (es) {
            p.setColor(QPalette::Button, Colores::acento());
            p.setColor(QPalette::ButtonText, Qt::white);
        }
        b->setPalette(p);
        QFont f = Letra::pequena();
        f.setBold(es);
        b->setFont(f);
    }
    if (actual) {
        lugar->removeWidget(actual);
        actual->hide();
        // Deletion waits for the event loop, so the old page is taken out of the layout and hidden
        // first; otherwise both would show for a moment.
        actual->deleteLater();
    }
    // A new form each time: what was typed before is not kept.
    actual = pestana == 0 ? static_cast<QWidget *>(new FormularioContacto) : new TextoLegal;
    lugar->addWidget(actual);
    actual->show();
}
