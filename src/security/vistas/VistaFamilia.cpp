/*
 * Builds one column of blocks, some fixed at construction and two rebuilt on each repaint: the
 * protection card and the locator card. Showing the page runs comprobar(), which takes the backup
 * mark from the model and asks the task for the other two over the cable, waiting if the task is
 * busy; the locator test runs from its own button. Answers are stored in members, then cambiado is
 * emitted and pintar() redraws from those members, so state has to be set before the signal. The
 * task's callbacks hold a QPointer, since the page may be gone when an answer arrives.
 */
#include "security/vistas/VistaFamilia.h"

#include "core/Modelo.h"
#include "platform/Escritorio.h"
#include "security/CuandoLibre.h"
#include "security/vistas/Caja.h"
#include "security/vistas/Rotulo.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Rejilla.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The card comes back without a parent, and its inner column through `contenido` for the caller to
// fill. The layout the card is added to gives it its parent.
Caja *tarjeta(int espacio, QVBoxLayout **contenido)
{
    auto *caja = new Caja(14);
    *contenido = Rotulo::columna(caja, espacio, {20, 20, 20, 20});
    return caja;
}

QLabel *pie(const QString &texto)
{
    return Rotulo::parrafo(texto, Letra::pequena(), Colores::textoSecundario());
}

// The number of a theft step in its tinted circle.
class Numero : public QWidget
{
public:
    // The fixed square is what makes the ellipse drawn over the whole rect() a circle.
    explicit Numero(int n) : n(n) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colores::conOpacidad(Colores::acento(), 0.15));
        p.drawEllipse(QRectF(rect()));
        p.setFont(Letra::sistema(13, QFont::Bold));
        p.setPen(Colores::acento());
        p.drawText(rect(), Qt::AlignCenter, QString::number(n));
    }

private:
    int n;
};

} // namespace

const QString VistaFamilia::kClaveBuscarWeb = QStringLiteral("buscarEnLaWeb");

// The two bare widgets hold the places of the changing blocks. pintar() swaps them for real ones,
// so they must be in the column before it first runs at the end of this constructor.
VistaFamilia::VistaFamilia(Modelo &m, Avisar aviso, QWidget *padre) : QWidget(padre), m(m), avisar(std::move(aviso))
{
    pila = Rotulo::columna(this, 22, {4, 4, 4, 4});
    pila->addWidget(intro());
    bloqueProteccion = new QWidget;
    pila->addWidget(bloqueProteccion);
    pila->addWidget(localizacion());
    bloqueTest = new QWidget;
    pila->addWidget(bloqueTest);
    pila->addWidget(antirrobo());
    pila->addWidget(parental());
    // Needs `this->`: the constructor's parameter of the same name hides the method.
    pila->addWidget(this->aviso());
    connect(this, &VistaFamilia::cambiado, this, &VistaFamilia::pintar);
    // The backup mark and the device-bound blocks follow the selection.
    connect(&m, &Modelo::cambiado, this, [this] {
        // Written `this->m` because plain `m` would name the constructor's parameter, which the
        // lambda does not capture. This path only refreshes the backup mark and repaints; it
        // starts no cable reading.
        const bool copia = copiaAlDia(this->m.diasDesdeLaCopia());
        if (copia != proteccion.copia)
            proteccion.copia = copia;
        pintar();
    });
    pintar();
}

// The limit is exclusive: 29 days gives true, 30 gives false. An unknown age also gives false, so
// a backup nobody can date is not shown as recent.
bool VistaFamilia::copiaAlDia(std::optional<int> dias)
{
    return dias && *dias < 30;
}

// Read from the settings at each call, so a changed address counts from the next press without
// rebuilding the buttons that use it.
QString VistaFamilia::direccionBuscarWeb()
{
    return QSettings().value(kClaveBuscarWeb, QStringLiteral("https://www.icloud.com/find")).toString();
}

void VistaFamilia::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // A window coming back from the dock is not the page being shown again.
    if (!evento->spontaneous())
        comprobar();
}

