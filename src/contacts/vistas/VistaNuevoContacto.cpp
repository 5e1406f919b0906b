/*
 * Builds a form for one contact and carries its save through to the desktop address book. guardar
 * starts a worker that asks permission and, for an edit, searches for the matching card;
 * alEncontrar then decides between stopping, creating a card, or asking before changing one.
 * escribir does the write on a second worker, and terminar closes the attempt. enCurso stays true
 * along that whole path and blocks a second save, while ultimoFallo holds the message on show.
 * repasar turns both into what the widgets display, so it has to run after either one changes.
 */
#include "contacts/vistas/VistaNuevoContacto.h"

#include "contacts/CambiosAgenda.h"
#include "core/SegundoPlano.h"
#include "platform/AgendaEscritorio.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/Rotulo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *envuelto(QLabel *l)
{
    l->setWordWrap(true);
    return l;
}

QLineEdit *campo(const QString &nombre, const QString &indicacion = {})
{
    auto *c = new QLineEdit;
    c->setObjectName(nombre);
    c->setFont(Letra::normal());
    c->setPlaceholderText(indicacion);
    return c;
}

// Trims tabs and Unicode space separators, but not line breaks. The text kept is the half-open
// range from i to j: for a tab, a space, "Ana" and a space, i stops at 2 and j at 5, so mid(2, 3)
// gives "Ana".
QString sinBlancosAlBorde(const QString &t)
{
    int i = 0, j = t.size();
    const auto blanco = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (i < j && blanco(t.at(i)))
        ++i;
    // The test j > i ends the loop on text made only of blanks: i has already reached j, and the
    // result is empty.
    while (j > i && blanco(t.at(j - 1)))
        --j;
    return t.mid(i, j - i);
}

} // namespace

// The parameters share their names with the members they are moved into. Inside the body the plain
// name means the moved-from parameter, hence this->original and this->alCerrar. The fields are
// created without a parent and get one when their layout is attached to the sheet.
VistaNuevoContacto::VistaNuevoContacto(std::optional<Contacto> original, std::function<void(bool)> alCerrar,
                                       QWidget *padre)
    : QWidget(padre)
    , original(std::move(original))
    , alCerrar(std::move(alCerrar))
    , nombre(campo(QStringLiteral("nombre")))
    , apellidos(campo(QStringLiteral("apellidos")))
    , empresa(campo(QStringLiteral("empresa")))
    , telefono(campo(QStringLiteral("telefono"), QStringLiteral("+34…")))
    , correo(campo(QStringLiteral("correo")))
    , filaFallo(new QWidget)
    , textoFallo(envuelto(Rotulo::texto(QString(), Letra::pequena(), Colores::naranja())))
    , cancelar(new QPushButton(QStringLiteral("Cancelar")))
    , botonGuardar(new QPushButton(QStringLiteral("Guardar")))
{
    setFixedWidth(ancho);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(26, 26, 26, 26);
    pila->setSpacing(15);

    pila->addWidget(Rotulo::texto(editando() ? QStringLiteral("Editar contacto") : QStringLiteral("Contacto nuevo"),
                           Letra::titulo(), Colores::texto()));
    pila->addWidget(envuelto(Rotulo::texto(
        editando() ? QStringLiteral("Se cambia en la agenda de este ordenador; la copia de seguridad se queda "
                                    "como está.")
                   : QStringLiteral("Se crea en la agenda de este ordenador."),
        Letra::pequena(), Colores::textoSecundario())));

    auto *rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(9);
    // The list sets the order of the rows and is used again below to connect the signals, so a
    // field added here gets both.
    const QList<std::pair<QString, QLineEdit *>> filas{
        {QStringLiteral("Nombre"), nombre}, {QStringLiteral("Apellidos"), apellidos},
        {QStringLiteral("Empresa"), empresa}, {QStringLiteral("Teléfono"), telefono},
        {QStringLiteral("Correo"), correo}};
    for (int i = 0; i < filas.size(); ++i) {
        rejilla->addWidget(Rotulo::texto(filas.at(i).first, Letra::normal(), Colores::texto()), i, 0);
        rejilla->addWidget(filas.at(i).second, i, 1);
    }
    rejilla->setColumnStretch(1, 1);
    pila->addLayout(rejilla);

    // The layout belongs to filaFallo, so the icon and the text are shown or hidden together by
    // one call on that widget.
    auto *fila = new QHBoxLayout(filaFallo);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    auto *signo = Rotulo::simbolo(QStringLiteral("exclamationmark.triangle"), Colores::naranja(),
                                  QFontMetrics(Letra::pequena()).height());
    // Aligned to the top, the icon stays beside the first line when a long message wraps.
    fila->addWidget(signo, 0, Qt::AlignTop);
    textoFallo->setObjectName(QStringLiteral("fallo"));
    fila->addWidget(textoFallo, 1);
    filaFallo->hide();
    pila->addWidget(filaFallo);

    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setFont(Letra::normal());
    // In a dialog, Qt lets an autoDefault button react to Return. That is turned off on both
    // buttons because the fields handle Return themselves, and it must lead to a single save.
    cancelar->setAutoDefault(false);
    botonGuardar->setObjectName(QStringLiteral("guardar"));
    botonGuardar->setFont(Letra::boton());
    botonGuardar->setAutoDefault(false);
    botones->addWidget(cancelar);
    botones->addWidget(botonGuardar);
    pila->addLayout(botones);

    // The fields are filled before textChanged is connected, so repasar runs once at the end
    // instead of once per field.
    if (this->original) {
        nombre->setText(this->original->nombre);
        apellidos->setText(this->original->apellidos);
        empresa->setText(this->original->empresa);
        // value(0) gives an empty string when the contact has no phone. Only the first phone and
        // the first e-mail reach the form.
        telefono->setText(this->original->telefonos.value(0));
        correo->setText(this->original->correos.value(0));
    }

    connect(cancelar, &QPushButton::clicked, this, [this] {
        if (this->alCerrar)
            this->alCerrar(false);
    });
    connect(botonGuardar, &QPushButton::clicked, this, &VistaNuevoContacto::guardar);
    for (const auto &fila : filas) {
        QLineEdit *c = fila.second;
        connect(c, &QLineEdit::textChanged, this, &VistaNuevoContacto::repasar);
        // Return saves, as a default button would, when saving is allowed.
        connect(c, &QLineEdit::returnPressed, this, [this] {
            if (botonGuardar->isEnabled())
                guardar();
        });
    }
    // Sets the initial state: a new, empty form starts with its save button disabled.
    repasar();
    nombre->setFocus();
}

