// libebook's GLib headers come first: Qt's keyword macros are off project-wide,
// but gio still must not see a Qt header before it.
#include <libebook/libebook.h>

#include "platform/AgendaEscritorio.h"

#include <QMutex>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const char *kRegistro = "org.gnome.evolution.dataserver.Sources5";
const char *kLibretaDelSistema = "system-address-book";
// What every contact matches: the address book's own "all contacts" query.
const char *kTodos = "(contains \"x-evolution-any-field\" \"\")";
// A registry that hangs would hold a worker for 25 s before the library gives
// up; a ping answers in milliseconds when the service is there.
constexpr int kPlazoPingMs = 3000;
constexpr int kPlazoConexionMs = 10000;

QString noResponde()
{
    return QStringLiteral("La agenda del ordenador no responde.");
}

QMutex cerrojoServicio;
QString servicioFijado;

QByteArray servicio()
{
    QMutexLocker l(&cerrojoServicio);
    return servicioFijado.isEmpty() ? QByteArray(kRegistro) : servicioFijado.toUtf8();
}

// The error's own text, and the error freed.
QString texto(GError *&error)
{
    const QString t = error ? QString::fromUtf8(error->message) : noResponde();
    g_clear_error(&error);
    return t;
}

template<typename T>
struct Ref
{
    T *p = nullptr;
    Ref() = default;
    explicit Ref(T *q) : p(q) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
};

// Cancels `cancelable` after `ms` unless the call it guards ends first: the
// library's connect waits for a factory that may never answer.
class Plazo
{
public:
    Plazo(GCancellable *cancelable, int ms)
        : hilo([this, cancelable, ms] {
              std::unique_lock l(cerrojo);
              if (!aviso.wait_for(l, std::chrono::milliseconds(ms), [this] { return hecho; }))
                  g_cancellable_cancel(cancelable);
          })
    {
    }
    ~Plazo()
    {
        {
            std::lock_guard l(cerrojo);
            hecho = true;
        }
        aviso.notify_all();
        hilo.join();
    }

private:
    std::mutex cerrojo;
    std::condition_variable aviso;
    bool hecho = false;
    std::thread hilo;
};

bool responde()
{
    GError *error = nullptr;
    Ref<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus.p) {
        g_clear_error(&error);
        return false;
    }
    GVariant *r = g_dbus_connection_call_sync(bus.p, servicio().constData(), "/org/gnome/evolution/dataserver/SourceManager",
                                              "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, kPlazoPingMs, nullptr, &error);
    if (!r) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(r);
    return true;
}

struct Conexion
{
    EBookClient *cliente = nullptr;
    QString fallo;

    Conexion() = default;
    Conexion(const Conexion &) = delete;
    Conexion(Conexion &&o) noexcept : cliente(std::exchange(o.cliente, nullptr)), fallo(std::move(o.fallo)) {}
    ~Conexion()
    {
        if (cliente)
            g_object_unref(cliente);
    }
};