// Refreshes the three marks. The backup one is known at once; the other two need a cable reading,
// which may start now, start later, or already be under way. Each way out emits cambiado, so the
// page is repainted whatever happened.
void VistaFamilia::comprobar()
{
    const auto &s = m.seleccionado();
    if (!s) {
        // With no iPhone selected, the two marks read over the cable go off instead of keeping the
        // last answer.
        proteccion.buscar = false;
        proteccion.codigo = false;
        Q_EMIT cambiado();
        return;
    }
    // Done before the early return below, so the backup mark is brought up to date even while a
    // reading is running or waiting.
    proteccion.copia = copiaAlDia(m.diasDesdeLaCopia());
    // One reading at a time: showing the page again while one is running or queued must not add a
    // second.
    if (leyendoProteccion || aguardaTarea) {
        Q_EMIT cambiado();
        return;
    }
    // The id is copied because the reading may start, and its answer arrive, after the selection
    // has changed. Comparing ids later tells whether it is still the same iPhone.
    const QString udid = s->id;
    QPointer<VistaFamilia> yo(this);
    auto leer = [yo, udid] {
        if (!yo)
            return;
        // The wait ends here, before any early return; otherwise the flag would stay up and
        // comprobar() would refuse every later reading.
        yo->aguardaTarea = false;
        const auto &ahora = yo->m.seleccionado();
        // The selection changed while this was queued: nothing is read for the old iPhone, but the
        // page still repaints to drop its waiting line.
        if (!ahora || ahora->id != udid) {
            Q_EMIT yo->cambiado();
            return;
        }
        // The task's reply on whether it started becomes the flag, so a refused reading does not
        // leave the page saying that it is checking.
        yo->leyendoProteccion = yo->m.tarea().mirarSiSePuedeVender(
            udid,
            [yo, udid](const EstadoParaVender &e) {
                // An answer for an iPhone that is no longer selected is dropped, so its marks
                // never appear under another one.
                if (!yo || !yo->m.seleccionado() || yo->m.seleccionado()->id != udid)
                    return;
                // The same reading serves the sale sheet, where `bloqueado` is bad news. Here it
                // is the good case: it means «Buscar mi iPhone» is on.
                yo->proteccion.buscar = e.bloqueado;
                yo->proteccion.codigo = e.conCodigo;
                // An answer clears the reason left by an earlier failure.
                yo->motivoProteccion.reset();
                Q_EMIT yo->cambiado();
            },
            [yo](bool conRespuesta, const QString &motivo) {
                if (!yo)
                    return;
                // Unlike the answer above, the end is handled whichever iPhone is selected: the
                // flag belongs to the page, and leaving it up would block further readings.
                yo->leyendoProteccion = false;
                if (!conRespuesta)
                    yo->motivoProteccion = motivo;
                Q_EMIT yo->cambiado();
            });
        Q_EMIT yo->cambiado();
    };
    // Started by the page itself: it waits for whatever the task is doing.
    if (!CuandoLibre::ejecutar(m.tarea(), this, leer))
        aguardaTarea = true;
    // Shows the refreshed backup mark and the waiting line right away, without expecting the
    // reading to have answered.
    Q_EMIT cambiado();
}

// Runs the locator test on the selected iPhone. It does nothing without one or while a test is
// running. Unlike comprobar(), it does not queue behind a busy task: if the task refuses, nothing
// changes on the page.
void VistaFamilia::probar()
{
    const auto &s = m.seleccionado();
    if (!s || probando)
        return;
    QPointer<VistaFamilia> yo(this);
    const bool empezo = m.tarea().testLocalizador(
        s->id,
        [yo](const QList<PuntoLocalizador> &lista) {
            if (!yo)
                return;
            // The new list replaces the old one whole. Until it arrives, the points of the
            // previous test stay on show.
            yo->puntos = lista;
            yo->motivoLocalizador.reset();
            Q_EMIT yo->cambiado();
        },
        [yo](bool conRespuesta, const QString &motivo) {
            if (!yo)
                return;
            yo->probando = false;
            if (!conRespuesta)
                yo->motivoLocalizador = motivo;
            Q_EMIT yo->cambiado();
        });
    // The flag goes up only for a test that started, so after a refusal the button stays enabled.
    if (empezo) {
        probando = true;
        Q_EMIT cambiado();
    }
}