// One of the three texts is enough, so a company alone can be saved. A phone or an e-mail alone
// cannot, since neither is part of the test.
bool VistaNuevoContacto::valido() const
{
    return !sinBlancosAlBorde(nombre->text() + apellidos->text() + empresa->text()).isEmpty();
}

// Derives the button and the failure row from the current state instead of changing them step by
// step. Callers update enCurso or ultimoFallo first and call this afterwards.
void VistaNuevoContacto::repasar()
{
    botonGuardar->setText(enCurso ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    botonGuardar->setEnabled(valido() && !enCurso);
    filaFallo->setVisible(ultimoFallo.has_value());
    textoFallo->setText(ultimoFallo.value_or(QString()));
    Q_EMIT cambiado();
}

void VistaNuevoContacto::guardar()
{
    if (!valido() || enCurso)
        return;
    // Set before the worker starts, so another click or Return is turned away by the check above.
    // It stays set during the search, the question and the write, until terminar runs or the
    // question is declined.
    enCurso = true;
    repasar();
    // The backup contact's own names and numbers find its desktop copy, not
    // what the form now says.
    const QString n = original ? original->nombre : QString();
    const QString a = original ? original->apellidos : QString();
    const QStringList t = original ? original->telefonos : QStringList();
    const bool buscar = editando();
    // The worker gets copies of the strings and of the flag, so it touches neither widgets nor
    // members. A new contact has nothing to search for: it asks permission only and returns an
    // empty list, which alEncontrar handles like an edit without a match.
    SegundoPlano::correr(
        this,
        [n, a, t, buscar] {
            if (buscar)
                return CambiosAgenda::buscar(n, a, t);
            return CambiosAgenda::Parecidos{AgendaEscritorio::pedirPermiso(), {}};
        },
        [this](const CambiosAgenda::Parecidos &r) { alEncontrar(r.permiso, r.lista); });
}

void VistaNuevoContacto::alEncontrar(bool permiso, const QList<ContactoAgenda> &parecidos)
{
    if (!permiso) {
        terminar(CambiosAgenda::textoSinPermiso());
        return;
    }
    if (parecidos.size() > 1) {
        terminar(CambiosAgenda::textoVarios(parecidos.size()));
        return;
    }
    // Reached by a new contact and by an edit whose card is not in the address book. Both create a
    // card, and loHecho becomes creada.
    if (parecidos.isEmpty()) {
        escribir(std::nullopt);
        return;
    }
    const QStringList cambian = cambios();
    // Nothing typed differs from the backup: the desktop copy is left alone.
    if (cambian.isEmpty()) {
        // Ending without a failure counts as a save, so the sheet closes with true although
        // nothing was written; hecho() lets the host tell the difference.
        loHecho = Hecho::nada;
        terminar(std::nullopt);
        return;
    }
    // What is about to be overwritten is shown first: the match is made by
    // name or number and may not be the person the backup holds.
    const ContactoAgenda sobre = parecidos.first();
    // Shared by the two lambdas below, which each hold their own copy of the pointer: the action
    // sets the flag, and the finished handler reads it to tell a yes from a no.
    auto actuado = std::make_shared<bool>(false);
    // Joins the names as a Spanish list. One change gives "el correo"; three give "el nombre, la
    // empresa" from the mid and join, then " y " and "el correo".
    const QString lista = cambian.size() == 1
                              ? cambian.first()
                              : cambian.mid(0, cambian.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ")
                                    + cambian.last();
    preguntando = Confirmacion::crear(
        this,
        {QStringLiteral("¿Cambiar este contacto de la agenda del ordenador?"),
         CambiosAgenda::describir(sobre) + QStringLiteral("\n\n")
             + (cambian.size() == 1 ? QStringLiteral("Se cambia ") : QStringLiteral("Se cambian ")) + lista
             + QStringLiteral("; lo demás se queda como está."),
         QStringLiteral("Cambiar"), QStringLiteral("No cambiar"), false},
        [this, sobre, actuado] {
            *actuado = true;
            escribir(sobre);
        });
    // The dialog deletes itself on closing, so the pointer is dropped here. After a no, the form
    // becomes usable again with its text intact and alCerrar is not called. After a yes, enCurso
    // is left alone because escribir is already at work.
    connect(preguntando, &QDialog::finished, this, [this, actuado] {
        preguntando = nullptr;
        if (!*actuado) {
            enCurso = false;
            repasar();
        }
    });
    preguntando->setAttribute(Qt::WA_DeleteOnClose);
    preguntando->open();
    Q_EMIT cambiado();
}

// The added sentence about the backup goes only with edits, since a new contact has no backup
// entry to compare with. An edit can also end as creada, when no card was found.
QString VistaNuevoContacto::textoHecho(Hecho h, bool edicion)
{
    const QString igual = QStringLiteral(" La copia de seguridad no cambia: la lista de aquí lo sigue mostrando como estaba.");
    switch (h) {
    case Hecho::creada:
        return edicion ? QStringLiteral("No estaba en la agenda del ordenador: lo he creado allí.") + igual
                       : QStringLiteral("Contacto creado en la agenda del ordenador.");
    case Hecho::cambiada:
        return QStringLiteral("Contacto actualizado en la agenda del ordenador.") + (edicion ? igual : QString());
    case Hecho::nada:
        break;
    }
    return QStringLiteral("La agenda del ordenador ya tenía este contacto así: no he cambiado nada.");
}

QString VistaNuevoContacto::comoQueda() const
{
    Contacto c;
    c.nombre = nombre->text();
    c.apellidos = apellidos->text();
    c.empresa = empresa->text();
    return c.comoSeLlama();
}

// The comparison is exact, so even an added space counts as a change. With phones "600" and "700"
// in the backup, the form is compared with "600" alone. The order of the tests is the order of the
// names in the question.
QStringList VistaNuevoContacto::cambios() const
{
    if (!original)
        return {};
    QStringList r;
    if (nombre->text() != original->nombre)
        r << QStringLiteral("el nombre");
    if (apellidos->text() != original->apellidos)
        r << QStringLiteral("los apellidos");
    if (empresa->text() != original->empresa)
        r << QStringLiteral("la empresa");
    if (telefono->text() != original->telefonos.value(0))
        r << QStringLiteral("el teléfono");
    if (correo->text() != original->correos.value(0))
        r << QStringLiteral("el correo");
    return r;
}

void VistaNuevoContacto::escribir(std::optional<ContactoAgenda> sobre)
{
    const QString n = nombre->text(), a = apellidos->text(), e = empresa->text();
    const QString t = telefono->text(), c = correo->text();
    const QString tAntes = original ? original->telefonos.value(0) : QString();
    const QString cAntes = original ? original->correos.value(0) : QString();
    // A desktop card is given only what the person changed in the form: a
    // field left as the backup had it must not overwrite the card's own
    // spelling of it.
    const auto si = [](const QString &ahora, const QString &antes) {
        return ahora == antes ? std::nullopt : std::optional<QString>(ahora);
    };
    const auto nCambio = si(n, original ? original->nombre : QString());
    const auto aCambio = si(a, original ? original->apellidos : QString());
    const auto eCambio = si(e, original ? original->empresa : QString());
    // Noted before the write has finished, so it describes an attempt until terminar receives no
    // failure.
    loHecho = sobre ? Hecho::cambiada : Hecho::creada;
    SegundoPlano::correr(
        this,
        [=]() -> std::optional<QString> {
            if (sobre)
                return AgendaEscritorio::actualizar(*sobre, nCambio, aCambio, eCambio, {{tAntes, t}}, {{cAntes, c}});
            return AgendaEscritorio::guardar(n, a, e, {t}, {c});
        },
        [this](const std::optional<QString> &motivo) { terminar(motivo); });
}

// Every attempt that gets past the question, or never needs one, ends here. An empty motivo means
// success.
void VistaNuevoContacto::terminar(const std::optional<QString> &motivo)
{
    enCurso = false;
    if (!motivo) {
        // The widgets are refreshed before the callback because the host closes the sheet in it.
        // Nothing may use a member once alCerrar has been called.
        repasar();
        if (alCerrar)
            alCerrar(true);
        return;
    }
    // On failure the sheet stays open with the typed text, the message appears, and the button can
    // be pressed again.
    ultimoFallo = motivo;
    repasar();
}
