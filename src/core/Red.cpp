#include "core/Red.h"

#include "core/SegundoPlano.h"
#include "platform/Modulos.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

namespace {

const Red::Funciones *modulo()
{
    return Modulos::tabla<Red::Funciones>(QStringLiteral("red"), "brezal_red");
}

// Requests whose reply the module still holds (GUI thread only).
int vivas = 0;
std::atomic<int> sueltas{0};

// The first secure request loads the TLS libraries (libcrypto alone keeps
// some 3 MB of its code resident), which then sit in memory through the
// rest of a long session for one question at its start. Once no request is
// left, the pages of what came with the module go on the releasing thread
// (the release reads the process's map and holds the loader's lock). They
// come back from the file cache with the next request.
void soltarSiNoQuedan()
{
    // Replies the application's end deletes leave nothing to release.
    if (vivas > 0 || QCoreApplication::closingDown())
        return;
    ++sueltas;
    SegundoPlano::liberador().start([] { Modulos::soltarPaginas(QStringLiteral("red")); });
}

// Held by the module's reply for as long as the reply lives, however it
// ends: finished, failed or stopped.
struct Viva
{
    Viva() { ++vivas; }
    ~Viva()
    {
        --vivas;
        soltarSiNoQuedan();
    }
    Viva(const Viva &) = delete;
    Viva &operator=(const Viva &) = delete;
};

} // namespace

// The module's callbacks reach the answer only while it lives.
struct EnlaceDeRespuesta
{
    static RespuestaDeRed *crear() { return new RespuestaDeRed; }
    static std::shared_ptr<RespuestaDeRed *> &yo(RespuestaDeRed &r) { return r.yo; }
    static void recibir(RespuestaDeRed &r, QByteArray trozo)
    {
        r.pendiente += trozo;
        Q_EMIT r.datos();
    }
    static void terminar(RespuestaDeRed &r, std::optional<int> codigo, int error, QByteArray resto)
    {
        if (r.terminadaYa)
            return;
        r.pendiente += resto;
        r.codigo = codigo;
        r.fallo = QNetworkReply::NetworkError(error);
        r.terminadaYa = true;
        r.parar = nullptr;
        Q_EMIT r.terminada();
    }
    static void ponerParar(RespuestaDeRed &r, std::function<void()> parar) { r.parar = std::move(parar); }
};

RespuestaDeRed::~RespuestaDeRed()
{
    // Nothing more reaches this object; what is under way stops.
    if (yo)
        *yo = nullptr;
    if (auto p = std::move(parar))
        p();
}

QByteArray RespuestaDeRed::leerTodo()
{
    return std::exchange(pendiente, QByteArray());
}

void RespuestaDeRed::abortar()
{
    if (auto p = std::move(parar))
        p();
    if (!terminadaYa)
        EnlaceDeRespuesta::terminar(*this, std::nullopt, QNetworkReply::OperationCanceledError, {});
}

namespace {

void mandar(RespuestaDeRed *r, const std::shared_ptr<RespuestaDeRed *> &yo, const Red::Peticion &peticion,
            const Red::Funciones *f)
{
    if (!f) {
        QTimer::singleShot(0, r, [r] {
            EnlaceDeRespuesta::terminar(*r, std::nullopt, QNetworkReply::ProtocolUnknownError, {});
        });
        return;
    }
    EnlaceDeRespuesta::ponerParar(
        *r, f->enviar(
                peticion,
                [yo](QByteArray trozo) {
                    if (*yo)
                        EnlaceDeRespuesta::recibir(**yo, std::move(trozo));
                },
                [yo](qint64 recibido, qint64 total) {
                    if (*yo)
                        Q_EMIT (*yo)->progreso(recibido, total);
                },
                [yo, viva = std::make_shared<Viva>()](std::optional<int> codigo, int error, QByteArray resto) {
                    if (*yo)
                        EnlaceDeRespuesta::terminar(**yo, codigo, error, std::move(resto));
                }));
}

} // namespace

RespuestaDeRed *Red::enviar(const Peticion &peticion)
{
    RespuestaDeRed *r = EnlaceDeRespuesta::crear();
    auto yo = std::make_shared<RespuestaDeRed *>(r);
    EnlaceDeRespuesta::yo(*r) = yo;
    if (Modulos::cargado(QStringLiteral("red"))) {
        mandar(r, yo, peticion, modulo());
        return r;
    }
    // The first request loads the module with Qt Network, and the TLS
    // library with its set-up: some tens of milliseconds, more on a busy
    // machine, on a worker. A request stopped meanwhile is never sent.
    SegundoPlano::correr(
        &Modulos::cargador(), r,
        [] {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
            const Funciones *f = modulo();
            if (f)
                f->preparar();
            return f;
        },
        [r, yo, peticion](const Funciones *f) {
            if (r->enCurso())
                mandar(r, yo, peticion, f);
        });
    return r;
}

int Red::paginasSoltadas()
{
    return sueltas.load();
}

bool Red::direccionSegura(const QUrl &direccion)
{
    if (!direccion.isValid() || direccion.host().isEmpty() || !direccion.userInfo().isEmpty())
        return false;
    const QString esquema = direccion.scheme().toLower();
    if (esquema == QLatin1String("https"))
        return true;
    if (esquema != QLatin1String("http"))
        return false;
    if (direccion.host() == QLatin1String("localhost"))
        return true;
    // Whether an address is this machine's own is the network library's to say.
    const Funciones *f = modulo();
    return f && f->esDeEstaMaquina(direccion.host());
}