void VistaFamilia::abrirWeb(const QString &direccion)
{
    const QUrl url(direccion, QUrl::StrictMode);
    // A text with no scheme, such as a bare word, can still parse as a valid relative address, so
    // validity alone is not enough. The address comes from a setting, and one that fails here
    // opens nothing.
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    Escritorio::actual().abrir(url);
}

void VistaFamilia::decir(const QString &texto)
{
    // The constructor lets the callback be left out, and calling an empty std::function throws.
    if (avisar)
        avisar(texto);
}

// Rebuilds the two blocks that depend on the state; the others were built once and are left alone.
// It runs on the page's own cambiado and on the model's.
void VistaFamilia::pintar()
{
    // Takes the member pointer by reference so that it ends up naming the new block. The swap
    // comes before retirar(): once unparented, the old block leaves the column and there would be
    // no place left to put the new one.
    const auto cambiar = [this](QWidget *&bloque, QWidget *nuevo) {
        pila->replaceWidget(bloque, nuevo);
        Rotulo::retirar(bloque);
        bloque = nuevo;
    };
    const bool conIPhone = m.seleccionado().has_value();
    // With no iPhone an empty widget keeps the place, so that the next repaint has something to
    // replace.
    cambiar(bloqueProteccion, conIPhone ? proteccionBloque() : new QWidget);
    // Hidden, the empty widget takes neither height nor the column's spacing of 22.
    bloqueProteccion->setVisible(conIPhone);
    // Shown with or without an iPhone, because its general advice applies either way; the block
    // itself leaves out the test button when none is selected.
    cambiar(bloqueTest, testLocalizador());
}

QWidget *VistaFamilia::intro()
{
    auto *w = new QWidget;
    auto *c = Rotulo::columna(w, 6);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Seguridad de la familia"), Letra::titulo()));
    c->addWidget(Rotulo::parrafo(QStringLiteral("El panel de mando. El mapa y el rastreo los pone Buscar, de Apple, que es lo más seguro y "
                                              "ya lo tienes. Aquí compruebas que todo está bien puesto y llegas a todo de un toque."),
                               Letra::normal(), Colores::textoSecundario()));
    return w;
}

QWidget *VistaFamilia::proteccionBloque()
{
    QVBoxLayout *c = nullptr;
    auto *caja = tarjeta(10, &c);
    caja->setObjectName(QStringLiteral("proteccion"));
    c->addWidget(Rotulo::parrafo(QStringLiteral("Este iPhone, ¿está protegido?"), Letra::seccion()));
    c->addWidget(check(proteccion.buscar, QStringLiteral("«Buscar mi iPhone» activo"),
                       QStringLiteral("Es lo que te deja localizarlo y bloquearlo si se pierde"),
                       QStringLiteral("Actívalo en el iPhone: Ajustes › tu nombre › Buscar › Buscar mi iPhone")));
    c->addWidget(check(proteccion.codigo, QStringLiteral("Código de bloqueo"), QStringLiteral("Sin código, quien lo coja entra a todo"),
                       QStringLiteral("Ponlo en el iPhone: Ajustes › Face ID y código")));
    // A backup not known is said so, not as one to make.
    c->addWidget(check(proteccion.copia, QStringLiteral("Copia de seguridad al día"),
                       QStringLiteral("Para no perder nada si hay que borrarlo en remoto"),
                       m.estadoDeLaCopia().sinSaber.value_or(QStringLiteral("Hazla en «Copias y datos»"))));
    QString estado;
    // One line at most, by priority: a running reading, then a waiting one, then the last failure.
    // A failure stays stored until an answer comes, so a retry hides its text meanwhile.
    if (leyendoProteccion)
        estado = QStringLiteral("Comprobándolo por cable…");
    else if (aguardaTarea)
        estado = QStringLiteral("Hay otra tarea en marcha: lo compruebo por cable en cuanto acabe.");
    else if (motivoProteccion)
        estado = QStringLiteral("No se pudo comprobar por cable: ") + *motivoProteccion;
    if (!estado.isEmpty()) {
        auto *l = pie(estado);
        l->setObjectName(QStringLiteral("estadoProteccion"));
        c->addWidget(l);
    }
    return caja;
}

