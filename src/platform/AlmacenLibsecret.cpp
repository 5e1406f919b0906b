/*
 * Stores, reads and deletes secrets in the desktop keyring through libsecret, whose functions are
 * looked up at run time instead of being linked. The first operation fills one table of function
 * pointers for the whole process, and each operation checks its flag before calling through it.
 * All three operations name an item by the same schema and the same pair of service and account,
 * so what one stores the others find.
 */
#include "platform/AlmacenLibsecret.h"

#include "platform/Modulos.h"

#include <QLoggingCategory>

#include <libsecret/secret.h>

namespace {

Q_LOGGING_CATEGORY(lcSecretos, "brezal.secretos")

// libsecret and the GIO it brings (a dozen libraries) are loaded the first
// time the keyring is used, not as the window starts.
#define FUNCIONES_LIBSECRET(F) \
    F(secret_password_clear_sync) \
    F(secret_password_lookup_binary_sync) \
    F(secret_password_store_binary_sync) \
    F(secret_value_get) \
    F(secret_value_new) \
    F(secret_value_unref)

struct Libsecret
{
// The type comes from the library's own declaration, and decltype does not evaluate its operand,
// so no link to the function is needed. The `::` picks the global function, not the member of the
// same name.
#define F(nombre) decltype(&::nombre) nombre = nullptr;
    FUNCIONES_LIBSECRET(F)
#undef F
    bool cargada = false;
};

const Libsecret &libsecret()
{
    // A function static is initialised once even when several threads arrive together. A failed
    // load is kept too: later calls see the same unloaded table and do not try again.
    static const Libsecret l = [] {
        Libsecret r;
        QString error;
        bool todas = true;
// The && chain stops looking up at the first function that is not found, so no later lookup can
// overwrite `error`, and the remaining pointers stay null.
#define F(nombre) \
    todas = todas && (r.nombre = reinterpret_cast<decltype(r.nombre)>( \
                          Modulos::delSistema(QStringLiteral("secret-1"), 0, #nombre, &error)));
        FUNCIONES_LIBSECRET(F)
#undef F
        if (!todas)
            qCWarning(lcSecretos, "Sin libsecret (paquete libsecret-1-0) no hay llavero del escritorio: %s",
                      qPrintable(error));
        // One missing function is enough to mark the whole table unusable, so callers test this
        // flag and not each pointer.
        r.cargada = todas;
        return r;
    }();
    return l;
}
#undef FUNCIONES_LIBSECRET

// Items are found by service and account alone, whatever schema name another
// program wrote them with.
const SecretSchema *esquema()
{
    static const SecretSchema e = [] {
        // Zeroed first because libsecret takes the first attribute without a name as the end of
        // the list.
        SecretSchema s {};
        s.name = "es.brezal.Secreto";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &e;
}

// Only the operation, the account and the service's own message are told;
// the value never is.
void avisar(const char *operacion, const QString &cuenta, GError *error)
{
    qCWarning(lcSecretos, "%s (%s): %s", operacion, qUtf8Printable(cuenta), error->message);
    // Takes over the error: it must not be null, and nothing may read it after this call.
    g_error_free(error);
}

} // namespace

AlmacenSecretos::Escritura AlmacenLibsecret::guardar(const QString &servicio, const QString &cuenta, const QString &etiqueta,
                               const QByteArray &valor)
{
    // Named copies keep the UTF-8 bytes alive while the library reads them through constData().
    const QByteArray s = servicio.toUtf8();
    const QByteArray c = cuenta.toUtf8();
    const QByteArray e = etiqueta.toUtf8();
    if (!libsecret().cargada)
        return {false, QStringLiteral("No encuentro libsecret (paquete libsecret-1-0): sin ella no hay llavero del escritorio.")};
    // The value is copied into the library's non-pageable memory.
    SecretValue *secreto = libsecret().secret_value_new(valor.constData(), valor.size(), "text/plain");
    GError *error = nullptr;
    // Storing replaces the item with the same attributes, so the earlier value
    // stays until the new one is in.
    const gboolean hecho = libsecret().secret_password_store_binary_sync(esquema(), SECRET_COLLECTION_DEFAULT, e.constData(),
                                                             secreto, nullptr, &error,
                                                             "service", s.constData(),
                                                             "account", c.constData(),
                                                             nullptr);
    libsecret().secret_value_unref(secreto);
    if (error) {
        // The message is copied before avisar frees the error that holds it.
        Escritura fallida{false, QString::fromUtf8(error->message)};
        avisar("No se pudo guardar el secreto", cuenta, error);
        return fallida;
    }
    // A refusal that came without an error also ends here, as not done and with an empty text.
    return {bool(hecho), {}};
}

AlmacenSecretos::Lectura AlmacenLibsecret::leer(const QString &servicio, const QString &cuenta)
{
    const QByteArray s = servicio.toUtf8();
    const QByteArray c = cuenta.toUtf8();
    if (!libsecret().cargada)
        return {Estado::Fallo, {}};
    GError *error = nullptr;
    // The attributes go as name and value pairs closed by a null; the names must be those the
    // schema declares.
    SecretValue *secreto = libsecret().secret_password_lookup_binary_sync(esquema(), nullptr, &error,
                                                              "service", s.constData(),
                                                              "account", c.constData(),
                                                              nullptr);
    // The lookup gives null both on failure and when there is no such item, so the error has to be
    // tested first to tell Fallo from Ausente.
    if (error) {
        if (secreto)
            libsecret().secret_value_unref(secreto);
        avisar("No se pudo leer el secreto", cuenta, error);
        return {Estado::Fallo, {}};
    }
    if (!secreto)
        return {Estado::Ausente, {}};
    gsize largo = 0;
    const gchar *datos = libsecret().secret_value_get(secreto, &largo);
    // Copied with its explicit length, so zero bytes inside the value survive, and before the
    // unref, because `datos` points into `secreto`.
    Lectura lectura{Estado::Hallado, QByteArray(datos, qsizetype(largo))};
    libsecret().secret_value_unref(secreto);
    return lectura;
}

bool AlmacenLibsecret::borrar(const QString &servicio, const QString &cuenta)
{
    const QByteArray s = servicio.toUtf8();
    const QByteArray c = cuenta.toUtf8();
    if (!libsecret().cargada)
        return false;
    GError *error = nullptr;
    // False without an error only means there was nothing to delete.
    libsecret().secret_password_clear_sync(esquema(), nullptr, &error,
                               "service", s.constData(),
                               "account", c.constData(),
                               nullptr);
    if (error) {
        avisar("No se pudo borrar el secreto", cuenta, error);
        return false;
    }
    return true;
}