Conexion conectar()
{
    Conexion c;
    if (!responde()) {
        c.fallo = noResponde();
        return c;
    }
    GError *error = nullptr;
    Ref<ESourceRegistry> registro(e_source_registry_new_sync(nullptr, &error));
    if (!registro.p) {
        c.fallo = texto(error);
        return c;
    }
    Ref<ESource> libreta(e_source_registry_ref_source(registro.p, kLibretaDelSistema));
    if (!libreta.p) {
        c.fallo = noResponde();
        return c;
    }
    Ref<GCancellable> cancelable(g_cancellable_new());
    EClient *cliente = nullptr;
    {
        Plazo plazo(cancelable.p, kPlazoConexionMs);
        // -1: no wait for an online book to come online; 0 would block seconds.
        cliente = e_book_client_connect_sync(libreta.p, guint32(-1), cancelable.p, &error);
    }
    if (!cliente) {
        c.fallo = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? noResponde() : texto(error);
        g_clear_error(&error);
        return c;
    }
    c.cliente = E_BOOK_CLIENT(cliente);
    return c;
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

QString valor(EVCardAttribute *a)
{
    gchar *v = e_vcard_attribute_get_value(a);
    const QString s = QString::fromUtf8(v);
    g_free(v);
    return s;
}

QList<EVCardAttribute *> atributos(EContact *c, const char *nombre)
{
    QList<EVCardAttribute *> r;
    for (GList *l = e_vcard_get_attributes(E_VCARD(c)); l; l = l->next) {
        auto *a = static_cast<EVCardAttribute *>(l->data);
        if (g_ascii_strcasecmp(e_vcard_attribute_get_name(a), nombre) == 0)
            r << a;
    }
    return r;
}

void anadir(EContact *c, const char *nombre, const char *tipo, const QString &v)
{
    EVCardAttribute *a = e_vcard_attribute_new(nullptr, nombre);
    e_vcard_attribute_add_param_with_value(a, e_vcard_attribute_param_new(EVC_TYPE), tipo);
    e_vcard_attribute_add_value(a, utf8(v).constData());
    e_vcard_append_attribute(E_VCARD(c), a);
}

void ponerTexto(EContact *c, EContactField campo, const QString &v)
{
    e_contact_set(c, campo, v.isEmpty() ? nullptr : utf8(v).constData());
}

// The names of a new card.
void ponerNombres(EContact *c, const QString &nombre, const QString &apellidos, const QString &empresa)
{
    QString completo = (nombre + QLatin1Char(' ') + apellidos).trimmed();
    if (completo.isEmpty())
        completo = empresa;
    ponerTexto(c, E_CONTACT_FULL_NAME, completo);
    // After the full name, which the book would otherwise split into names.
    EContactName *n = e_contact_name_new();
    const QByteArray dado = utf8(nombre), familia = utf8(apellidos);
    n->given = g_strdup(dado.constData());
    n->family = g_strdup(familia.constData());
    e_contact_set(c, E_CONTACT_NAME, n);
    e_contact_name_free(n);
    ponerTexto(c, E_CONTACT_ORG, empresa);
}

QString textoDe(EContact *c, EContactField campo)
{
    return QString::fromUtf8(static_cast<const char *>(e_contact_get_const(c, campo)));
}

// The filing name as the book makes it from a name: "family, given", or the
// part there is.
QString archivadoComo(const QString &dado, const QString &familia)
{
    if (dado.isEmpty() || familia.isEmpty())
        return dado + familia;
    return familia + QStringLiteral(", ") + dado;
}

// Changes the given and family name of a card that exists, and nothing else
// of its name: the middle name, title and suffix stay. Only when one of them
// really changes are the full name and the filing name made again; a filing
// name the person chose themselves (not one of the two the name gives) stays.
void cambiarNombres(EContact *c, const std::optional<QString> &nombre, const std::optional<QString> &apellidos)
{
    auto *n = static_cast<EContactName *>(e_contact_get(c, E_CONTACT_NAME));
    if (!n)
        n = e_contact_name_new();
    const QString dado = QString::fromUtf8(n->given), familia = QString::fromUtf8(n->family);
    const QString nuevoDado = nombre.value_or(dado), nuevaFamilia = apellidos.value_or(familia);
    if (nuevoDado == dado && nuevaFamilia == familia) {
        e_contact_name_free(n);
        return;
    }
    const QString completoAntes = textoDe(c, E_CONTACT_FULL_NAME);
    const QString archivoAntes = textoDe(c, E_CONTACT_FILE_AS);
    g_free(n->given);
    g_free(n->family);
    n->given = g_strdup(utf8(nuevoDado).constData());
    n->family = g_strdup(utf8(nuevaFamilia).constData());
    gchar *junto = e_contact_name_to_string(n);
    QString completo = QString::fromUtf8(junto).simplified();
    g_free(junto);
    if (completo.isEmpty())
        completo = textoDe(c, E_CONTACT_ORG);
    ponerTexto(c, E_CONTACT_FULL_NAME, completo);
    if (archivoAntes == completoAntes)
        ponerTexto(c, E_CONTACT_FILE_AS, completo);
    else if (archivoAntes == archivadoComo(dado, familia))
        ponerTexto(c, E_CONTACT_FILE_AS, archivadoComo(nuevoDado, nuevaFamilia));
    // After the full name, which the book would otherwise split into names.
    e_contact_set(c, E_CONTACT_NAME, n);
    e_contact_name_free(n);
}

ContactoAgenda leer(EContact *c)
{
    ContactoAgenda r;
    r.uid = QString::fromUtf8(static_cast<const char *>(e_contact_get_const(c, E_CONTACT_UID)));
    r.completo = QString::fromUtf8(static_cast<const char *>(e_contact_get_const(c, E_CONTACT_FULL_NAME)));
    if (auto *n = static_cast<EContactName *>(e_contact_get(c, E_CONTACT_NAME))) {
        r.nombre = QString::fromUtf8(n->given);
        r.apellidos = QString::fromUtf8(n->family);
        e_contact_name_free(n);
    }
    r.empresa = QString::fromUtf8(static_cast<const char *>(e_contact_get_const(c, E_CONTACT_ORG)));
    for (EVCardAttribute *a : atributos(c, EVC_TEL))
        r.telefonos << valor(a);
    for (EVCardAttribute *a : atributos(c, EVC_EMAIL))
        r.correos << valor(a);
    return r;
}

QList<ContactoAgenda> todos(EBookClient *cliente)
{
    QList<ContactoAgenda> r;
    GSList *lista = nullptr;
    GError *error = nullptr;
    if (!e_book_client_get_contacts_sync(cliente, kTodos, &lista, nullptr, &error)) {
        g_clear_error(&error);
        return r;
    }
    for (GSList *l = lista; l; l = l->next)
        r << leer(E_CONTACT(l->data));
    g_slist_free_full(lista, g_object_unref);
    return r;
}

bool mismoTelefono(const QString &a, const QString &b)
{
    const QString da = AgendaEscritorio::digitos(a);
    return da.isEmpty() ? a == b : da == AgendaEscritorio::digitos(b);
}

bool mismoCorreo(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

void aplicar(EContact *c, const char *nombre, const char *tipo, const AgendaEscritorio::Cambio &cambio,
             bool (*mismo)(const QString &, const QString &))
{
    // A field the person left as it was writes nothing, not even the same
    // number in the form's spelling.
    if (cambio.antes == cambio.ahora)
        return;
    const QList<EVCardAttribute *> hay = atributos(c, nombre);
    EVCardAttribute *antes = nullptr;
    if (!cambio.antes.isEmpty()) {
        for (EVCardAttribute *a : hay) {
            if (mismo(valor(a), cambio.antes)) {
                antes = a;
                break;
            }
        }
    }
    if (antes) {
        if (cambio.ahora.isEmpty()) {
            e_vcard_remove_attribute(E_VCARD(c), antes);
        } else {
            // Its labels stay; the book recomputes the international form.
            e_vcard_attribute_remove_values(antes);
            e_vcard_attribute_remove_param(antes, "X-EVOLUTION-E164");
            e_vcard_attribute_add_value(antes, utf8(cambio.ahora).constData());
        }
        return;
    }
    if (cambio.ahora.isEmpty())
        return;
    for (EVCardAttribute *a : hay) {
        if (mismo(valor(a), cambio.ahora))
            return;
    }
    anadir(c, nombre, tipo, cambio.ahora);
}

} // namespace

// The calls of AgendaEscritorio, made here in the "agenda" module; the program
// reaches them through the table at the end.
namespace {

using AgendaEscritorio::Cambio;
using AgendaEscritorio::digitos;

bool pedirPermiso()
{
    return conectar().cliente != nullptr;
}

std::optional<QString> guardar(const QString &nombre, const QString &apellidos, const QString &empresa,
                               const QStringList &telefonos, const QStringList &correos)
{
    Conexion c = conectar();
    if (!c.cliente)
        return c.fallo;
    Ref<EContact> nuevo(e_contact_new());
    ponerNombres(nuevo.p, nombre, apellidos, empresa);
    for (const QString &t : telefonos) {
        if (!t.isEmpty())
            anadir(nuevo.p, EVC_TEL, "CELL", t);
    }
    for (const QString &m : correos) {
        if (!m.isEmpty())
            anadir(nuevo.p, EVC_EMAIL, "HOME", m);
    }
    gchar *uid = nullptr;
    GError *error = nullptr;
    if (!e_book_client_add_contact_sync(c.cliente, nuevo.p, E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr, &error))
        return texto(error);
    g_free(uid);
    return std::nullopt;
}

QList<ContactoAgenda> buscar(const QString &buscado)
{
    Conexion c = conectar();
    if (!c.cliente)
        return {};
    QList<ContactoAgenda> r;
    for (const ContactoAgenda &k : todos(c.cliente)) {
        const QString junto = k.nombre + QLatin1Char(' ') + k.apellidos + QLatin1Char(' ') + k.empresa;
        if (buscado.isEmpty() || junto.contains(buscado, Qt::CaseInsensitive))
            r << k;
    }
    return r;
}

QList<ContactoAgenda> encontrarParecido(const QString &nombre, const QString &apellidos, const QStringList &telefonos)
{
    QSet<QString> numeros;
    for (const QString &t : telefonos) {
        const QString d = digitos(t);
        if (!d.isEmpty())
            numeros.insert(d);
    }
    Conexion c = conectar();
    if (!c.cliente)
        return {};
    QList<ContactoAgenda> r;
    for (const ContactoAgenda &k : todos(c.cliente)) {
        bool parecido = !nombre.isEmpty() && k.nombre == nombre && k.apellidos == apellidos;
        for (int i = 0; !parecido && i < k.telefonos.size(); ++i)
            parecido = numeros.contains(digitos(k.telefonos.at(i)));
        if (parecido)
            r << k;
    }
    return r;
}

std::optional<QString> actualizar(const ContactoAgenda &contacto, const std::optional<QString> &nombre,
                                  const std::optional<QString> &apellidos, const std::optional<QString> &empresa,
                                  const QList<Cambio> &telefonos, const QList<Cambio> &correos)
{
    Conexion c = conectar();
    if (!c.cliente)
        return c.fallo;
    // The book replaces the whole card on a change: read it as it stands now
    // and change only what the form shows.
    EContact *leido = nullptr;
    GError *error = nullptr;
    if (!e_book_client_get_contact_sync(c.cliente, utf8(contacto.uid).constData(), &leido, nullptr, &error)) {
        g_clear_error(&error);
        return QStringLiteral("No se pudo preparar el cambio.");
    }
    Ref<EContact> actual(leido);
    // Before the names: a card without them takes its full name from the company.
    if (empresa && *empresa != textoDe(actual.p, E_CONTACT_ORG))
        ponerTexto(actual.p, E_CONTACT_ORG, *empresa);
    cambiarNombres(actual.p, nombre, apellidos);
    for (const Cambio &t : telefonos)
        aplicar(actual.p, EVC_TEL, "CELL", t, mismoTelefono);
    for (const Cambio &m : correos)
        aplicar(actual.p, EVC_EMAIL, "HOME", m, mismoCorreo);
    if (!e_book_client_modify_contact_sync(c.cliente, actual.p, E_BOOK_OPERATION_FLAG_NONE, nullptr, &error))
        return texto(error);
    return std::nullopt;
}

std::optional<QString> borrar(const ContactoAgenda &contacto)
{
    if (contacto.uid.isEmpty())
        return QStringLiteral("No se pudo preparar el borrado.");
    Conexion c = conectar();
    if (!c.cliente)
        return c.fallo;
    GError *error = nullptr;
    if (!e_book_client_remove_contact_by_uid_sync(c.cliente, utf8(contacto.uid).constData(), E_BOOK_OPERATION_FLAG_NONE,
                                                  nullptr, &error))
        return texto(error);
    return std::nullopt;
}

void ponerServicio(const QString &nombre)
{
    QMutexLocker l(&cerrojoServicio);
    servicioFijado = nombre;
}

} // namespace

extern "C" Q_DECL_EXPORT const AgendaEscritorio::Funciones *brezal_agenda()
{
    static const AgendaEscritorio::Funciones f{&pedirPermiso, &guardar, &buscar, &encontrarParecido,
                                           &actualizar, &borrar, &ponerServicio};
    return &f;
}