QWidget *VistaFamilia::check(bool bien, const QString &titulo, const QString &texto, const QString &arreglo)
{
    auto *w = new QWidget;
    // The object name carries the result, so a mark can be found by its state without looking at
    // colours.
    w->setObjectName(bien ? QStringLiteral("bien") : QStringLiteral("mal"));
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(Rotulo::simbolo(bien ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                    bien ? Rotulo::verde() : Rotulo::ambar(), 20),
                    0, Qt::AlignTop);
    auto *textos = new QWidget;
    auto *c = Rotulo::columna(textos, 2);
    c->addWidget(Rotulo::parrafo(titulo, Letra::boton()));
    // The advice replaces the explanation only when the point fails and there is advice to give.
    // With a passcode set the line says what the passcode is for; without one it says where to set
    // it.
    c->addWidget(pie(!bien && !arreglo.isEmpty() ? arreglo : texto));
    fila->addWidget(textos, 1);
    return w;
}

QWidget *VistaFamilia::boton(const QString &icono, const QString &titulo, std::function<void()> accion)
{
    return new BotonGrande(icono, titulo, QString(), std::move(accion));
}

QWidget *VistaFamilia::localizacion()
{
    // Built once. The map and web buttons open the same address, looked up at the moment of the
    // press; the AirTags one opens nothing and shows a notice saying where to look on the iPhone.
    auto *w = new QWidget;
    auto *c = Rotulo::columna(w, 11);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Dónde está cada uno"), Letra::seccion()));
    c->addWidget(pie(QStringLiteral("Todo esto se abre en Buscar, con tu cuenta familiar")));
    auto *rejilla = new Rejilla();
    rejilla->anadir(boton(QStringLiteral("map.fill"), QStringLiteral("Ver a la familia en el mapa"),
                          [this] { abrirWeb(direccionBuscarWeb()); }));
    rejilla->anadir(boton(QStringLiteral("tag.fill"), QStringLiteral("Buscar mis AirTags y objetos"), [this] {
        decir(QStringLiteral("Los AirTags y objetos se ven en la app Buscar del iPhone: abre Buscar y toca «Objetos»."));
    }));
    rejilla->anadir(boton(QStringLiteral("globe"), QStringLiteral("Buscar desde la web (iCloud)"),
                          [this] { abrirWeb(direccionBuscarWeb()); }));
    c->addWidget(rejilla);
    return w;
}

QWidget *VistaFamilia::testLocalizador()
{
    QVBoxLayout *c = nullptr;
    auto *caja = tarjeta(12, &c);
    caja->setObjectName(QStringLiteral("testLocalizador"));

    auto *arriba = new QWidget;
    auto *fila = new QHBoxLayout(arriba);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(Rotulo::parrafo(QStringLiteral("¿Por qué a veces la ubicación sale desfasada?"), Letra::seccion()), 1);
    if (m.seleccionado()) {
        // Label and enabled state are taken from `probando` when the block is built, so they
        // change through a repaint, not by touching the button.
        auto *probar = new QPushButton(probando ? QStringLiteral("Probando…") : QStringLiteral("Probar este iPhone"));
        probar->setObjectName(QStringLiteral("probar"));
        probar->setFont(Letra::normal());
        probar->setEnabled(!probando);
        // A press that starts a test emits cambiado, which replaces this whole block while the
        // button's clicked signal is still being delivered. That is why pintar() retires old
        // blocks with a delayed deletion.
        connect(probar, &QPushButton::clicked, this, &VistaFamilia::probar);
        fila->addWidget(probar, 0, Qt::AlignVCenter);
    }
    c->addWidget(arriba);
    c->addWidget(pie(QStringLiteral("Que en casa un iPhone salga «hace X min» muchas veces es NORMAL: para ahorrar batería, Buscar no lo "
                                    "sigue al segundo cuando está quieto; se actualiza al moverse o al usarlo. Pero si uno falla siempre, "
                                    "suele ser por uno de estos ajustes.")));
    // The reason of the last failure is kept until a test answers, so it is hidden while a new one
    // runs.
    if (motivoLocalizador && !probando) {
        auto *l = pie(QStringLiteral("La prueba no terminó: ") + *motivoLocalizador);
        l->setObjectName(QStringLiteral("falloLocalizador"));
        c->addWidget(l);
    }
    // A failed test does not empty this list: after one that answered and one that did not, the
    // reason and the earlier points appear together.
    if (!puntos.isEmpty()) {
        c->addWidget(pie(QStringLiteral("En este iPhone (comprobado por cable):")));
        for (const PuntoLocalizador &p : puntos) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("puntoLocalizador"));
            auto *f = new QHBoxLayout(w);
            f->setContentsMargins(0, 0, 0, 0);
            f->setSpacing(11);
            f->addWidget(Rotulo::simbolo(p.bien ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                         p.bien ? Rotulo::verde() : Rotulo::ambar(), 17),
                         0, Qt::AlignTop);
            auto *textos = new QWidget;
            auto *t = Rotulo::columna(textos, 1);
            t->addWidget(Rotulo::parrafo(p.titulo, Letra::normal()));
            // Same rule as in check(): advice for a failing point that has some, otherwise its
            // plain text.
            t->addWidget(pie(!p.bien && !p.arreglo.isEmpty() ? p.arreglo : p.texto));
            f->addWidget(textos, 1);
            c->addWidget(w);
        }
    }
    c->addSpacing(4);
    c->addWidget(pie(QStringLiteral("A revisar en CADA iPhone de la familia (esto no se ve por cable):")));
    // The lines are plain char literals, so they are decoded as UTF-8 for the accents and the ›
    // signs to come out right.
    for (const char *linea : {"Ajustes › Privacidad › Localización: ENCENDIDA",
                              "Ajustes › tu nombre › Buscar › Buscar mi iPhone: ENCENDIDO",
                              "Ahí mismo: «Enviar última ubicación» ENCENDIDO (avisa antes de quedarse sin batería)",
                              "Ahí mismo: «Ubicación precisa» ENCENDIDA (si no, sale la zona, no el punto)",
                              "Ajustes › General › Actualización en segundo plano: ENCENDIDA",
                              "Quitar el Modo de Bajo Consumo si un móvil falla siempre"})
        c->addWidget(Rotulo::conSimbolo(QStringLiteral("arrow.right.circle"), QString::fromUtf8(linea)));
    return caja;
}

QWidget *VistaFamilia::pasoRobo(int numero, const QString &titulo, const QString &texto)
{
    auto *w = new QWidget;
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(new Numero(numero), 0, Qt::AlignTop);
    auto *textos = new QWidget;
    auto *c = Rotulo::columna(textos, 2);
    c->addWidget(Rotulo::parrafo(titulo, Letra::boton()));
    c->addWidget(pie(texto));
    fila->addWidget(textos, 1);
    return w;
}

// The numbers are given by hand and must follow the order of the calls. Erasing goes last because,
// as its text warns, an erased iPhone no longer shows on the map.
QWidget *VistaFamilia::antirrobo()
{
    QVBoxLayout *c = nullptr;
    auto *caja = tarjeta(12, &c);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Si roban o se pierde un iPhone"), Letra::seccion()));
    c->addWidget(pasoRobo(1, QStringLiteral("Ábrelo en Buscar"),
                          QStringLiteral("Míralo en el mapa: su última posición aparece aunque esté sin batería.")));
    c->addWidget(pasoRobo(2, QStringLiteral("Ponlo en Modo Perdido"),
                          QStringLiteral("Se bloquea, muestra un mensaje con un teléfono, y sigue enviando su ubicación.")));
    c->addWidget(pasoRobo(3, QStringLiteral("Si no hay vuelta, bórralo"),
                          QStringLiteral("Borra sus datos en remoto. Ojo: al borrarlo dejas de verlo en el mapa.")));
    auto *fila = new QHBoxLayout;
    fila->setSpacing(12);
    auto *abrir = boton(QStringLiteral("location.magnifyingglass"), QStringLiteral("Abrir Buscar ahora"),
                        [this] { abrirWeb(direccionBuscarWeb()); });
    abrir->setMinimumWidth(250);
    fila->addWidget(abrir);
    // The stretch takes the spare width, so the button stays at the left instead of filling the
    // row.
    fila->addStretch();
    c->addLayout(fila);
    c->addWidget(pie(QStringLiteral("Consejo: no borres el iPhone a la primera. En Modo Perdido sigue localizable y muchas veces se recupera.")));
    return caja;
}

QWidget *VistaFamilia::parental()
{
    QVBoxLayout *c = nullptr;
    auto *caja = tarjeta(12, &c);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Control parental (sin espiar)"), Letra::seccion()));
    c->addWidget(Rotulo::parrafo(QStringLiteral("Con «Tiempo de uso» y «Compartir en Familia» ves qué apps usa, pones límites y apruebas "
                                              "descargas — y quien lo lleva lo sabe. Es lo que recomiendan los pediatras, y no expone a "
                                              "nadie."),
                               Letra::normal(), Colores::textoSecundario()));
    auto *fila = new QHBoxLayout;
    fila->setSpacing(12);
    // These are settings of the iPhone itself: nothing on this computer opens them.
    auto *tiempo = boton(QStringLiteral("hourglass"), QStringLiteral("Abrir Tiempo de uso"), [this] {
        decir(QStringLiteral("«Tiempo de uso» se pone en el iPhone de cada uno: Ajustes › Tiempo de uso. Si lo organizas tú para la "
                             "familia, en tu iPhone: Ajustes › Tiempo de uso › y el nombre de cada uno."));
    });
    auto *familia = boton(QStringLiteral("person.3.fill"), QStringLiteral("Compartir en Familia"), [this] {
        decir(QStringLiteral("«Compartir en Familia» se pone en el iPhone: Ajustes › tu nombre › Familia."));
    });
    // Both buttons get the same minimum width, so they look like a pair although their titles
    // differ in length.
    for (QWidget *b : {tiempo, familia}) {
        b->setMinimumWidth(250);
        fila->addWidget(b);
    }
    fila->addStretch();
    c->addLayout(fila);
    auto *lista = new QVBoxLayout;
    lista->setSpacing(5);
    lista->addWidget(pie(QStringLiteral("Lo que puedes poner:")));
    for (const char *linea : {"Límite de tiempo por app o por categoría", "Bloquear apps o webs para adultos",
                              "Aprobar tú lo que descarga (Pedir comprar)", "Tiempo de descanso (de noche, en clase)"})
        lista->addWidget(Rotulo::conSimbolo(QStringLiteral("checkmark"), QString::fromUtf8(linea)));
    c->addLayout(lista);
    return caja;
}

// The tint is the text colour at 5% opacity, fainter than a coloured warning: this is a note, not
// a state of the iPhone.
QWidget *VistaFamilia::aviso()
{
    auto *caja = new Caja(11, Colores::conOpacidad(Colores::texto(), 0.05));
    auto *c = Rotulo::columna(caja, 0, {14, 14, 14, 14});
    c->addWidget(Rotulo::conSimbolo(QStringLiteral("hand.raised.fill"),
                                    QStringLiteral("Escuchar o ver la cámara de alguien en secreto no se puede en el iPhone (Apple lo "
                                                   "impide) y sería justo lo que hacen los programas espía. Para saber que tu familia "
                                                   "está bien: su ubicación en Buscar y una videollamada cuando quieras, que ellos ven.")));
    return caja;
}
